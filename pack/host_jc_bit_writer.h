// JC encoder, the last stage (build side, host only): a parse written as one JC block.
//
// BitWriter appends bits to a byte vector as the decoder reads them: into 32-bit words from
// bit 31 down, each word little-endian, the last word filled with zero bits by finish().
// writeBlock writes the header (tag, size, checksum of data) and then every token of a parse
// that covers data exactly, each literal in the mode chosen for it (host_jc_widths.h) and each
// long match with the distanceBits chosen for the distances of the parse, and ends with the end
// code. With quickModes (the fast level's cheap-literal table) the literal modes are the quick
// choice; without, the exact one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pack/host_jc_tokens.h"

namespace JcEncoder {

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t value, unsigned bits) {  // bits <= 32
    if (bits == 0) return;
    std::uint64_t v = value & (bits == 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1));
    acc_ = acc_ << bits | v;
    used_ += bits;
    if (used_ >= 32) {
      used_ -= 32;
      word(static_cast<std::uint32_t>(acc_ >> used_));
    }
  }
  // Data bits below the leading 1, each followed by its continuation bit.
  void gamma(std::uint32_t value) {
    int top = 31 - __builtin_clz(value);
    for (int i = top - 1; i >= 0; --i) put(((value >> i) & 1) << 1 | (i != 0), 2);
  }
  void finish() {
    if (used_) word(static_cast<std::uint32_t>(acc_ << (32 - used_)));
    used_ = 0;
  }

 private:
  void word(std::uint32_t w) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  unsigned used_ = 0;
};

std::vector<std::uint8_t> writeBlock(std::span<const std::uint8_t> data,
                                     const std::vector<Token>& tokens,
                                     const std::uint8_t* quickModes);

}  // namespace JcEncoder
