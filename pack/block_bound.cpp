/*
 * Computes a ceiling on decoded size from the block length alone, saturating at the 32-bit
 * maximum.
 */
#include "pack/block_bound.h"

std::uint32_t blockOutputBound(std::size_t blockSize) {
  constexpr std::size_t headerSize = 10, endCodeBits = 12;
  if (blockSize < headerSize + 4) return 0;
  const std::size_t words = (blockSize - headerSize) / 4;
  // Returning here keeps words * 32 from wrapping where size_t has 32 bits.
  if (words > 3) return 0xFFFFFFFFu;
  const std::size_t bits = words * 32 - endCodeBits;  // even: 20, 52 or 84
  const std::size_t exponent = bits / 2 - 1;
  if (exponent >= 32) return 0xFFFFFFFFu;
  // Two words: 52 bits, exponent 25, so 33554432 + 29.
  const std::uint64_t bound = (std::uint64_t{1} << exponent) + 4 * bits / 7;
  return bound > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bound);
}
