#include "pack/block_decoder.h"

#include <cstring>

namespace {

constexpr std::size_t headerSize = 10;
// A raw run is 256 bytes of 8 bits followed by its continuation bit.
constexpr std::size_t rawRunBytes = 256;
constexpr std::uint64_t rawRunBits = rawRunBytes * 8 + 1;

inline std::uint32_t load32(const std::uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
#else
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
#endif
}

// One step of a gamma number: the top byte of the bit window holds four (data, continuation)
// pairs; the step takes the pairs up to and including the first continuation bit 0.
struct GammaStep {
  std::uint8_t pairs;  // pairs taken, 1 to 4
  std::uint8_t data;   // their data bits, first one highest
  std::uint8_t done;   // 1 when the last pair taken ends the number
};

struct GammaTable {
  GammaStep step[256];
};

constexpr GammaTable makeGammaTable() {
  GammaTable t{};
  for (unsigned b = 0; b < 256; ++b) {
    GammaStep s{0, 0, 0};
    for (unsigned i = 0; i < 4; ++i) {
      unsigned d = (b >> (7 - 2 * i)) & 1;
      unsigned c = (b >> (6 - 2 * i)) & 1;
      s.data = static_cast<std::uint8_t>(s.data << 1 | d);
      ++s.pairs;
      if (!c) {
        s.done = 1;
        break;
      }
    }
    t.step[b] = s;
  }
  return t;
}

constexpr GammaTable gammaTable = makeGammaTable();

inline std::uint64_t lengthBonus(std::uint64_t distance) {
  if (distance < 128) return 4;
  if (distance < 639) return 0;
  if (distance < 14335) return 1;
  if (distance < 65536) return 2;
  return 3;
}

// Copies a match inside the destination in 16- or 8-byte chunks when the distance allows, never
// writing past the match's last byte: bytes behind the output position stay the caller's, which
// matters for the checksum when a stream ends early. The last chunk ends exactly at the match's
// end and rewrites a few bytes with the values they already hold.
inline void copyMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = to - distance;
  if (distance >= length && length <= 16) {
    // Source and target do not overlap: two loads that cover the run from both ends.
    if (length >= 8) {
      std::uint64_t a, b;
      __builtin_memcpy(&a, from, 8);
      __builtin_memcpy(&b, from + length - 8, 8);
      __builtin_memcpy(to, &a, 8);
      __builtin_memcpy(to + length - 8, &b, 8);
    } else if (length >= 4) {
      std::uint32_t a, b;
      __builtin_memcpy(&a, from, 4);
      __builtin_memcpy(&b, from + length - 4, 4);
      __builtin_memcpy(to, &a, 4);
      __builtin_memcpy(to + length - 4, &b, 4);
    } else if (length >= 2) {
      std::uint16_t a, b;
      __builtin_memcpy(&a, from, 2);
      __builtin_memcpy(&b, from + length - 2, 2);
      __builtin_memcpy(to, &a, 2);
      __builtin_memcpy(to + length - 2, &b, 2);
    } else {
      *to = *from;
    }
    return;
  }
  std::uint8_t* const end = to + length;
  if (distance >= 16) {
    while (end - to > 16) {
      __builtin_memcpy(to, from, 16);
      to += 16;
      from += 16;
    }
    __builtin_memcpy(end - 16, end - 16 - distance, 16);
    return;
  }
  if (distance >= 8) {
    while (end - to > 8) {
      __builtin_memcpy(to, from, 8);
      to += 8;
      from += 8;
    }
    __builtin_memcpy(end - 8, end - 8 - distance, 8);
    return;
  }
  if (distance == 1) {
    __builtin_memset(to, *from, length);
    return;
  }
  while (to < end) *to++ = *from++;
}

}  // namespace

std::uint32_t blockChecksum(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 4) return 0;
  std::uint32_t sum = 0;
  auto mix = [&sum](std::uint32_t w) {
    sum += w;
    sum ^= ((w << 1) | (w >> 31)) + 1;
  };
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) mix(load32(data + i));
  if (i != size) mix(load32(data + size - 4));
  return sum;
}

std::uint32_t blockUnpackedSize(const std::uint8_t* source, std::size_t sourceSize) {
  if (!source || sourceSize < headerSize) return 0;
  return load32(source + 2);
}

