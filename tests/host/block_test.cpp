#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pack/block_decoder.h"
#include "pack/encode/block_encoder.h"
#include "tests/host/jc_reference.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// Decodes with the installer's decoder and the plain one; both must end cleanly with every byte.
Bytes decodeAll(const Bytes& block) {
  const std::uint32_t size = blockUnpackedSize(block.data(), block.size());
  Bytes out(size + 1), plain(size + 1);
  DecodeResult r =
      BlockDecompressor::decodeBlockChecked(block.data(), block.size(), out.data(), size);
  DecodeResult p = JcReference::decode(block.data(), block.size(), plain.data(), size);
  EXPECT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(p.status, DecodeStatus::ok);
  EXPECT_EQ(r.written, size);
  out.resize(r.written);
  plain.resize(p.written);
  EXPECT_TRUE(out == plain);
  return out;
}

Bytes randomBytes(std::size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Text-like and program-like inputs: words, numbers, zero runs, tables and some noise.
Bytes corpusLike(std::size_t n, std::mt19937& rng) {
  static const char* const words[] = {"the ", "installer ", "writes ", "LibWeave ", "folder ",
                                      "\r\n", "PureBasic ", "0x",      "mov eax, ", "call "};
  Bytes b;
  while (b.size() < n) {
    switch (rng() % 6) {
      case 0:
      case 1: {
        const char* w = words[rng() % 10];
        b.insert(b.end(), w, w + std::strlen(w));
        break;
      }
      case 2: b.insert(b.end(), rng() % 40, 0); break;
      case 3:
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(0x40 + rng() % 4));
        break;
      case 4:
        if (b.size() > 100) {
          std::size_t from = rng() % (b.size() - 50), len = 3 + rng() % 40;
          for (std::size_t i = 0; i < len; ++i) b.push_back(b[from + i]);
        }
        break;
      case 5: b.push_back(static_cast<std::uint8_t>(rng())); break;
    }
  }
  b.resize(n);
  return b;
}

// Noise with short copies, each soon copied again from the same distance: the lazy parse makes
// raw runs of the noise and repeat matches of the second copies.
Bytes noiseWithRepeats(std::size_t n, std::mt19937& rng) {
  Bytes b = randomBytes(2000, rng);
  while (b.size() < n) {
    for (std::uint32_t i = rng() % 300; i > 0; --i) b.push_back(static_cast<std::uint8_t>(rng()));
    // Few distinct distances, so that copies far apart often share one.
    std::size_t distance = 700 + 300 * (rng() % 3);
    for (std::uint32_t copy = 1 + rng() % 2; copy > 0; --copy) {
      for (int i = 0; i < 4; ++i) b.push_back(b[b.size() - distance]);
      b.push_back(static_cast<std::uint8_t>(rng()));
    }
  }
  b.resize(n);
  return b;
}

// Stretches whose copies come from far back alternate with stretches of near copies, so that
// the best distanceBits changes along the block.
Bytes nearAndFarCopies(std::size_t n, std::mt19937& rng) {
  Bytes b = randomBytes(70000, rng);
  for (int stretch = 0; b.size() < n; ++stretch)
    for (std::size_t end = b.size() + 30000; b.size() < end;) {
      const std::size_t distance = stretch % 2 ? 40000 + rng() % 25000 : 200 + rng() % 400;
      for (std::uint32_t i = 6 + rng() % 10; i > 0; --i) b.push_back(b[b.size() - distance]);
      b.push_back(static_cast<std::uint8_t>(rng()));
    }
  b.resize(n);
  return b;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
}  // namespace

TEST(BlockEncoder, RoundTripsAtEveryLevel) {
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < 50000)
    text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size() % 977);
  Bytes pattern;
  for (int i = 0; i < 70000; ++i) pattern.push_back(static_cast<std::uint8_t>("abcabd"[i % 6]));
  const struct {
    const char* name;
    Bytes data;
  } inputs[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"one zero", {0}},
      {"two bytes", {1, 2}},
      {"zeros longer than one copy", Bytes(200000, 0)},
      {"pattern", pattern},
      {"text", Bytes(text.begin(), text.end())},
      {"random", randomBytes(100000, rng)},
      {"random across parse segments", randomBytes(600000, rng)},
      {"corpus-like", corpusLike(300000, rng)},
      {"corpus-like across parse segments", corpusLike(700000, rng)},
      {"high bytes", Bytes(3000, 0xF7)},
      {"noise with repeated copies", noiseWithRepeats(400000, rng)},
      {"more noise with repeated copies", noiseWithRepeats(400000, rng)},
      {"still more noise with repeated copies", noiseWithRepeats(400000, rng)},
      {"near and far copies in turn", nearAndFarCopies(400000, rng)},
  };
  for (EncodeLevel level : {EncodeLevel::fast, EncodeLevel::best})
    for (const auto& in : inputs) {
      SCOPED_TRACE(std::string(in.name) + (level == EncodeLevel::fast ? " fast" : " best"));
      Bytes block = encodeBlock(in.data, level);
      ASSERT_GE(block.size(), 14u);
      EXPECT_EQ(block[0], 0x4A);
      EXPECT_EQ(block[1], 0x43);
      EXPECT_EQ((block.size() - 10) % 4, 0u);
      EXPECT_EQ(le32(block, 2), in.data.size());
      EXPECT_EQ(le32(block, 6), blockChecksum(in.data.data(), in.data.size()));
      EXPECT_TRUE(decodeAll(block) == in.data);
    }
}

