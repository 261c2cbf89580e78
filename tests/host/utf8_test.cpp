/*
 * Checks the conversion between UTF-16 and UTF-8 in both directions. The two sides treat bad input
 * differently: the encoder replaces a lone surrogate with U+FFFD and goes on, while the decoder
 * refuses the whole string. Valid strings are decoded and encoded again and must come back byte
 * for byte.
 */
#include "runtime/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string utf8Of(const std::vector<std::uint16_t>& units) {
  Text out;
  utf8FromUtf16(out, units.data(), units.size());
  return std::string(out.view());
}
}  // namespace

TEST(Utf8, EncodesEveryLength) {
  struct Case {
    std::vector<std::uint16_t> units;
    std::string utf8;
  };
  // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The last row holds both
  // sides of the step from two to three bytes. The split literal keeps "a" from being read as
  // another hex digit of \xBD.
  const Case cases[] = {
      {{}, ""},
      {{'C', ':', '\\'}, "C:\\"},
      {{0xE8}, "\xC3\xA8"},                    // è
      {{0x20AC}, "\xE2\x82\xAC"},              // €
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},  // a pair
      {{0xD83D}, "\xEF\xBF\xBD"},              // lone high surrogate
      {{0xDE00, 'a'},
       "\xEF\xBF\xBD"
       "a"},  // lone low surrogate
      {{0x7FF, 0x800, 0xFFFF}, "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8Of(c.units), c.utf8) << c.utf8;
}

TEST(Utf8, DecodesStrictlyAndRoundTrips) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"ASCII", "C:\\Programme\\", true},
      {"two bytes", "Biblioth\xC3\xA8que", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
      {"stray continuation", "\x80", false},
      {"cut sequence", "\xE2\x82", false},
      {"code-page byte", "Biblioth\xE8que", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isUtf8(c.bytes), c.valid);
    // One unit per byte is enough: sequences of one to three bytes give one unit, four bytes give
    // two. The extra element keeps the buffer from being empty.
    std::vector<std::uint16_t> units(c.bytes.size() + 1);
    std::size_t count = 0;
    ASSERT_EQ(utf16FromUtf8(c.bytes, units.data(), count), c.valid);
    if (!c.valid) continue;
    EXPECT_LE(count, c.bytes.size());
    units.resize(count);
    EXPECT_EQ(utf8Of(units), c.bytes);
  }
}
