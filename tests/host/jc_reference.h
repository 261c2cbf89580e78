// A plain JC block decoder for the tests: one bit at a time, in the order in which the format is
// described, with no shortcut of the installer's decoder. It reports malformed blocks with the
// same DecodeStatus at the same token: every token is read whole and checked before it writes,
// and `written` counts the bytes of the tokens that completed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/block_decoder.h"

namespace JcReference {

// Each pass of the main loop reads one token by its leading bits: 1 is a literal, 01 a long or
// repeat match, 001 a short code, and 000 a near match, a change of distance width or the end
// code.
inline DecodeResult decode(const std::uint8_t* source, std::size_t sourceSize,
                           std::uint8_t* destination, std::size_t destinationSize) {
  if (!source || !destination) return {DecodeStatus::missingBuffer, 0};
  // The header takes ten bytes: two of tag, four of unpacked size and four of checksum, both
  // numbers little-endian.
  if (sourceSize < 10 || source[0] != 0x4A || source[1] != 0x43) return {DecodeStatus::badTag, 0};
  auto le32 = [&](std::size_t at) {
    return std::uint32_t(source[at]) | std::uint32_t(source[at + 1]) << 8 |
           std::uint32_t(source[at + 2]) << 16 | std::uint32_t(source[at + 3]) << 24;
  };
  const std::uint32_t unpackedSize = le32(2);
  const std::uint32_t checksum = le32(6);
  // The smaller of the two sizes bounds every write, so a short destination ends in overflow and
  // is not written past.
  const std::size_t limit = destinationSize < unpackedSize ? destinationSize : unpackedSize;
  const std::size_t words = (sourceSize - 10) / 4;

  // Bit source: the word being read and how many of its bits are still unread.
  std::size_t wordIndex = 0;
  std::uint32_t word = 0;
  int unread = 0;
  bool pastEnd = false;
  // Takes each word from its top bit down. Once the words run out, every later call finds the same
  // state and returns 0 with pastEnd set.
  auto bit = [&]() -> std::uint32_t {
    if (unread == 0) {
      if (wordIndex >= words) {
        pastEnd = true;
        return 0;
      }
      word = le32(10 + 4 * wordIndex++);
      unread = 32;
    }
    --unread;
    return (word >> unread) & 1;
  };
  // Stops at the first missing bit and returns what it has, so callers test pastEnd before they
  // use the value.
  auto bits = [&](int n) -> std::uint64_t {
    std::uint64_t v = 0;
    for (int i = 0; i < n && !pastEnd; ++i) v = v * 2 + bit();
    return v;
  };
  bool gammaTooBig = false;
  auto gamma = [&]() -> std::uint64_t {
    // The leading 1 is implied, so the least number is 2. Data and continuation bits alternate: 1,
    // 1, 0, 0 gives 3, goes on, gives 6 and stops.
    std::uint64_t v = 1;
    do {
      std::uint32_t b = bit();
      if (pastEnd) return 0;
      v = v * 2 + b;
      // Tested after each data bit, so v stays below 2^33 and cannot wrap.
      if (v > 0xFFFFFFFFu) {
        gammaTooBig = true;
        return 0;
      }
    } while (bit() && !pastEnd);
    return v;
  };

  std::uint32_t literalWidth = 0, literalBase = 0, distanceBits = 8;
  std::uint64_t lastOffset = 1;
  std::size_t out = 0;
  auto fail = [&](DecodeStatus s) { return DecodeResult{s, static_cast<std::uint32_t>(out)}; };
  auto readFailure = [&]() { return pastEnd ? DecodeStatus::truncated : DecodeStatus::badGamma; };
  auto copy = [&](std::uint64_t distance, std::uint64_t length) -> DecodeStatus {
    if (distance == 0 || distance > out) return DecodeStatus::badDistance;
    if (length > limit - out) return DecodeStatus::overflow;
    // Byte by byte and forward, because source and target may overlap: distance 1 and length 5
    // repeat the last byte five times.
    for (std::uint64_t i = 0; i < length; ++i, ++out)
      destination[out] = destination[out - distance];
    return DecodeStatus::ok;
  };

  for (;;) {
    std::uint32_t first = bit();
    if (pastEnd) return fail(DecodeStatus::truncated);
    if (first == 1) {  // literal
      if (literalWidth == 0) return fail(DecodeStatus::badLiteral);
      std::uint64_t v = bits(literalWidth);
      if (pastEnd) return fail(DecodeStatus::truncated);
      if (out >= limit) return fail(DecodeStatus::overflow);
      // The sum wraps to a byte: base 200 and value 100 give 300, stored as 44.
      destination[out++] = static_cast<std::uint8_t>(v + literalBase);
      continue;
    }
    std::uint32_t second = bit();
    if (pastEnd) return fail(DecodeStatus::truncated);
    if (second == 1) {  // long match or repeat match
      std::uint64_t g = gamma();
      if (pastEnd || gammaTooBig) return fail(readFailure());
      std::uint64_t distance, length;
      if (g == 2) {
        length = gamma();
        if (pastEnd || gammaTooBig) return fail(readFailure());
        distance = lastOffset;
      } else {
        std::uint64_t low = bits(distanceBits);
        if (pastEnd) return fail(DecodeStatus::truncated);
        // With 8 distance bits, g = 5 and low = 10 give 2 * 256 + 10 = 522.
        distance = (g - 3) * (std::uint64_t(1) << distanceBits) + low;
        length = gamma();
        if (pastEnd || gammaTooBig) return fail(readFailure());
        // Near matches of 2 to 5 bytes have their own token, so below distance 128 the least gamma
        // length, 2, means 6 bytes.
        if (distance < 128)
          length += 4;
        else if (distance < 639)
          length += 0;
        else if (distance < 14335)
          length += 1;
        else if (distance < 65536)
          length += 2;
        else
          length += 3;
      }
      if (DecodeStatus s = copy(distance, length); s != DecodeStatus::ok) return fail(s);
      lastOffset = distance;
      continue;
    }
    std::uint32_t third = bit();
    if (pastEnd) return fail(DecodeStatus::truncated);
    if (third == 1) {  // short code
      std::uint64_t v = bits(4);
      if (pastEnd) return fail(DecodeStatus::truncated);
      if (v == 0) {
        std::uint32_t kind = bit();
        if (pastEnd) return fail(DecodeStatus::truncated);
        if (kind == 1) {  // raw runs
          for (;;) {
            // Room is tested before the run is read, so a full destination reports overflow even
            // where the stream also ends.
            if (limit - out < 256) return fail(DecodeStatus::overflow);
            std::uint8_t run[256];
            for (auto& b : run) b = static_cast<std::uint8_t>(bits(8));
            std::uint32_t more = bit();
            if (pastEnd) return fail(DecodeStatus::truncated);
            for (std::uint8_t b : run) destination[out++] = b;
            if (!more) break;
          }
        } else {  // width code
          std::uint32_t b = bit();
          std::uint64_t base = b ? 0 : bits(8);
          if (pastEnd) return fail(DecodeStatus::truncated);
          literalWidth = 7 + b;
          literalBase = static_cast<std::uint32_t>(base);
        }
        continue;
      }
      if (v == 1) {
        if (out >= limit) return fail(DecodeStatus::overflow);
        destination[out++] = 0;
        continue;
      }
      // Values 2 to 15 are distances 1 to 14. Unlike the other copies, this one leaves lastOffset
      // alone.
      if (DecodeStatus s = copy(v - 1, 1); s != DecodeStatus::ok) return fail(s);
      continue;
    }
    std::uint64_t d = bits(7);
    std::uint64_t k = bits(2);
    if (pastEnd) return fail(DecodeStatus::truncated);
    if (d != 0) {
      if (DecodeStatus s = copy(d, k + 2); s != DecodeStatus::ok) return fail(s);
      lastOffset = d;
      continue;
    }
    if (k == 0) break;  // end code
    // k of 1, 2 or 3 gives a field of 4, 5 or 6 bits.
    std::uint64_t n = bits(static_cast<int>(k + 3));
    if (pastEnd) return fail(DecodeStatus::truncated);
    if (n == 0 || n > 31) return fail(DecodeStatus::badDistanceBits);
    distanceBits = static_cast<std::uint32_t>(n);
  }

  if (checksum != 0) {
    // A zero checksum is not checked. The size test comes first, since the checksum reads
    // unpackedSize bytes of the destination.
    if (unpackedSize > destinationSize || blockChecksum(destination, unpackedSize) != checksum)
      return fail(DecodeStatus::checksumMismatch);
  }
  return fail(DecodeStatus::ok);
}

}  // namespace JcReference