TEST(BlockEncoder, EmptyInputIsTheEndCodeOnly) {
  const Bytes expected = {0x4A, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(encodeBlock({}, EncodeLevel::fast), expected);
  EXPECT_EQ(encodeBlock({}, EncodeLevel::best), expected);
  EXPECT_EQ(encodeBlock({}), expected);  // best is the default
}

TEST(BlockEncoder, IncompressibleDataStaysNearItsSize) {
  std::mt19937 rng(99);
  for (std::size_t n : {256u, 1000u, 65536u, 300000u}) {
    Bytes data = randomBytes(n, rng);
    // Raw runs cost 2049 bits per 256 bytes, the last bytes short of a run 9 bits each; header,
    // escape, end code and fill add 20 bytes.
    const std::size_t bound = n + n / 2048 + (n % 256) / 8 + 20;
    EXPECT_LE(encodeBlock(data, EncodeLevel::best).size(), bound) << n;
    // The lazy parse leaves a few stretches whose tokens do not end on a run's end.
    EXPECT_LE(encodeBlock(data, EncodeLevel::fast).size(), bound + n / 1024) << n;
  }
}

TEST(BlockEncoder, CompressesRedundantData) {
  std::mt19937 rng(5);
  Bytes data = corpusLike(200000, rng);
  Bytes best = encodeBlock(data, EncodeLevel::best);
  Bytes fast = encodeBlock(data, EncodeLevel::fast);
  EXPECT_LT(best.size(), data.size() / 2);
  EXPECT_LT(fast.size(), data.size() / 2);
  EXPECT_LE(best.size(), fast.size());
  EXPECT_LT(encodeBlock(Bytes(100000, 0)).size(), 40u);
}

namespace {
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

// The encoder's output is fixed for a given input: saved blocks of both levels (tests/golden/jc,
// made by an earlier encoder) decode to their input, and encoding that input again gives the
// saved block byte for byte. Each input favours other tokens: width-7 literals (text), both
// parse segments and the match thread (program), raw runs and repeat matches (noise), changes
// of distanceBits and distances beyond 65535 (far-and-near), long copies (bitmap).
TEST(BlockEncoder, SameBlocksAsSaved) {
  const struct {
    const char* name;
    EncodeLevel level;
  } cases[] = {
      {"text.fast", EncodeLevel::fast},         {"text.best", EncodeLevel::best},
      {"program.fast", EncodeLevel::fast},      {"program.best", EncodeLevel::best},
      {"noise.fast", EncodeLevel::fast},        {"noise.best", EncodeLevel::best},
      {"far-and-near.fast", EncodeLevel::fast}, {"far-and-near.best", EncodeLevel::best},
      {"bitmap.fast", EncodeLevel::fast},       {"bitmap.best", EncodeLevel::best},
      {"three-bytes.fast", EncodeLevel::fast},  {"three-bytes.best", EncodeLevel::best},
      {"empty.fast", EncodeLevel::fast},        {"empty.best", EncodeLevel::best},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes saved = readFile(std::string(LW_SOURCE_DIR "/tests/golden/jc/") + c.name + ".jc");
    ASSERT_GE(saved.size(), 14u);
    const Bytes input = decodeAll(saved);
    EXPECT_TRUE(encodeBlock(input, c.level) == saved);
  }
}

namespace {
// The two smallest documented blocks: only an end code, and "abcabcab" with its checksum.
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
  EXPECT_EQ(blockUnpackedSize(abcabcab.data(), abcabcab.size()), 8u);
  EXPECT_EQ(blockUnpackedSize(abcabcab.data(), 9), 0u);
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
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "abcabcab");
}

TEST(BlockChecksum, Examples) {
  const struct {
    const char* text;
    std::uint32_t sum;
  } cases[] = {{"", 0},
               {"abc", 0},
               {"abcd", 0xACA5A6A2u},
               {"abcde", 0xD8C2CCC1u},
               // Two whole words and the overlapping last word: the same as hashing the words
               // at 0, 4 and 5.
               {"abcdefghi", 0}};
  for (const auto& c : cases) {
    auto* p = reinterpret_cast<const std::uint8_t*>(c.text);
    std::uint32_t sum = c.sum;
    if (std::strlen(c.text) == 9) {
      std::uint32_t s = 0;
      for (std::size_t at : {0u, 4u, 5u}) {
        std::uint32_t w = p[at] | p[at + 1] << 8 | p[at + 2] << 16 | p[at + 3] << 24;
        s += w;
        s ^= ((w << 1) | (w >> 31)) + 1;
      }
      sum = s;
    }
    EXPECT_EQ(blockChecksum(p, std::strlen(c.text)), sum) << c.text;
  }
  EXPECT_EQ(blockChecksum(nullptr, 8), 0u);
}
