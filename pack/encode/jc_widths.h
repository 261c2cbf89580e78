// JC encoder, literal widths and distance widths (build side, host only).
//
// The parsers decide which bytes are literals and which copies are long matches; this stage
// decides how they are written. Literal modes: mode 0 is width 8 (base 0), mode m >= 1 is
// width 7 with base (m - 1) * baseStep; a change of mode costs a width code before the literal.
// distanceBits: the width in force at each long match; a change costs a distance-width change.
// Both choices are small dynamic programmes over the tokens of a parse, exact in what they
// count. guideFrom turns a parse's choices into per-position prices for the optimal parse.
// Pure functions over their arguments; the vectors they return are as long as their input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pack/encode/jc_tokens.h"

namespace JcEncoder {

inline constexpr int baseStep = 8;
inline constexpr int baseCount = 256 / baseStep;
inline constexpr int modeCount = baseCount + 1;

inline bool fitsMode(int mode, std::uint8_t byte) {
  return mode == 0 || static_cast<std::uint8_t>(byte - (mode - 1) * baseStep) < 128;
}
inline std::uint8_t modeBase(int mode) {
  return static_cast<std::uint8_t>(mode == 0 ? 0 : (mode - 1) * baseStep);
}

// What the width choices work on: the bytes of a parse's literals and the distances of its long
// matches, in order, for tokens that cover data from start.
struct LiteralsAndDistances {
  std::vector<std::uint8_t> literals;
  std::vector<std::uint32_t> distances;
};
LiteralsAndDistances literalsAndDistances(std::span<const std::uint8_t> data,
                                          std::span<const Token> tokens, std::size_t start);

// For each literal (in order), the mode that minimises literal bits and width codes.
std::vector<std::uint8_t> chooseLiteralModes(const std::vector<std::uint8_t>& literals);

// The fast level's choice: the first mode whose 128-value window the cheap table covers at both
// ends where the literal fits it, else width 8.
std::vector<std::uint8_t> quickLiteralModes(const std::vector<std::uint8_t>& literals,
                                            const std::uint8_t* cheap);

// The distanceBits in force at each long match (in order) that minimises their distance bits
// and the distance-width changes between them; every block starts at 8.
std::vector<std::uint8_t> chooseDistanceWidths(const std::vector<std::uint32_t>& distances);

// The literal bytes that a histogram of the input shows mostly inside one 128-value window
// (97 % or more): those get the 8-bit price in the parse.
std::array<std::uint8_t, 256> cheapLiterals(const std::vector<std::uint32_t>& histogram);

// Prices for the optimal parse, per position, taken from the tokens of an earlier parse that
// cover data from `start`: the bits of a literal (8 where the byte fits the 128-value window in
// force around it, else 9) into literalPrices, and the distanceBits in force (that of the next
// long match) into widths. Both arrays are indexed by position in data.
void guideFrom(std::span<const std::uint8_t> data, std::span<const Token> tokens, std::size_t start,
               std::uint8_t* literalPrices, std::uint8_t* widths);

}  // namespace JcEncoder
