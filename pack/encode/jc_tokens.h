// JC encoder, shared by its stages (build side, host only): the tokens of a parse and what each
// costs in bits, exactly as the decoder reads it.
//
// A parse is a list of Tokens in stream order that covers the input from its first byte to its
// last. Tokens say what to write, not how: a literal carries no width (the width stage chooses
// it, jc_widths.h), a long match carries no distanceBits (the bit writer writes the widths
// chosen for its distances). The prices here are pure functions of a token's fields; the parsers
// use them to compare choices, and the raw-run pass to weigh stretches against raw runs.
#pragma once

#include <cstdint>

#include "pack/jc_format.h"

namespace JcEncoder {

// Longer copies are split; the loss is a few bits.
inline constexpr std::uint32_t maxLength = 65535;

enum class Kind : std::uint8_t {
  literal,
  zeroByte,
  oneByteCopy,
  shortMatch,
  longMatch,
  repeat,
  raw
};

struct Token {
  Kind kind;
  std::uint8_t from = 0;   // the optimal parse's arrival that the token continues
  std::uint16_t length;    // bytes covered (a raw token covers 256 bytes)
  std::uint32_t distance;  // copies only
  Token() : kind(Kind::literal), length(1), distance(0) {}
  Token(Kind k, std::uint32_t len, std::uint32_t dist)
      : kind(k), length(static_cast<std::uint16_t>(len)), distance(dist) {}
};

// ---- Prices in bits.

inline constexpr std::uint32_t rawRunBits = JcFormat::rawRunBits;  // bytes and continuation bit
inline constexpr std::uint32_t escapeBits = JcFormat::escapeBits;  // before the first raw run
inline constexpr std::uint32_t shortCodeBits = JcFormat::shortCodeBits;  // zero byte, 1-byte copy
inline constexpr std::uint32_t shortMatchBits = JcFormat::shortMatchBits;

inline std::uint32_t lengthBonus(std::uint32_t distance) {
  return JcFormat::lengthBonus(distance);
}
// The gamma code of value (>= 2): a pair of bits per bit below the leading 1.
inline std::uint32_t gammaBits(std::uint32_t value) {
  return 2 * static_cast<std::uint32_t>(31 - __builtin_clz(value));
}
// The shortest long match at a distance: the smallest gamma length plus the bonus.
inline std::uint32_t minLongLength(std::uint32_t distance) {
  return lengthBonus(distance) + JcFormat::minGamma;
}
// A long match without its length: prefix, gamma of the distance's high part, low bits.
inline std::uint32_t longDistanceBits(std::uint32_t distance, std::uint32_t distanceBits) {
  return JcFormat::longMatchPrefixBits +
         gammaBits((distance >> distanceBits) + JcFormat::longMatchGammaBase) + distanceBits;
}
inline std::uint32_t longMatchBits(std::uint32_t distance, std::uint32_t length,
                                   std::uint32_t distanceBits) {
  return longDistanceBits(distance, distanceBits) + gammaBits(length - lengthBonus(distance));
}
// A repeat match: the prefix and the gamma 2 (two bits), then the gamma length.
inline constexpr std::uint32_t repeatMatchHeadBits = JcFormat::longMatchPrefixBits + 2;
inline std::uint32_t repeatMatchBits(std::uint32_t length) {
  return repeatMatchHeadBits + gammaBits(length);
}
// 0 0 0, a zero distance, k and the new width in k + 3 bits.
inline std::uint32_t distanceWidthChangeBits(std::uint32_t width) {
  return JcFormat::shortMatchBits + JcFormat::distanceWidthFieldBase + (width < 16 ? 1 : 2);
}
// A literal as the parsers price it: 8 bits where the width stage is expected to give its byte
// a 7-bit window (cheap[byte] set), else 9.
inline std::uint32_t literalBits(std::uint8_t byte, const std::uint8_t* cheap) {
  return cheap[byte] ? 8 : 9;
}

}  // namespace JcEncoder
