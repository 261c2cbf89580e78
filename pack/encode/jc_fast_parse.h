// JC encoder, the fast level's parse (build side, host only).
//
// parseFast covers data with tokens in one pass: at each position the copy that saves the most
// bits against literals (a repeat match, the latest 3-byte copy, the best of a hash-chain walk
// of `depth` steps, the latest 2-byte copy), with one step of lazy evaluation for copies shorter
// than `lazyBelow` bytes; a byte without a
// copy is a literal, a zero byte or a one-byte copy, whichever is cheaper. Long matches are
// priced with the distanceBits given, literals with cheap (literalBits). The tokens cover data
// exactly, in order; the caller decides widths and raw runs afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pack/encode/jc_tokens.h"

namespace JcEncoder {

std::vector<Token> parseFast(std::span<const std::uint8_t> data, std::uint32_t distanceBits,
                             const std::uint8_t* cheap, int depth, std::uint32_t lazyBelow);

}  // namespace JcEncoder
