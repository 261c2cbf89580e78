/*
 * Checks the CRC-32 and the seal that stands in front of a payload. crc32Update is held to known
 * values, to split input and to a bit-by-bit calculation, and crcOf then gives the reference for
 * the CRC stored in a seal. sealedPayloadSize must answer a seal from writePayloadSeal with the
 * payload's length, and a damaged one with -1.
 */
#include "pack/payload_seal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
std::uint32_t crcOf(const std::string& s) {
  return crc32Update(0, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}
}  // namespace

// Check values of the common CRC-32 (the same as zlib's crc32).
TEST(PayloadSeal, Crc32KnownValues) {
  EXPECT_EQ(crcOf(""), 0x00000000u);
  EXPECT_EQ(crcOf("a"), 0xE8B7BE43u);
  EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
  EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

// A returned CRC is the start value for the next span. The cuts run from 0 to the full length, so
// either span can be empty.
TEST(PayloadSeal, Crc32ContinuesOverSpans) {
  const std::string s = "The quick brown fox jumps over the lazy dog";
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  for (std::size_t cut = 0; cut <= s.size(); ++cut)
    EXPECT_EQ(crc32Update(crc32Update(0, p, cut), p + cut, s.size() - cut), crcOf(s)) << cut;
}

// The four-bytes-at-a-time tables against the plain bit-by-bit definition, over every byte value
// at every alignment.
TEST(PayloadSeal, Crc32MatchesTheBitwiseDefinition) {
  std::vector<std::uint8_t> bytes;
  // 7 is odd, so b * 7 + round takes all 256 byte values once per round.
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b * 7 + round));
  for (std::size_t start = 0; start < 4; ++start) {
    // Starting from all ones and comparing with ~c are inversions that crc32Update does itself, so
    // its callers start from 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = start; i < bytes.size(); ++i) {
      c ^= bytes[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    EXPECT_EQ(crc32Update(0, bytes.data() + start, bytes.size() - start), ~c) << start;
  }
}

TEST(PayloadSeal, WrittenSealReadsBack) {
  std::vector<std::uint8_t> file(PayloadSeal::size);
  const std::string payload = std::string(
                                  "1.0\0"
                                  "0\0"
                                  "0\0",
                                  6) +
                              "pack";
  writePayloadSeal(file.data(), reinterpret_cast<const std::uint8_t*>(payload.data()),
                   static_cast<std::uint32_t>(payload.size()));
  file.insert(file.end(), payload.begin(), payload.end());
  EXPECT_EQ(std::memcmp(file.data(), "LWSEAL01", 8), 0);
  EXPECT_EQ(sealedPayloadSize(file.data(), file.size()), static_cast<std::int64_t>(payload.size()));
  EXPECT_EQ(payloadSealCrc(file.data()), crcOf(payload));
}

TEST(PayloadSeal, DamagedSealsAreRefused) {
  std::vector<std::uint8_t> good(PayloadSeal::size + 4, 0);
  writePayloadSeal(good.data(), good.data() + PayloadSeal::size, 4);
  struct Case {
    const char* name;
    std::size_t at;         // byte changed
    std::uint8_t value;     // its new value
    std::size_t available;  // bytes from the seal on
  };
  // The length starts at offset 8 with its low byte, 4 here: 5 claims one byte more than follows
  // the seal, and 0x80 at offset 11 sets the top bit. Writing 'L' at 0 changes nothing, so in
  // those rows only the shorter span causes the refusal.
  const Case cases[] = {
      {"magic changed", 3, 'x', good.size()},
      {"length past the end", 8, 5, good.size()},
      {"length far past the end", 11, 0x80, good.size()},
      {"span shorter than the seal", 0, 'L', PayloadSeal::size - 1},
      {"payload cut", 0, 'L', good.size() - 1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> seal = good;
    seal[c.at] = c.value;
    EXPECT_EQ(sealedPayloadSize(seal.data(), c.available), -1) << c.name;
  }
  EXPECT_EQ(sealedPayloadSize(good.data(), good.size()), 4);
}
