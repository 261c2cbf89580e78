// The bound on what a JC block of a given length can decode to (pack/block_bound.h), and the
// pack reader refusing a compressed entry that claims more before allocating for it.
#include "pack/block_bound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pack/block_decoder.h"
#include "pack/pack_file.h"
#include "tests/host/jc_stream.h"

namespace {
// The stream that writes the most for its length: one zero byte, then one repeat match of
// distance 1 with the longest gamma length that still leaves room for the end code.
JcStream densest(std::size_t words) {
  JcStream s;
  s.zeroByte();
  const std::size_t room = words * 32 - s.bitCount() - 4 - 12;  // 01 00 before the length
  const std::size_t dataBits = room / 2;
  s.repeatMatch((std::uint64_t{1} << (dataBits + 1)) - 1);
  return s.end();
}
}  // namespace

TEST(BlockBound, ValuesByLength) {
  EXPECT_EQ(blockOutputBound(0), 0u);
  EXPECT_EQ(blockOutputBound(10), 0u);  // a header alone: no room for an end code
  EXPECT_EQ(blockOutputBound(13), 0u);  // a partial word is no part of the stream
  EXPECT_EQ(blockOutputBound(14), 523u);
  EXPECT_EQ(blockOutputBound(17), 523u);
  EXPECT_EQ(blockOutputBound(18), (1u << 25) + 29u);
  EXPECT_EQ(blockOutputBound(22), 0xFFFFFFFFu);
  EXPECT_EQ(blockOutputBound(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(BlockBound, TheDensestStreamsStayWithinIt) {
  for (std::size_t words : {1u, 2u}) {
    SCOPED_TRACE(words);
    JcStream s = densest(words);
    ASSERT_LE(s.bitCount(), words * 32);
    const std::size_t produced = 1 + ((std::size_t{1} << ((words * 32 - 23) / 2 + 1)) - 1);
    std::vector<std::uint8_t> block = s.block(static_cast<std::uint32_t>(produced));
    ASSERT_EQ(block.size(), 10 + 4 * words);
    ASSERT_LE(produced, blockOutputBound(block.size()));
    std::vector<std::uint8_t> out(produced);
    DecodeResult r =
        BlockDecompressor::decodeBlockChecked(block.data(), block.size(), out.data(), out.size());
    EXPECT_EQ(r.status, DecodeStatus::ok);
    EXPECT_EQ(r.written, produced);
  }
}

TEST(BlockBound, NoOneWordStreamWritesMore) {
  // Every one-word stream that decodes cleanly: its end code lies within the word, so its output
  // is that of the same first 20 bits followed by 12 zero bits. All 2^20 of them are decoded with
  // room for far more than one word can write.
  const std::uint32_t bound = blockOutputBound(14);
  std::vector<std::uint8_t> out(1 << 18);
  std::uint32_t most = 0, clean = 0;
  for (std::uint32_t head = 0; head < (1u << 20); ++head) {
    const std::uint32_t word = head << 12;
    std::uint8_t block[14] = {'J', 'C', 0xFF, 0xFF, 0xFF, 0xFF};  // claims 4 GiB, no checksum
    for (int i = 0; i < 4; ++i) block[10 + i] = static_cast<std::uint8_t>(word >> (8 * i));
    DecodeResult r =
        BlockDecompressor::decodeBlockChecked(block, sizeof block, out.data(), out.size());
    if (r.status != DecodeStatus::ok) continue;
    ++clean;
    if (r.written > most) most = r.written;
  }
  EXPECT_GT(clean, 500u);  // 904 streams of one word end cleanly
  EXPECT_EQ(most, 32u) << "a zero byte and a repeat match of 31";
  EXPECT_LE(most, bound);
}

TEST(BlockBound, TheReaderRefusesALargerClaimBeforeAllocating) {
  auto le32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  };
  struct Case {
    std::uint32_t claimed;
    PackStatus status;
  };
  // The 14-byte block that decodes to nothing, claimed as entries of several sizes.
  const Case cases[] = {
      {0x7FFFFFFF, PackStatus::sizeBeyondBlock},
      {524, PackStatus::sizeBeyondBlock},
      {523, PackStatus::badBlock},  // allowed to try; decodes to 0 bytes, not 523
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    std::vector<std::uint8_t> pack;
    le32(pack, c.claimed);
    le32(pack, 14);
    const std::uint8_t block[14] = {'J', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pack.insert(pack.end(), block, block + 14);
    MemorySource memory{pack.data(), pack.size(), 0};
    PackReader reader;
    reader.open(memoryByteSource(memory));
    EXPECT_EQ(reader.readNextEntry(), nullptr);
    EXPECT_EQ(reader.status(), c.status);
    EXPECT_EQ(reader.lastEntrySize(), -1);
  }
}
