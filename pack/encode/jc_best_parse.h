// JC encoder, the best level's parse (build side, host only).
//
// parseBest covers data with the tokens of a forward optimal parse over exact token prices. It
// runs over segments of 256 KiB so that its memory does not grow with the input (copies do not
// cross a segment's end): a TreeMatcher finds the matches of the next segment on a second
// thread while the current one is parsed twice, a first parse with one arrival per position
// whose tokens set the prices of the final parse with eight. literalPrice and widthAt (one
// entry per byte of data) hold the literal bits and the distanceBits to price with; the caller
// fills them from a quick earlier parse (guideFrom), and each segment's first parse replaces
// its part of them. The tokens cover data exactly, in order; none is a one-byte copy (blocks
// without them decode faster).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pack/encode/jc_tokens.h"

namespace JcEncoder {

std::vector<Token> parseBest(std::span<const std::uint8_t> data, std::uint8_t* widthAt,
                             std::uint8_t* literalPrice);

}  // namespace JcEncoder
