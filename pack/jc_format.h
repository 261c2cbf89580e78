// The JC block format, once for both directions (internal to pack/ and its tests).
//
// Every number that the decoder reads and the encoder writes stands here: the header's layout,
// the bit patterns that open each token, the widths of their fields, the raw run, the start
// state and the length bonus of a long match. block_decoder.cpp and the host_block_* encoder
// files take them from here, so the two directions cannot drift apart. docs/jc_format.md
// describes the same format for a reader of the bytes, with examples.
//
// Stream order: bits are taken from 32-bit little-endian words after the header, bit 31 first;
// an n-bit field is read most significant bit first. A gamma number is a leading 1 followed by
// (data bit, continuation bit) pairs, the last continuation bit 0; its smallest value is 2.
// Everything here is constexpr data and pure functions; nothing allocates or touches memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace JcFormat {

// ---- Block header: tag, unpackedSize (u32 LE), blockChecksum (u32 LE, 0 = none), then words.
inline constexpr std::uint8_t tag0 = 'J';
inline constexpr std::uint8_t tag1 = 'C';
inline constexpr std::size_t unpackedSizeAt = 2;
inline constexpr std::size_t checksumAt = 6;
inline constexpr std::size_t headerSize = 10;
inline constexpr std::size_t wordBytes = 4;
inline constexpr unsigned wordBits = 32;

// ---- Token prefixes, as read: 1 literal; 0 1 long or repeat match; 0 0 1 short code;
// 0 0 0 short match, distance-width change or end code.
inline constexpr unsigned literalPrefix = 0b1, literalPrefixBits = 1;
inline constexpr unsigned longMatchPrefix = 0b01, longMatchPrefixBits = 2;
inline constexpr unsigned shortCodePrefix = 0b001, shortCodePrefixBits = 3;
inline constexpr unsigned shortMatchPrefix = 0b000, shortMatchPrefixBits = 3;

// ---- Literals: width 8 adds base 0; width 7 carries its base in 8 bits.
inline constexpr unsigned narrowLiteralWidth = 7;
inline constexpr unsigned wideLiteralWidth = 8;
inline constexpr unsigned literalBaseBits = 8;

// ---- Long and repeat match: a gamma number g first; g 2 is a repeat match (a gamma length at
// lastOffset follows), g 3 or more a long match with distance (g - 3) << distanceBits plus
// distanceBits low bits, then a gamma length that gets the distance's lengthBonus.
inline constexpr std::uint32_t repeatMatchGamma = 2;
inline constexpr std::uint32_t longMatchGammaBase = 3;
inline constexpr std::uint32_t minGamma = 2;

// ---- Short code: a 4-bit value v; 0 escape, 1 a zero byte, 2 to 15 a one-byte copy from
// distance v - 1.
inline constexpr unsigned shortCodeValueBits = 4;
inline constexpr std::uint32_t escapeValue = 0;
inline constexpr std::uint32_t zeroByteValue = 1;
inline constexpr std::uint32_t oneByteCopyValueBias = 1;  // value = distance + bias
inline constexpr std::uint32_t maxOneByteCopyDistance = 14;
inline constexpr unsigned shortCodeBits = shortCodePrefixBits + shortCodeValueBits;

// ---- Escape: one bit; 1 raw runs, 0 a width code (1 bit: 1 width 8; 0 width 7 and 8 bits of
// base).
inline constexpr std::uint32_t rawRunFlag = 1;
inline constexpr std::uint32_t wideLiteralFlag = 1;
inline constexpr unsigned escapeBits = shortCodeBits + 1;
// A raw run: 256 bytes of 8 bits as they stand, then a continuation bit (1: another run follows
// without a new escape).
inline constexpr std::size_t rawRunBytes = 256;
inline constexpr unsigned rawRunBits = rawRunBytes * 8 + 1;

// ---- Short match, distance-width change and end code: 7 bits d, 2 bits k. d 1 to 127 is a short
// match of length k + 2; d 0 and k 0 the end code; d 0 and k 1 to 3 a distance-width change whose
// new distanceBits follow in k + 3 bits.
inline constexpr unsigned shortDistanceBits = 7;
inline constexpr unsigned shortLengthBits = 2;
inline constexpr std::uint32_t maxShortDistance = (1u << shortDistanceBits) - 1;
inline constexpr std::uint32_t minShortLength = 2;
inline constexpr std::uint32_t maxShortLength = minShortLength + (1u << shortLengthBits) - 1;
inline constexpr unsigned shortMatchBits =
    shortMatchPrefixBits + shortDistanceBits + shortLengthBits;
inline constexpr unsigned endCodeBits = shortMatchBits;  // all zero
inline constexpr unsigned distanceWidthFieldBase = 3;    // the new width has k + 3 bits
inline constexpr std::uint32_t minDistanceBits = 1;
inline constexpr std::uint32_t maxDistanceBits = 31;

// ---- Start state of every block; literalWidth and literalBase have none until a width code.
inline constexpr std::uint32_t startDistanceBits = 8;
inline constexpr std::uint32_t startLastOffset = 1;

// ---- Length bonus of a long match by its distance: 4 below 128, 0 below 639, 1 below 14335,
// 2 below 65536, 3 from there on. The repeat match, short match and one-byte copy get none.
inline constexpr std::uint32_t bonusFourBelow = 128;
inline constexpr std::uint32_t bonusZeroBelow = 639;
inline constexpr std::uint32_t bonusOneBelow = 14335;
inline constexpr std::uint32_t bonusTwoBelow = 65536;

// For a distance of any unsigned type, compared in its own width (the encoder's distances have
// 32 bits, the decoder's 64).
template <typename Distance>
constexpr std::uint32_t lengthBonus(Distance distance) {
  if (distance < bonusFourBelow) return 4;
  if (distance < bonusZeroBelow) return 0;
  if (distance < bonusOneBelow) return 1;
  if (distance < bonusTwoBelow) return 2;
  return 3;
}

static_assert(maxShortDistance == 127 && maxShortLength == 5);
static_assert(shortCodeBits == 7 && escapeBits == 8 && endCodeBits == 12 && rawRunBits == 2049);

}  // namespace JcFormat
