#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pack/block_decoder.h"
#include "pack/block_encoder.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes decodeAll(const Bytes& block) {
  Bytes out(blockUnpackedSize(block.data(), block.size()) + 1);
  DecodeResult r =
      BlockDecompressor::decodeBlockChecked(block.data(), block.size(), out.data(), out.size() - 1);
  EXPECT_EQ(r.status, DecodeStatus::ok);
  out.resize(r.written);
  return out;
}
}  // namespace

TEST(BlockRoundTrip, Levels) {
  std::mt19937 rng(7);
  Bytes random(100000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  std::string text;
  while (text.size() < 50000)
    text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size() % 977);
  const std::vector<Bytes> inputs = {
      {}, {42}, Bytes(10000, 0), Bytes(text.begin(), text.end()), random};
  for (EncodeLevel level : {EncodeLevel::fast, EncodeLevel::best})
    for (const Bytes& in : inputs) {
      Bytes block = encodeBlock(in, level);
      EXPECT_EQ(decodeAll(block), in) << "size " << in.size();
    }
}

namespace {
// The Part's two edge blocks: only an end code, and "abcabcab" with its checksum.
const Bytes endOnly = {0x4A, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes abcabcab = {0x4A, 0x43, 0x08, 0x00, 0x00, 0x00, 0xC1, 0xCC, 0xC5,
                        0xC2, 0x56, 0x6C, 0xD8, 0x20, 0x00, 0x00, 0x0F, 0x30};
}  // namespace

TEST(BlockDecoder, EdgeBlocks) {
  std::uint8_t out[16] = {};
  EXPECT_EQ(BlockDecompressor::decodeBlock(endOnly.data(), endOnly.size(), out, 0), 0u);
  DecodeResult r = BlockDecompressor::decodeBlockChecked(endOnly.data(), endOnly.size(), out, 0);
  EXPECT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.written, 0u);

  EXPECT_EQ(BlockDecompressor::decodeBlock(abcabcab.data(), abcabcab.size(), out, 8), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "abcabcab");
}

TEST(BlockDecoder, ChecksumField) {
  for (int i = 6; i < 10; ++i) {
    Bytes block = abcabcab;
    block[i] ^= 0x01;
    std::uint8_t out[8] = {};
    EXPECT_EQ(BlockDecompressor::decodeBlock(block.data(), block.size(), out, 8), 0u) << i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "abcabcab");
    DecodeResult r = BlockDecompressor::decodeBlockChecked(block.data(), block.size(), out, 8);
    EXPECT_EQ(r.status, DecodeStatus::checksumMismatch);
    EXPECT_EQ(r.written, 8u);
  }
  Bytes block = abcabcab;
  std::fill(block.begin() + 6, block.begin() + 10, 0);
  std::uint8_t out[8] = {};
  EXPECT_EQ(BlockDecompressor::decodeBlock(block.data(), block.size(), out, 8), 8u);
}

TEST(BlockChecksum, Examples) {
  const struct {
    const char* text;
    std::uint32_t sum;
  } cases[] = {{"", 0}, {"abc", 0}, {"abcd", 0xACA5A6A2u}, {"abcde", 0xD8C2CCC1u}};
  for (const auto& c : cases)
    EXPECT_EQ(blockChecksum(reinterpret_cast<const std::uint8_t*>(c.text), std::strlen(c.text)),
              c.sum)
        << c.text;
}
