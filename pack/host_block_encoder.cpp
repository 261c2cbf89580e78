#include <algorithm>
#include <cstring>

#include "pack/block_decoder.h"
#include "pack/block_encoder.h"

namespace {

constexpr std::uint32_t minMatch = 2;

std::uint32_t lengthBonus(std::uint32_t distance) {
  if (distance < 128) return 4;
  if (distance < 639) return 0;
  if (distance < 14335) return 1;
  if (distance < 65536) return 2;
  return 3;
}

// Writes the bit stream: bits go into 32-bit words from bit 31 down, words little-endian.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) putBit((value >> i) & 1);
  }
  void putBit(unsigned bit) {
    word_ = word_ << 1 | bit;
    if (++used_ == 32) flush();
  }
  // Data bits below the leading 1, each followed by its continuation bit.
  void gamma(std::uint32_t value) {
    int top = 31 - __builtin_clz(value);
    for (int i = top - 1; i >= 0; --i) {
      putBit((value >> i) & 1);
      putBit(i != 0);
    }
  }
  void finish() {
    if (used_) {
      word_ <<= 32 - used_;
      flush();
    }
  }

 private:
  void flush() {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(word_ >> (8 * i)));
    word_ = 0;
    used_ = 0;
  }
  std::vector<std::uint8_t>& out_;
  std::uint32_t word_ = 0;
  unsigned used_ = 0;
};

class TokenWriter {
 public:
  explicit TokenWriter(std::vector<std::uint8_t>& out) : bits_(out) {}
  void widthCode(unsigned width, std::uint8_t base) {
    bits_.put(0b0010000, 7);
    bits_.putBit(0);
    bits_.putBit(width == 8);
    if (width == 7) bits_.put(base, 8);
    width_ = width;
    base_ = base;
  }
  bool literalFits(std::uint8_t byte) const {
    return width_ == 8 || (width_ == 7 && static_cast<std::uint8_t>(byte - base_) < 128);
  }
  void literal(std::uint8_t byte) {
    bits_.putBit(1);
    bits_.put(static_cast<std::uint8_t>(byte - base_), width_);
  }
  void zeroByte() { bits_.put(0b0010001, 7); }
  void oneByteCopy(std::uint32_t distance) { bits_.put(0b0010000 | (distance + 1), 7); }
  void shortMatch(std::uint32_t distance, std::uint32_t length) {
    bits_.put(0, 3);
    bits_.put(distance, 7);
    bits_.put(length - 2, 2);
  }
  void longMatch(std::uint32_t distance, std::uint32_t length) {
    bits_.put(1, 2);
    bits_.gamma((distance >> distanceBits_) + 3);
    bits_.put(distance & ((1u << distanceBits_) - 1), distanceBits_);
    bits_.gamma(length - lengthBonus(distance));
  }
  void repeatMatch(std::uint32_t length) {
    bits_.put(1, 2);
    bits_.gamma(2);
    bits_.gamma(length);
  }
  // Raw runs of 256 bytes each, joined by continuation bits.
  void rawRuns(const std::uint8_t* data, std::size_t runs) {
    bits_.put(0b0010000, 7);
    bits_.putBit(1);
    for (std::size_t r = 0; r < runs; ++r) {
      for (std::size_t i = 0; i < 256; ++i) bits_.put(data[r * 256 + i], 8);
      bits_.putBit(r + 1 < runs);
    }
  }
  void setDistanceBits(unsigned bits) {
    unsigned k = bits < 16 ? 1 : bits < 32 ? 2 : 3;
    bits_.put(0, 10);
    bits_.put(k, 2);
    bits_.put(bits, k + 3);
    distanceBits_ = bits;
  }
  void end() {
    bits_.put(0, 12);
    bits_.finish();
  }

 private:
  BitWriter bits_;
  unsigned width_ = 0;
  std::uint8_t base_ = 0;
  unsigned distanceBits_ = 8;
};

void putHeader(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
  out.assign({'J', 'C', 0, 0, 0, 0, 0, 0, 0, 0});
  std::uint32_t size = static_cast<std::uint32_t>(data.size());
  std::uint32_t sum = blockChecksum(data.data(), data.size());
  for (int i = 0; i < 4; ++i) {
    out[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    out[6 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  }
}

// First encoder: greedy over a hash chain of 3-byte prefixes.
std::vector<std::uint8_t> encodeGreedy(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  putHeader(out, data);
  TokenWriter w(out);
  w.widthCode(8, 0);
  const std::size_t n = data.size();
  const std::uint8_t* p = data.data();
  constexpr unsigned hashBits = 16;
  std::vector<std::int32_t> head(1u << hashBits, -1), chain(n, -1);
  auto hash = [&](std::size_t i) {
    std::uint32_t v = p[i] | p[i + 1] << 8 | p[i + 2] << 16;
    return (v * 2654435761u) >> (32 - hashBits);
  };
  auto insert = [&](std::size_t i) {
    if (i + 3 > n) return;
    std::uint32_t h = hash(i);
    chain[i] = head[h];
    head[h] = static_cast<std::int32_t>(i);
  };
  std::uint32_t lastOffset = 1;
  std::size_t i = 0;
  while (i < n) {
    std::uint32_t bestLen = 0, bestDist = 0;
    if (i + 3 <= n) {
      int cand = head[hash(i)];
      for (int depth = 0; cand >= 0 && depth < 64; ++depth, cand = chain[cand]) {
        std::size_t len = 0;
        while (i + len < n && p[cand + len] == p[i + len]) ++len;
        if (len > bestLen) {
          bestLen = static_cast<std::uint32_t>(len);
          bestDist = static_cast<std::uint32_t>(i - cand);
        }
      }
    }
    std::uint32_t repLen = 0;
    if (lastOffset <= i)
      while (i + repLen < n && p[i + repLen - lastOffset] == p[i + repLen]) ++repLen;
    std::uint32_t step = 1;
    if (repLen >= 2 && repLen + 1 >= bestLen) {
      w.repeatMatch(repLen);
      step = repLen;
    } else if (bestLen >= lengthBonus(bestDist) + 2) {
      w.longMatch(bestDist, bestLen);
      lastOffset = bestDist;
      step = bestLen;
    } else if (bestLen >= 2 && bestDist < 128) {
      step = std::min<std::uint32_t>(bestLen, 5);
      w.shortMatch(bestDist, step);
      lastOffset = bestDist;
    } else if (p[i] == 0) {
      w.zeroByte();
    } else {
      std::uint32_t d = 1;
      while (d <= 14 && d <= i && p[i - d] != p[i]) ++d;
      if (d <= 14 && d <= i)
        w.oneByteCopy(d);
      else
        w.literal(p[i]);
    }
    for (std::uint32_t s = 0; s < step; ++s) insert(i + s);
    i += step;
  }
  w.end();
  return out;
}

}  // namespace

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> data, EncodeLevel level) {
  (void)level;
  return encodeGreedy(data);
}
