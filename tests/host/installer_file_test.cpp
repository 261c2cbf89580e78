// Finding the sealed payload in a finished installer and reading its header
// (tools/lwpack/installer_file.h), and the code pages that names and texts may use.
#include <gtest/gtest.h>

#include <string>

#include "pack/encode/code_page.h"
#include "pack/payload_seal.h"
#include "tests/fixtures/pack_bytes.h"
#include "tools/lwpack/installer_file.h"

using namespace std::string_literals;

namespace {
// Only a view: the string must outlive it. The size comes from the string, so zero bytes inside
// count.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// Copies the bytes into a string, which can be compared with the tables and printed when a check
// fails.
std::string text(std::span<const std::uint8_t> s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}
// The 16 bytes that belong in front of this payload. The length is passed explicitly because a
// seal may contain zero bytes.
std::string seal(const std::string& payload) {
  std::uint8_t s[16];
  writePayloadSeal(s, reinterpret_cast<const std::uint8_t*>(payload.data()),
                   static_cast<std::uint32_t>(payload.size()));
  return std::string(reinterpret_cast<const char*>(s), 16);
}
}  // namespace

// A seal counts only if the bytes behind it match, and the search goes on past one that does not.
// "damaged" is the answer when a complete seal was seen but none matched; a length that runs past
// the end of the file gives "none".
TEST(InstallerFile, FindsTheFirstSealThatMatches) {
  const std::string payload = fixture::payload("1.0", fixture::fileRecord("a", "b"));
  const std::string other = fixture::payload("2.0", "");
  // Has a seal's full size, 8 + 4 + 4 bytes, but does not match the "abcd" behind it, so finding
  // the magic alone must not end the search.
  const std::string magicAlone = "LWSEAL01" + fixture::le32(4) + fixture::le32(0) + "abcd";
  struct Case {
    const char* name;
    std::string file;
    SealSearch result;
    // Offset from the start of the file, as in 2 for "MZ" plus 100 filler bytes, which makes 102.
    std::size_t sealAt;
    std::string payload;
  };
  const Case cases[] = {
      {"program, seal, payload, more",
       "MZ" + std::string(100, 'p') + seal(payload) + payload + std::string(50, 's'),
       SealSearch::found, 102, payload},
      {"the magic alone first", "MZ" + magicAlone + seal(payload) + payload, SealSearch::found,
       2 + magicAlone.size(), payload},
      {"a damaged seal before a good one",
       "MZ" + seal(other) + "X" + other.substr(1) + "x" + seal(payload) + payload,
       SealSearch::found, 2 + 16 + other.size() + 1, payload},
      {"empty payload", "MZ" + seal("") + "tail", SealSearch::found, 2, ""},
      {"payload changed", "MZ" + seal(payload) + "X" + payload.substr(1), SealSearch::damaged, 2,
       ""},
      {"length past the end", "MZ" + seal(payload) + payload.substr(0, payload.size() - 1),
       SealSearch::none, 0, ""},
      {"seal cut short", "MZ" + seal(payload).substr(0, 12), SealSearch::none, 0, ""},
      {"no seal", "MZ" + std::string(1000, '\0'), SealSearch::none, 0, ""},
      {"empty file", "", SealSearch::none, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SealedPayload found = findInstallerPayload(bytes(c.file));
    EXPECT_EQ(found.result, c.result);
    // Without a seal there is no offset to compare; the 0 in those rows is only a filler.
    if (c.result == SealSearch::none) continue;
    // Checked for a damaged seal too, whose place is still reported.
    EXPECT_EQ(found.sealOffset, c.sealAt);
    if (c.result == SealSearch::found) {
      EXPECT_EQ(text(found.payload), c.payload);
    }
  }
  // Two bytes are enough to decide, but they must be the first two: a pack record with "MZ" in its
  // folder name is no program.
  EXPECT_TRUE(isProgramFile(bytes("MZ\x90")));
  EXPECT_FALSE(isProgramFile(bytes("M")));
  EXPECT_FALSE(isProgramFile(bytes(fixture::folderRecord("MZ\\"))));
}

// The header is a row of texts, each ended by a zero byte: version, number of locations, the
// locations, file count. Whatever follows is the pack. If the bytes run out early, the remaining
// fields stay empty.
TEST(InstallerFile, PayloadHeaderAsTheInstallerWalksIt) {
  struct Case {
    const char* name;
    std::string payload;
    std::string version;
    std::vector<std::string> locations;
    std::string fileCount;
    std::string pack;
  };
  // The s suffix keeps the zero bytes inside the texts. The literals are split after each \0
  // because a digit directly behind it would be read as part of an octal escape. A count is read
  // up to its first non-digit, so " 02x" means 2 locations; a count of 9 with one text left yields
  // just that one.
  const Case cases[] = {
      {"two locations",
       "v 1\0"
       "2\0"
       "http://a\0http://b\0"
       "7\0"
       "PACK"s,
       "v 1",
       {"http://a", "http://b"},
       "7",
       "PACK"},
      {"empty version, no locations",
       "\0"
       "0\0"
       "0\0"s,
       "",
       {},
       "0",
       ""},
      {"count with blanks and zeros",
       "v\0"
       " 02x\0"
       "a\0b\0"
       "1\0"
       "P"s,
       "v",
       {"a", "b"},
       "1",
       "P"},
      {"negative count steps over nothing",
       "v\0"
       "-3\0"
       "1\0"
       "P"s,
       "v",
       {},
       "1",
       "P"},
      {"count larger than the texts",
       "v\0"
       "9\0"
       "a\0"s,
       "v",
       {"a"},
       "",
       ""},
      {"no zero byte at all", "version", "version", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PayloadHeader h = readPayloadHeader(bytes(c.payload));
    EXPECT_EQ(h.versionText, c.version);
    EXPECT_EQ(h.downloadLocations, c.locations);
    EXPECT_EQ(h.fileCountText, c.fileCount);
    EXPECT_EQ(text(h.pack), c.pack);
  }
}

TEST(CodePages, OneBytePerCharacterWithAsciiBelow0x80) {
  // Single-byte Windows and DOS code pages, whose lower half is ASCII.
  for (int cp : {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 437, 850, 852, 866})
    EXPECT_TRUE(CodePage::supported(cp)) << cp;
  // 37, 500, 875 and 1026 are EBCDIC, where letters lie elsewhere; 932 to 950 and 1361 use two
  // bytes for many characters, and 65001 is UTF-8. The last three are no usable numbers.
  for (int cp : {37, 500, 875, 1026, 932, 936, 949, 950, 1361, 65001, 0, -1, 12345})
    EXPECT_FALSE(CodePage::supported(cp)) << cp;
  EXPECT_NE(CodePage::unsupportedText("932").find("code page 932 is not supported"),
            std::string::npos);
}

TEST(CodePages, LetterCaseAsWindowsFoldsIt) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Folding maps one character to one, so ß never becomes two letters. Both small sigmas fold like
  // the capital one. ÷ and × lie 0x20 apart just as é and É do, so folding by a fixed distance
  // would wrongly join them.
  const Case cases[] = {
      {"readme.txt", "README.TXT", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},                // été, ÉTÉ
      {"\xC3\xBF", "\xC5\xB8", true},                                  // ÿ, Ÿ
      {"\xC5\x82\xC3\xB3\xC5\xBA", "\xC5\x81\xC3\x93\xC5\xB9", true},  // łóź, ŁÓŹ
      {"\xC4\x9F", "\xC4\x9E", true},                                  // ğ, Ğ
      {"\xC4\xB1", "I", false},                                        // dotless ı is not I
      {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3", true},                  // ας, ΑΣ
      {"\xCE\xAC", "\xCE\x86", true},                                  // ά, Ά
      {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81", true},                  // жё, ЖЁ
      {"\xC6\xA1", "\xC6\xA0", true},                                  // ơ, Ơ
      {"\xC3\x9F", "SS", false},                                       // ß stays
      {"\xC3\xB7", "\xC3\x97", false},                                 // ÷ and × are no letters
      {"a", "b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    // The result of decoding is used unchecked, so each row must be valid UTF-8.
    auto fold = [](const char* s) { return CodePage::foldCase(*CodePage::decodeUtf8(s)); };
    EXPECT_EQ(fold(c.a) == fold(c.b), c.same);
  }
}
