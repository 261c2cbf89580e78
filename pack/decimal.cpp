/*
 * Reads signed decimal text and counts decimal digits, both in unsigned 32-bit arithmetic so that
 * wrapping stays defined.
 */
#include "pack/decimal.h"

namespace {
bool isOneOf(char c, std::string_view set) {
  for (char s : set)
    if (c == s) return true;
  return false;
}
}  // namespace

std::int32_t readDecimal(std::string_view text, std::string_view skipped) {
  std::size_t i = 0;
  while (i < text.size() && isOneOf(text[i], skipped)) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  // Negating while unsigned keeps the lowest value legal: "-2147483648" gives 0x80000000, which
  // the cast turns into that number.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

int decimalDigits(std::uint32_t value) {
  int n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}
