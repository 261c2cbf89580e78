/*
 * Checks unsignedQuotient first against quotients worked out beforehand, then against the host's
 * own 64-bit division on random operands.
 */
#include "runtime/long_division.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

struct Case {
  std::uint64_t n, d, q;
};

TEST(LongDivision, Table) {
  const std::uint64_t top = ~std::uint64_t(0);
  // The last row fixes the result for a zero divisor, all ones, which the random test leaves out.
  const Case cases[] = {
      {0, 1, 0},
      {1, 1, 1},
      {7, 2, 3},
      {4096, 4096, 1},
      {4095, 4096, 0},
      {4097 + 4096 - 1, 4096, 2},
      {std::uint64_t(5) << 40, 512, std::uint64_t(5) << 31},
      {top, 1, top},
      {top, top, 1},
      {top - 1, top, 0},
      {top, std::uint64_t(1) << 63, 1},
      {std::uint64_t(1) << 63, 3, 0x2AAAAAAAAAAAAAAAu},
      {top, 0xFFFFFFFFu, 0x100000001u},
      {0x123456789ABCDEFu, 0x10000u, 0x123456789ABu},
      {12, 0, top},
  };
  for (const Case& c : cases) EXPECT_EQ(unsignedQuotient(c.n, c.d), c.q) << c.n << " / " << c.d;
}

TEST(LongDivision, AgreesWithTheCompilersDivision) {
  std::uint32_t seed = std::random_device{}();
  std::mt19937_64 random(seed);
  for (int i = 0; i < 100000; ++i) {
    // The random shift of 0 to 63 spreads the operands over short and long numbers, so small
    // divisors and quotients of zero both occur.
    std::uint64_t n = random() >> (random() % 64);
    std::uint64_t d = random() >> (random() % 64);
    if (d == 0) d = 1;
    ASSERT_EQ(unsignedQuotient(n, d), n / d) << n << " / " << d << ", seed " << seed;
  }
}

}  // namespace
