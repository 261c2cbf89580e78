/*
 * Converts names between UTF-8 and one-byte code pages, and folds their letters to capitals for
 * comparison. Both directions first ask tableOf: a built-in table maps bytes 0x80 to 0xFF by
 * index, and a null table sends the text through iconv instead. Neither direction checks
 * supported(), so a caller has to ask it first; that check probes an iconv page byte by byte and
 * remembers the verdict for the life of the process. Failure is reported as an empty optional,
 * never as partly converted text.
 */
#include "pack/encode/code_page.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>

namespace {
using HighHalf = std::array<char32_t, 128>;  // bytes 0x80 to 0xFF; 0 = undefined

// Indexed by byte minus 0x80. The zeros stand at bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D; from 0xA0
// on the character equals the byte.
constexpr HighHalf cp1252 = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// No entry is 0 here, so every high byte decodes. The same letter sits at different bytes in
// different pages: U+00E9 is index 2, byte 0x82, here, but byte 0xE9 in the 1252 table.
constexpr HighHalf cp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Close to the 437 table but not interchangeable with it: byte 0x9B (index 27) is U+00F8 here and
// U+00A2 there. No entry is 0.
constexpr HighHalf cp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// A null result isn't an error: it tells the callers to take the iconv path. A table added here
// also makes supported() accept its number without a probe.
const HighHalf* tableOf(int codePage) {
  switch (codePage) {
    case 1252: return &cp1252;
    case 437: return &cp437;
    case 850: return &cp850;
    default: return nullptr;
  }
}

std::string iconvName(int codePage) {
  return "CP" + std::to_string(codePage);
}

// Converts through iconv; nullopt when the conversion is unknown or any byte fails.
std::optional<std::string> viaIconv(std::string_view in, const std::string& to,
                                    const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Four bytes for each input byte plus some slack. Should that ever be too little, iconv fails
  // with -1 and the whole conversion is refused, so a cut-off result is never returned.
  std::string out(in.size() * 4 + 16, '\0');
  // iconv's signature wants a non-const pointer, though it only advances the pointer and leaves
  // the input bytes alone.
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // The second call, with null input, flushes what the converter still holds, such as a character
  // kept back for composing; without it the last character could be lost. It runs only after the
  // first call has consumed the whole input.
  bool ok = r != static_cast<std::size_t>(-1) && inLeft == 0 &&
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  // iconv counts characters it replaced irreversibly in r; a name must convert exactly.
  if (ok && r != 0) ok = false;
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // outLeft is the unused room, so this keeps just the bytes written.
  out.resize(out.size() - outLeft);
  return out;
}

// What iconv makes of one byte of the code page: the characters, or why it gave none.
enum class ByteKind { character, undefined, incomplete };
// The descriptor is shared by all 256 probes of singleByteAscii, so no state of one byte may reach
// the next.
ByteKind probeByte(iconv_t cd, unsigned char byte, std::u32string& out) {
  char in[1] = {static_cast<char>(byte)};
  char* inPtr = in;
  std::size_t inLeft = 1;
  char32_t buffer[8];
  char* outPtr = reinterpret_cast<char*>(buffer);
  std::size_t outLeft = sizeof buffer;
  // Puts the descriptor back in its initial state, dropping whatever an earlier byte left pending.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Saved at once, because the flush below may overwrite errno. EINVAL is iconv's code for input
  // that ends within a multibyte character, which is how a lead byte shows itself.
  int error = errno;
  if (r != static_cast<std::size_t>(-1))
    r = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // a byte held back for composing
  if (r == static_cast<std::size_t>(-1) || inLeft != 0)
    return (r == static_cast<std::size_t>(-1) && error == EINVAL) ? ByteKind::incomplete
                                                                  : ByteKind::undefined;
  // outPtr has moved past the characters written, so its distance from buffer is their number; it
  // may be 0 or more than 1, which the caller checks.
  out.assign(buffer, static_cast<std::size_t>(reinterpret_cast<char32_t*>(outPtr) - buffer));
  return ByteKind::character;
}

// A code page that iconv knows is taken only when it is one byte per character with ASCII in
// 0x00 to 0x7F: every low byte is its ASCII character, every high byte is undefined or one
// character above ASCII that converts back to that very byte, and no byte waits for a second
// one (the lead bytes of 932, 936 or UTF-8). Only then do the name rules, which read bytes, see
// the characters that the names will have.
bool singleByteAscii(int codePage) {
  const std::string name = iconvName(codePage);
  // The name with explicit byte order keeps iconv from writing a byte order mark, which would
  // count as an extra character. probeByte reads the output directly as char32_t, so the order has
  // to match the host's.
  iconv_t toUnicode = iconv_open("UTF-32LE", name.c_str());
  if (toUnicode == reinterpret_cast<iconv_t>(-1)) return false;
  bool ok = true;
  for (int b = 0; b < 256 && ok; ++b) {
    std::u32string text;
    ByteKind kind = probeByte(toUnicode, static_cast<unsigned char>(b), text);
    if (b < 0x80) {
      ok = kind == ByteKind::character && text.size() == 1 && text[0] == char32_t(b);
    } else if (kind == ByteKind::incomplete) {
      ok = false;
    } else if (kind == ByteKind::character) {
      // The way back uses the same call as fromUtf8 does for these pages. It rejects a page in
      // which two bytes give one character, since only one of them can come back as itself.
      std::optional<std::string> back = viaIconv(CodePage::encodeUtf8(text), name, "UTF-8");
      ok = text.size() == 1 && text[0] >= 0x80 && back && back->size() == 1 &&
           static_cast<unsigned char>((*back)[0]) == b;
    }
  }
  iconv_close(toUnicode);
  return ok;
}
}  // namespace

