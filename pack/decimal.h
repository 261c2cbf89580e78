// Decimal numbers as the installer reads them, the one parse for all of its texts: leading bytes
// of `skipped` passed over, one optional '+' or '-', then the digits up to the first other byte;
// no digits read as 0. The payload's counts and PureBasic's tools-file numbers skip blanks (byte
// 32) only, which is the default; preference values skip a few more (PreferenceScan). The value
// wraps modulo 2^32 like the 32-bit arithmetic it models, so no input can overflow. Pure; never
// reads past the view.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view decimalBlanks = " ";

std::int32_t readDecimal(std::string_view text, std::string_view skipped = decimalBlanks);
// Number of decimal digits of a non-negative value (1 for 0).
int decimalDigits(std::uint32_t value);
