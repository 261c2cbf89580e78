// JC encoder, the last stage (build side, host only): a parse written as one JC block.
//
// BitWriter appends bits to a byte vector as the decoder reads them: into 32-bit words from
// bit 31 down, each word little-endian, the last word filled with zero bits by finish(); the
// vector grows when room() is asked for and is cut to the words written by finish().
// writeBlock writes the header (tag, size, checksum of data) and then every token of a parse
// that covers data exactly, each literal in the mode chosen for it (jc_widths.h) and each
// long match with the distanceBits chosen for the distances of the parse, and ends with the end
// code. With quickModes (the fast level's cheap-literal table) the literal modes are the quick
// choice; without, the exact one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "pack/encode/jc_tokens.h"

namespace JcEncoder {

// Each byte's bits moved to the even positions of 16 (for the pairs of a gamma number).
inline constexpr std::array<std::uint16_t, 256> spreadBits = [] {
  std::array<std::uint16_t, 256> s{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned i = 0; i < 8; ++i)
      s[b] = static_cast<std::uint16_t>(s[b] | (b >> i & 1) << 2 * i);
  return s;
}();

class BitWriter {
 public:
  // Appends to out from its present end; room() must be asked for before the bits are put.
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), at_(out.size()) {}
  // Makes room for `bytes` more bytes of words.
  void room(std::size_t bytes) {
    if (out_.size() - at_ < bytes) out_.resize(std::max(2 * out_.size(), at_ + bytes));
  }
  void put(std::uint32_t value, unsigned bits) {  // bits <= 32
    acc_ = acc_ << bits | (value & ((std::uint64_t{1} << bits) - 1));
    used_ += bits;
    if (used_ >= 32) {
      used_ -= 32;
      word(static_cast<std::uint32_t>(acc_ >> used_));
    }
  }
  // Data bits below the leading 1, each followed by its continuation bit.
  void gamma(std::uint32_t value) {
    const int top = 31 - __builtin_clz(value);
    if (top > 16) {
      for (int i = top - 1; i >= 0; --i) put(((value >> i) & 1) << 1 | (i != 0), 2);
      return;
    }
    // All pairs in one field: data bit i at bit 2i + 1, its continuation bit at 2i.
    const std::uint32_t data = value & ((1u << top) - 1);
    const std::uint32_t spread = spreadBits[data & 0xFF] | spreadBits[data >> 8] << 16;
    const std::uint32_t more =
        static_cast<std::uint32_t>(((std::uint64_t{1} << 2 * top) - 1) & 0x55555554u);
    put(spread << 1 | more, static_cast<unsigned>(2 * top));
  }
  void finish() {
    if (used_) word(static_cast<std::uint32_t>(acc_ << (32 - used_)));
    used_ = 0;
    out_.resize(at_);
  }

 private:
  void word(std::uint32_t w) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                   static_cast<std::uint8_t>(w >> 16),
                                   static_cast<std::uint8_t>(w >> 24)};
    std::memcpy(out_.data() + at_, bytes, 4);
    at_ += 4;
  }
  std::vector<std::uint8_t>& out_;
  std::size_t at_;
  std::uint64_t acc_ = 0;
  unsigned used_ = 0;
};

std::vector<std::uint8_t> writeBlock(std::span<const std::uint8_t> data,
                                     const std::vector<Token>& tokens,
                                     const std::uint8_t* quickModes);

}  // namespace JcEncoder
