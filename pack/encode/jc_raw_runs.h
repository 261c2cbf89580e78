// JC encoder, raw runs (build side, host only).
//
// withRawRuns takes a parse that covers data and returns one that covers it too, with every
// stretch of 256 bytes that its tokens cover more dearly than a raw run (2049 bits, plus the
// escape before the first of a row) replaced by a raw token. A stretch is replaced only when
// that leaves the last distance unchanged for a repeat match that follows, so the new parse
// decodes to the same bytes. Prices are those of jc_tokens.h with the literal bits of
// cheap and long matches at distanceBits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pack/encode/jc_tokens.h"

namespace JcEncoder {

std::vector<Token> withRawRuns(std::span<const std::uint8_t> data, std::vector<Token> tokens,
                               const std::uint8_t* cheap, std::uint32_t distanceBits);

}  // namespace JcEncoder
