// Writes JC token streams by hand for the tests, valid or not: every field is written as given,
// with no check, so tests can build the exact bits of any token, including malformed ones.
#pragma once

#include <cstdint>
#include <vector>

class JcStream {
 public:
  JcStream& put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) bit((value >> i) & 1);
    return *this;
  }
  JcStream& bit(unsigned b) {
    bits_.push_back(static_cast<std::uint8_t>(b));
    return *this;
  }
  // Data bits below the leading 1, each followed by its continuation bit.
  JcStream& gamma(std::uint64_t value) {
    int top = 63 - __builtin_clzll(value);
    for (int i = top - 1; i >= 0; --i) bit((value >> i) & 1).bit(i != 0);
    return *this;
  }
  JcStream& width8() { return put(0b001, 3).put(0, 4).bit(0).bit(1); }
  JcStream& width7(std::uint8_t base) { return put(0b001, 3).put(0, 4).bit(0).bit(0).put(base, 8); }
  JcStream& literal(std::uint32_t value, int width) { return bit(1).put(value, width); }
  JcStream& zeroByte() { return put(0b001, 3).put(1, 4); }
  JcStream& oneByteCopy(std::uint32_t distance) { return put(0b001, 3).put(distance + 1, 4); }
  JcStream& shortMatch(std::uint32_t distance, std::uint32_t length) {
    return put(0, 3).put(distance, 7).put(length - 2, 2);
  }
  // g and low as they stand: the distance is (g - 3) * 2^bits + low.
  JcStream& longMatchRaw(std::uint64_t g, std::uint64_t low, int distanceBits,
                         std::uint64_t gammaLength) {
    return put(0b01, 2).gamma(g).put(low, distanceBits).gamma(gammaLength);
  }
  JcStream& longMatch(std::uint64_t distance, int distanceBits, std::uint64_t gammaLength) {
    return longMatchRaw((distance >> distanceBits) + 3, distance & ((1ull << distanceBits) - 1),
                        distanceBits, gammaLength);
  }
  JcStream& repeatMatch(std::uint64_t length) { return put(0b01, 2).gamma(2).gamma(length); }
  JcStream& rawRuns(const std::vector<std::uint8_t>& bytes) {  // a multiple of 256 bytes
    put(0b001, 3).put(0, 4).bit(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      put(bytes[i], 8);
      if (i % 256 == 255) bit(i + 1 < bytes.size());
    }
    return *this;
  }
  JcStream& distanceBits(std::uint32_t k, std::uint32_t value) {
    return put(0, 3).put(0, 7).put(k, 2).put(value, static_cast<int>(k + 3));
  }
  JcStream& end() { return put(0, 12); }
  std::size_t bitCount() const { return bits_.size(); }

  // The block: header and the bits filled up to a whole word with zeros.
  std::vector<std::uint8_t> block(std::uint32_t unpackedSize, std::uint32_t checksum = 0) const {
    std::vector<std::uint8_t> out = {0x4A, 0x43};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(unpackedSize >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(checksum >> (8 * i)));
    for (std::size_t w = 0; w < bits_.size(); w += 32) {
      std::uint32_t word = 0;
      for (std::size_t i = 0; i < 32; ++i)
        word = word << 1 | (w + i < bits_.size() ? bits_[w + i] : 0);
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    return out;
  }

 private:
  std::vector<std::uint8_t> bits_;
};
