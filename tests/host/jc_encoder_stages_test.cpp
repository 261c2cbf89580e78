#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "pack/encode/jc_best_parse.h"
#include "pack/encode/jc_bit_writer.h"
#include "pack/encode/jc_widths.h"

namespace {

using namespace JcEncoder;

// What a choice of widths costs: each distance's bits at its width and a change wherever the
// width differs from the one before (every block starts at 8).
std::uint64_t widthsCost(const std::vector<std::uint32_t>& distances,
                         const std::vector<std::uint8_t>& widths) {
  std::uint64_t total = 0;
  std::uint32_t before = 8;
  for (std::size_t i = 0; i < distances.size(); ++i) {
    if (widths[i] != before) total += distanceWidthChangeBits(widths[i]);
    total += longDistanceBits(distances[i], widths[i]);
    before = widths[i];
  }
  return total;
}

// The least that any choice of widths 1 to 22 costs, by a programme over every pair of widths.
std::uint64_t leastCost(const std::vector<std::uint32_t>& distances) {
  constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max() / 2;
  std::vector<std::uint64_t> cost(23, none), next(23);
  cost[8] = 0;
  for (std::uint32_t d : distances) {
    for (std::uint32_t w = 1; w <= 22; ++w) {
      std::uint64_t best = none;
      for (std::uint32_t p = 1; p <= 22; ++p)
        best = std::min(best, cost[p] + (p == w ? 0 : distanceWidthChangeBits(w)));
      next[w] = best + longDistanceBits(d, w);
    }
    cost = next;
  }
  return distances.empty() ? 0 : *std::min_element(cost.begin() + 1, cost.end());
}

TEST(DistanceWidths, CostTheLeastThatAnyChoiceCosts) {
  std::mt19937 rng(18);
  std::vector<std::vector<std::uint32_t>> cases = {{}, {1}, {1u << 31}, {0xFFFFFFFFu}};
  // Runs of one distance each: the width chosen for a run is the one that prices it best, so a
  // distance priced wrong at any width shows. Around the powers of two, where (d >> w) + 3
  // reaches the next one, and around 2^24, above which single precision is no longer exact.
  std::vector<std::uint32_t> edges;
  for (std::uint32_t k = 2; k < 32; ++k)
    for (std::uint32_t delta : {1u, 2u, 3u, 4u, 5u})
      edges.push_back((1u << k) - delta), edges.push_back((1u << k) + delta - 1);
  // Where (d >> w) + 3 reaches 2^m: d = (2^m - 3) << w and the distance below it.
  for (std::uint32_t w = 1; w <= 22; ++w)
    for (std::uint32_t m = 2; m + w <= 32; ++m) {
      const std::uint64_t e = ((std::uint64_t{1} << m) - 3) << w;
      if (e <= 0xFFFFFFFFu) edges.push_back(static_cast<std::uint32_t>(e));
      edges.push_back(static_cast<std::uint32_t>(e - 1));
    }
  std::vector<std::uint32_t> runs;
  for (std::uint32_t e : edges) runs.insert(runs.end(), 40, std::max(e, 1u));
  cases.push_back(runs);
  // Mixed distances, near and far, as a parse makes them.
  for (int c = 0; c < 20; ++c) {
    std::vector<std::uint32_t> d(1 + rng() % 3000);
    const unsigned top = 8 + rng() % 24;
    for (auto& x : d)
      x = 1 + static_cast<std::uint32_t>(rng() >> (32 - top)) % ((1u << (top - 1)) | 1);
    cases.push_back(d);
  }
  for (const auto& distances : cases) {
    const std::vector<std::uint8_t> widths = chooseDistanceWidths(distances);
    ASSERT_EQ(widths.size(), distances.size());
    for (std::uint8_t w : widths) {
      EXPECT_GE(w, 1);
      EXPECT_LE(w, 22);
    }
    EXPECT_EQ(widthsCost(distances, widths), leastCost(distances)) << distances.size();
  }
}

// Reads back what a BitWriter wrote: 32-bit little-endian words, bit 31 first.
struct BitsBack {
  const std::vector<std::uint8_t>& bytes;
  std::size_t bit = 0;
  std::uint32_t take() {
    const std::size_t word = bit / 32 * 4;
    const std::uint32_t w = bytes[word] | bytes[word + 1] << 8 | bytes[word + 2] << 16 |
                            static_cast<std::uint32_t>(bytes[word + 3]) << 24;
    return w >> (31 - bit++ % 32) & 1;
  }
  std::uint64_t gamma() {
    std::uint64_t v = 1;
    do v = v << 1 | take();
    while (take());
    return v;
  }
};

TEST(BitWriter, GammaNumbersReadBack) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = 2; v < 600; ++v) values.push_back(v);
  for (std::uint32_t k = 8; k < 32; ++k)
    for (std::uint32_t v :
         {(1u << k) - 1, 1u << k, (1u << k) + 1, (1u << k) | 0x5555u >> (16 - k / 2)})
      values.push_back(v);
  values.push_back(0xFFFFFFFFu);
  std::vector<std::uint8_t> out;
  BitWriter bits(out);
  for (std::uint32_t v : values) {
    bits.room(16);
    bits.put(1, 1);  // fields of odd width between them
    bits.gamma(v);
  }
  bits.room(8);
  bits.finish();
  ASSERT_EQ(out.size() % 4, 0u);
  BitsBack back{out};
  for (std::uint32_t v : values) {
    ASSERT_EQ(back.take(), 1u);
    ASSERT_EQ(back.gamma(), v);
  }
  EXPECT_LE(out.size() * 8 - back.bit, 31u);  // the last word holds only zero bits after them
}

// The best parse writes literals where a one-byte copy would save a bit: the fixture's odd
// bytes repeat the byte five before them (a one-byte copy of 7 bits against an 8-bit literal,
// all bytes in one 128-value window), with no longer copy there; its zero bytes still get their
// 7-bit code.
TEST(BestParse, LiteralsInsteadOfOneByteCopies) {
  std::mt19937 rng(18);
  std::vector<std::uint8_t> data(6000);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = i >= 5 && i % 2 ? data[i - 5] : static_cast<std::uint8_t>(rng() % 127 + 1);
  std::fill(data.begin() + 3000, data.begin() + 3003, 0);
  std::vector<std::uint8_t> widths(data.size(), 8), literalPrices(data.size(), 9);
  const std::vector<Token> tokens = parseBest(data, widths.data(), literalPrices.data());
  std::size_t covered = 0, literals = 0, zeroBytes = 0;
  for (const Token& t : tokens) {
    EXPECT_NE(t.kind, Kind::oneByteCopy) << "at " << covered;
    literals += t.kind == Kind::literal;
    zeroBytes += t.kind == Kind::zeroByte;
    covered += t.length;
  }
  EXPECT_EQ(covered, data.size());
  EXPECT_GT(literals, data.size() * 9 / 10);
  EXPECT_GE(zeroBytes, 1u);
}

}  // namespace
