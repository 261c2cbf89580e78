// The quotient of two unsigned 64-bit numbers, computed with 32-bit instructions only.
//
// An i386 has no 64-bit division; the compiler turns one into a call of __udivdi3, which the
// static libgcc supplies together with unwind tables the programs that ship do not otherwise carry.
// Those programs take __udivdi3 from win32_process_start.cpp instead, which is this function.
// unsignedQuotient(n, d) is n / d rounded down for every d > 0 (long division, one quotient bit per
// step, at most 64 steps); d = 0 gives all 64 bits set instead of a fault. Portable, tested on the
// host.
#pragma once

#include <cstdint>

inline std::uint64_t unsignedQuotient(std::uint64_t n, std::uint64_t d) {
  if (d == 0) return ~std::uint64_t(0);
  std::uint64_t bit = 1;
  while (d < n && !(d >> 63)) {
    d <<= 1;
    bit <<= 1;
  }
  std::uint64_t quotient = 0;
  for (; bit; bit >>= 1, d >>= 1) {
    if (n >= d) {
      n -= d;
      quotient |= bit;
    }
  }
  return quotient;
}