namespace BlockDecompressor {

DecodeResult decodeBlockChecked(const std::uint8_t* source, std::size_t sourceSize,
                                std::uint8_t* destination, std::size_t destinationSize) {
  if (!source || !destination) return {DecodeStatus::missingBuffer, 0};
  if (sourceSize < headerSize || source[0] != 'J' || source[1] != 'C')
    return {DecodeStatus::badTag, 0};
  const std::uint32_t unpackedSize = load32(source + 2);
  const std::uint32_t checksum = load32(source + 6);
  // Writing past unpackedSize is as malformed as writing past the buffer.
  const std::size_t limit = destinationSize < unpackedSize ? destinationSize : unpackedSize;

  // Only whole words belong to the stream; a partial word at the end is never read.
  const std::uint8_t* const stream = source + headerSize;
  const std::size_t words = (sourceSize - headerSize) / 4;
  std::size_t nextWord = 0;
  // The bit window is left-aligned: its next bit is bit 63. Past the last word it is fed zero
  // words, counted in phantom, so a token never needs a bounds check per bit; a token that
  // consumed any of them ran past the block and is rejected before it writes anything.
  std::uint64_t window = 0;
  std::uint32_t count = 0;
  std::uint32_t phantom = 0;
  auto refill = [&] {
    if (count <= 32) {
      std::uint64_t w = 0;
      if (nextWord < words) {
        w = load32(stream + 4 * nextWord);
        ++nextWord;
      } else {
        phantom += 32;
      }
      window |= w << (32 - count);
      count += 32;
    }
  };
  auto take = [&](std::uint32_t n) -> std::uint32_t {  // 1 <= n <= 32, n <= count
    std::uint32_t v = static_cast<std::uint32_t>(window >> (64 - n));
    window <<= n;
    count -= n;
    return v;
  };
  auto ranPastEnd = [&] { return count < phantom; };

  DecodeStatus status = DecodeStatus::ok;
  // Reads a gamma number; false with status set when it does not fit 32 bits.
  auto gamma = [&](std::uint64_t& value) -> bool {
    value = 1;
    std::uint32_t dataBits = 0;
    for (;;) {
      if (count < 8) refill();
      const GammaStep s = gammaTable.step[window >> 56];
      value = value << s.pairs | s.data;
      dataBits += s.pairs;
      window <<= 2 * s.pairs;
      count -= 2 * s.pairs;
      if (dataBits > 31) {
        // Decide as a bit-by-bit reader would: it stops at the 32nd data bit, so the pairs
        // after it in this step do not count towards running past the end.
        const std::uint32_t after = 2 * (dataBits - 32) + 1;
        status = count + after < phantom ? DecodeStatus::truncated : DecodeStatus::badGamma;
        return false;
      }
      if (s.done) return true;
    }
  };

  std::uint32_t literalWidth = 0;  // 0 until the first width code
  std::uint32_t literalBase = 0;
  std::uint32_t distanceBits = 8;
  std::uint64_t lastOffset = 1;
  std::size_t out = 0;

  for (;;) {
    refill();  // at least 33 bits now: enough for every token but long matches and raw runs
    if (window >> 63) {
      if (!literalWidth) {
        status = DecodeStatus::badLiteral;
        break;
      }
      std::uint32_t v = static_cast<std::uint32_t>((window << 1) >> (64 - literalWidth));
      window <<= 1 + literalWidth;
      count -= 1 + literalWidth;
      if (ranPastEnd()) {
        status = DecodeStatus::truncated;
        break;
      }
      if (out >= limit) {
        status = DecodeStatus::overflow;
        break;
      }
      destination[out++] = static_cast<std::uint8_t>(v + literalBase);
      continue;
    }
    const std::uint32_t top3 = static_cast<std::uint32_t>(window >> 61);
    std::uint64_t distance;
    std::uint64_t length;
    if (top3 >= 2) {  // 0 1: long match or repeat match
      window <<= 2;
      count -= 2;
      std::uint64_t g;
      if (!gamma(g)) break;
      if (g == 2) {
        if (!gamma(length)) break;
        distance = lastOffset;
      } else {
        refill();
        std::uint64_t low = take(distanceBits);
        distance = ((g - 3) << distanceBits) + low;
        if (!gamma(length)) break;
        length += lengthBonus(distance);
      }
      if (ranPastEnd()) {
        status = DecodeStatus::truncated;
        break;
      }
      lastOffset = distance;
    } else if (top3 == 1) {  // 0 0 1: short code
      window <<= 3;
      count -= 3;
      std::uint32_t v = take(4);
      if (v == 0) {
        if (take(1)) {
          // Raw runs: whole runs only, each checked for room and for its bits beforehand.
          for (;;) {
            if (limit - out < rawRunBytes) {
              status = DecodeStatus::overflow;
              break;
            }
            std::uint64_t realBits =
                static_cast<std::uint64_t>(words - nextWord) * 32 + count - phantom;
            if (count < phantom || realBits < rawRunBits) {
              status = DecodeStatus::truncated;
              break;
            }
            std::uint8_t* to = destination + out;
            for (std::size_t i = 0; i < rawRunBytes; i += 4) {
              refill();
              std::uint32_t w = take(32);
              to[i] = static_cast<std::uint8_t>(w >> 24);
              to[i + 1] = static_cast<std::uint8_t>(w >> 16);
              to[i + 2] = static_cast<std::uint8_t>(w >> 8);
              to[i + 3] = static_cast<std::uint8_t>(w);
            }
            refill();
            out += rawRunBytes;
            if (!take(1)) break;
          }
          if (status != DecodeStatus::ok) break;
          continue;
        }
        std::uint32_t wide = take(1);
        std::uint32_t base = wide ? 0 : take(8);
        if (ranPastEnd()) {
          status = DecodeStatus::truncated;
          break;
        }
        literalWidth = 7 + wide;
        literalBase = base;
        continue;
      }
      if (ranPastEnd()) {
        status = DecodeStatus::truncated;
        break;
      }
      if (v >= 2 && v - 1 > out) {
        status = DecodeStatus::badDistance;
        break;
      }
      if (out >= limit) {
        status = DecodeStatus::overflow;
        break;
      }
      destination[out] = v == 1 ? 0 : destination[out - (v - 1)];
      ++out;
      continue;
    } else {  // 0 0 0: short match, distance-width change or end
      window <<= 3;
      count -= 3;
      std::uint32_t d = take(7);
      std::uint32_t k = take(2);
      if (d == 0) {
        if (k == 0) {
          if (ranPastEnd()) status = DecodeStatus::truncated;
          break;
        }
        std::uint32_t bits = take(k + 3);
        if (ranPastEnd()) {
          status = DecodeStatus::truncated;
          break;
        }
        if (bits == 0 || bits > 31) {
          status = DecodeStatus::badDistanceBits;
          break;
        }
        distanceBits = bits;
        continue;
      }
      if (ranPastEnd()) {
        status = DecodeStatus::truncated;
        break;
      }
      distance = d;
      length = k + 2;
      lastOffset = d;
    }
    // A match of distance and length, both checked before a byte is written.
    if (distance == 0 || distance > out) {
      status = DecodeStatus::badDistance;
      break;
    }
    if (length > limit - out) {
      status = DecodeStatus::overflow;
      break;
    }
    copyMatch(destination + out, static_cast<std::size_t>(distance),
              static_cast<std::size_t>(length));
    out += static_cast<std::size_t>(length);
  }

  const std::uint32_t written = static_cast<std::uint32_t>(out);
  if (status != DecodeStatus::ok) return {status, written};
  if (checksum != 0) {
    // The checksum covers unpackedSize bytes, which must all be inside the destination.
    if (unpackedSize > destinationSize || blockChecksum(destination, unpackedSize) != checksum)
      return {DecodeStatus::checksumMismatch, written};
  }
  return {DecodeStatus::ok, written};
}

std::uint32_t decodeBlock(const std::uint8_t* source, std::size_t sourceSize,
                          std::uint8_t* destination, std::size_t destinationSize) {
  DecodeResult r = decodeBlockChecked(source, sourceSize, destination, destinationSize);
  return r.status == DecodeStatus::ok ? r.written : 0;
}

}  // namespace BlockDecompressor
