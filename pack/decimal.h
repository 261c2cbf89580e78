// Decimal numbers as the installer reads them from its payload and from PureBasic's tools file:
// leading blanks (byte 32 only) skipped, one optional '+' or '-', then the digits up to the first
// other byte; no digits read as 0. The value wraps modulo 2^32 like the 32-bit arithmetic it
// models, so no input can overflow. Pure; never reads past the view.
#pragma once

#include <cstdint>
#include <string_view>

std::int32_t readDecimal(std::string_view text);
// Number of decimal digits of a non-negative value (1 for 0).
int decimalDigits(std::uint32_t value);
