#include "runtime/utf8.h"

namespace {
constexpr std::uint32_t replacement = 0xFFFD;

void appendCodePoint(Text& out, std::uint32_t c) {
  // The continuation bytes from the last one, six bits each; what is left goes into the lead
  // byte behind its length mark (110, 1110 or 11110; none for a single byte).
  char bytes[4];
  std::size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  for (std::size_t k = n - 1; k > 0; --k) {
    bytes[k] = static_cast<char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  bytes[0] = static_cast<char>(n == 1 ? c : ((0xFF00u >> n) & 0xFF) | c);
  out.append(std::string_view(bytes, n));
}

bool isHigh(std::uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(std::uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}
}  // namespace

void utf8FromUtf16(Text& out, const std::uint16_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t u = units[i];
    if (isHigh(u) && i + 1 < count && isLow(units[i + 1])) {
      appendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      appendCodePoint(out, isHigh(u) || isLow(u) ? replacement : u);
    }
  }
}

namespace {
// One strict UTF-8 sequence at utf8[i]: its code point and length; false when there is none.
bool decodeAt(std::string_view utf8, std::size_t i, std::uint32_t& c, std::size_t& length) {
  std::uint32_t b = static_cast<unsigned char>(utf8[i]);
  // The continuation bytes the lead byte announces; C0 and C1 lead only overlong forms, F5 to FF
  // only values past U+10FFFF, and continuation bytes lead nothing (4: no sequence).
  std::size_t extra = b < 0x80 ? 0 : b < 0xC2 ? 4 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF5 ? 3 : 4;
  if (extra > 3 || utf8.size() - i <= extra) return false;
  // The lead's value bits: 0x1F, 0x0F or 0x07 behind its length mark.
  c = extra == 0 ? b : b & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    std::uint32_t next = static_cast<unsigned char>(utf8[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    c = (c << 6) | (next & 0x3F);
  }
  // The least value of three and four bytes (0x800, 0x10000) is 2 to the power 5 x extra + 1;
  // below it the form is overlong.
  if ((extra > 1 && c < (1u << (5 * extra + 1))) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return false;
  length = extra + 1;
  return true;
}
}  // namespace

bool isUtf8(std::string_view bytes) {
  std::uint32_t c = 0;
  std::size_t length = 0;
  for (std::size_t i = 0; i < bytes.size(); i += length)
    if (!decodeAt(bytes, i, c, length)) return false;
  return true;
}

bool utf16FromUtf8(std::string_view utf8, std::uint16_t* units, std::size_t& count) {
  count = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::uint32_t c = 0;
    std::size_t length = 0;
    if (!decodeAt(utf8, i, c, length)) return false;
    i += length;
    if (c < 0x10000) {
      units[count++] = static_cast<std::uint16_t>(c);
    } else {
      units[count++] = static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      units[count++] = static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return true;
}