namespace CodePage {

bool supported(int codePage) {
  if (tableOf(codePage)) return true;
  // Zero and negative numbers are refused before they can reach iconv or the map.
  if (codePage <= 0) return false;
  // Refusals are kept as well as acceptances, so the 256-byte probe runs once per number.
  static std::map<int, bool> known;
  auto it = known.find(codePage);
  if (it == known.end()) it = known.emplace(codePage, singleByteAscii(codePage)).first;
  return it->second;
}

// Worked example: E2 82 AC starts with c = 2 and extra = 2; 82 makes it 0x82, and AC makes it
// 0x20AC. Empty input gives an empty string, not a failure.
std::optional<std::u32string> decodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t c;
    if (b < 0x80) {
      extra = 0;
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // C0 and C1 are left out because they could only start overlong forms. A two-byte character
      // is thus at least 0x80 and needs no check further down.
      extra = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      c = b & 0x07;
    } else {
      return std::nullopt;
    }
    // i + extra is the index of the last byte needed. With 3 bytes, i = 1 and extra = 2 that is
    // index 3, past the end, so the cut-off character is refused before the loop reads it.
    if (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (t & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 would decode to 0, F4 90 80 80 to
    // 0x110000 and ED A0 80 to the surrogate 0xD800.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return std::nullopt;
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Does not validate: surrogates and values above 0x10FFFF must be kept out by the caller. Text
// from decodeUtf8 or from the tables meets this.
std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Maps one character to one, so length and positions stay the same. Characters without a branch,
// such as U+00DF, pass unchanged.
std::u32string foldCase(std::u32string_view s) {
  std::u32string out(s);
  for (char32_t& c : out) {
    if (c >= U'a' && c <= U'z') {
      c -= 32;
    } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
      // 0xF7 is excluded since it is the division sign; subtracting 32 would turn it into the
      // multiplication sign, 0xD7.
      c -= 32;
    } else if (c == 0xFF) {
      c = 0x178;
    } else if (c >= 0x100 && c <= 0x17F) {
      // Latin Extended-A pairs capital and small letter, on even/odd or odd/even codes.
      bool oddSmall = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
      // The exclusions that matter are odd codes with no capital just below: without them 0x131
      // would become 0x130, 0x149 would become 0x148 and 0x17F would become 0x17E.
      bool pairs = c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F && c != 0x130 &&
                   c != 0x178 && c != 0x17F;
      // In the oddSmall ranges the small letter is the even code, despite the name: 0x13A becomes
      // 0x139. Elsewhere it is the odd one: 0x151 becomes 0x150.
      if (pairs && oddSmall && (c % 2 == 0)) c -= 1;
      if (pairs && !oddSmall && (c % 2 == 1)) c -= 1;
    } else if (c == 0x1A1 || c == 0x1B0) {
      c -= 1;  // o and u with horn (1258)
    } else if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) {
      c -= 32;
    } else if (c == 0x3C2) {
      c = 0x3A3;  // final sigma
    } else if (c == 0x3AC) {
      c = 0x386;
    } else if (c >= 0x3AD && c <= 0x3AF) {
      // The accented Greek letters don't keep the distance of 32: 0x3AD to 0x3AF map to 0x388 to
      // 0x38A, and below 0x3CD and 0x3CE map to 0x38E and 0x38F.
      c -= 37;
    } else if (c == 0x3CC) {
      c = 0x38C;
    } else if (c == 0x3CD || c == 0x3CE) {
      c -= 63;
    } else if (c >= 0x430 && c <= 0x44F) {
      c -= 32;
    } else if (c >= 0x450 && c <= 0x45F) {
      c -= 80;
    } else if (c == 0x491) {
      c = 0x490;  // Ukrainian ghe with upturn (1251)
    }
  }
  return out;
}

std::string unsupportedText(std::string_view codePage) {
  return "code page " + std::string(codePage) +
         " is not supported: names and texts need a code page of one byte per character whose "
         "bytes 0x00 to 0x7F are ASCII (such as 1250 to 1258, 437 or 850)";
}

std::optional<std::string> fromUtf8(std::string_view utf8, int codePage) {
  // Decoded even when iconv does the conversion, so that both paths refuse the same malformed
  // UTF-8.
  std::optional<std::u32string> text = decodeUtf8(utf8);
  if (!text) return std::nullopt;
  const HighHalf* table = tableOf(codePage);
  if (!table) return viaIconv(utf8, iconvName(codePage), "UTF-8");
  std::string out;
  for (char32_t c : *text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A linear search for the index, which gives the byte: U+20AC is found at 0 in the 1252 table
    // and becomes 0x80. The undefined entries can't match, since c is at least 0x80 here.
    std::size_t i = 0;
    while (i < table->size() && (*table)[i] != c) ++i;
    if (i == table->size()) return std::nullopt;
    out.push_back(static_cast<char>(0x80 + i));
  }
  return out;
}

std::optional<std::string> toUtf8(std::string_view bytes, int codePage) {
  const HighHalf* table = tableOf(codePage);
  if (!table) return viaIconv(bytes, "UTF-8", iconvName(codePage));
  std::u32string text;
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    char32_t c = b < 0x80 ? char32_t(b) : (*table)[b - 0x80];
    // A zero from the table marks an undefined byte, while byte 0 itself is a valid character and
    // passes.
    if (c == 0 && b != 0) return std::nullopt;
    text.push_back(c);
  }
  return encodeUtf8(text);
}

}  // namespace CodePage
