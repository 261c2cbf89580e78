// The block decoder's two forms (pack/block_decoder_forms.h): the careful reader alone, which the
// 32-bit installer runs, and the fast reader with the careful one for the rest, which 64-bit
// builds run. Both are instances of the same token code; each block of one table, valid or not,
// must decode identically with both and with the bit-by-bit reference: the same status, the same
// count written and the same destination, bytes behind the output included.
#include "pack/block_decoder_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pack/jc_format.h"
#include "tests/host/jc_random_stream.h"
#include "tests/host/jc_reference.h"
#include "tests/host/jc_stream.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
using BlockDecompressor::Form;

struct Case {
  std::string name;
  Bytes block;
  std::size_t destinationSize;
};

struct Outcome {
  DecodeResult result;
  Bytes destination;  // all of it, filled with a pattern before the decode
};

// A destination of exactly `size` bytes (never null, so that AddressSanitizer sees a write past
// it), filled with a pattern that no decode writes by chance.
template <class Decode>
Outcome run(const Case& c, Decode decode) {
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[c.destinationSize]);
  for (std::size_t i = 0; i < c.destinationSize; ++i)
    out[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
  const DecodeResult r = decode(c.block.data(), c.block.size(), out.get(), c.destinationSize);
  return {r, Bytes(out.get(), out.get() + c.destinationSize)};
}

// The faults of a malformed block, each in a short block and in the middle of a long one (where
// the fast reader meets it first), and numbers past 32 bits.
void addFaults(std::vector<Case>& cases) {
  const Bytes noise = randomBytes(256, 3);
  const std::uint64_t two32 = 1ull << 32;
  const struct {
    const char* name;
    std::function<void(JcStream&)> token;
  } faults[] = {
      {"short match too far back", [](JcStream& s) { s.shortMatch(127, 3); }},
      {"long match too far back", [](JcStream& s) { s.longMatch(100000, 8, 4); }},
      {"long match distance 0", [](JcStream& s) { s.longMatchRaw(3, 0, 8, 2); }},
      {"distance 2^32 + 1", [&](JcStream& s) { s.longMatch(two32 + 1, 8, 2); }},
      {"the largest distance",
       [](JcStream& s) { s.distanceBits(2, 31).longMatchRaw(0xFFFFFFFF, 0x7FFFFFFF, 31, 2); }},
      {"long match past unpackedSize", [](JcStream& s) { s.longMatch(90, 8, 100000); }},
      {"length 2^32 with its bonus", [](JcStream& s) { s.longMatch(1, 8, 0xFFFFFFFC); }},
      {"repeat match of the largest length", [](JcStream& s) { s.repeatMatch(0xFFFFFFFF); }},
      {"gamma of 33 bits", [](JcStream& s) { s.put(0b01, 2).gamma(1ull << 32); }},
      {"length gamma of 33 bits",
       [](JcStream& s) { s.put(0b01, 2).gamma(4).put(0, 8).gamma(1ull << 32); }},
      {"distanceBits 0", [](JcStream& s) { s.distanceBits(1, 0); }},
      {"distanceBits 32", [](JcStream& s) { s.distanceBits(3, 32); }},
      {"raw runs", [&](JcStream& s) { s.rawRuns(noise); }},
      {"end code", [](JcStream& s) { s.end(); }},
      {"one-byte copy too far back", [](JcStream& s) { s.oneByteCopy(14); }},
  };
  for (const auto& f : faults)
    for (int before : {3, 200})
      for (std::size_t slack : {0, 40, 400}) {
        JcStream s;
        s.width8();
        for (int i = 0; i < before; ++i) s.literal(static_cast<std::uint32_t>(i * 5 + 1) & 0xFF, 8);
        f.token(s);
        for (int i = 0; i < 200; ++i) s.literal(static_cast<std::uint32_t>(i) & 0xFF, 8);
        s.end();
        const std::uint32_t unpacked = static_cast<std::uint32_t>(before + 200 + slack);
        cases.push_back({std::string(f.name) + " after " + std::to_string(before) + ", slack " +
                             std::to_string(slack),
                         s.block(unpacked), unpacked});
      }
  // A literal before any width code, in a short block and a long one.
  for (int n : {1, 300}) {
    JcStream s;
    for (int i = 0; i < n; ++i) s.zeroByte();
    s.literal(1, 8).end();
    cases.push_back({"literal before the width code after " + std::to_string(n), s.block(n + 1),
                     static_cast<std::size_t>(n + 1)});
  }
}

// Valid random blocks, with and without a checksum, and damaged copies of them: cut short, bits
// flipped, words replaced, destinations smaller than unpackedSize.
void addRandomBlocks(std::vector<Case>& cases) {
  std::mt19937 rng(20270103);
  for (int round = 0; round < 120; ++round) {
    Bytes expected;
    JcStream s = randomStream(rng, expected, 20 + static_cast<int>(rng() % 600));
    s.end();
    const std::uint32_t size = static_cast<std::uint32_t>(expected.size());
    const std::uint32_t sum = round % 2 ? blockChecksum(expected.data(), size) : 0;
    const Bytes block = s.block(size, sum);
    const std::string name = "random " + std::to_string(round);
    cases.push_back({name, block, size});
    cases.push_back({name + ", destination larger", block, size + 100});
    for (int damage = 0; damage < 6; ++damage) {
      Bytes bad = block;
      std::size_t destination = size;
      const std::size_t stream = bad.size() - 10;
      switch (damage) {
        case 0: bad.resize(10 + rng() % stream); break;
        case 1: bad.resize(bad.size() - 1 - rng() % 4); break;
        case 2: bad[10 + rng() % stream] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 3:
          for (int i = 0; i < 4; ++i) bad[10 + rng() % stream] = static_cast<std::uint8_t>(rng());
          break;
        case 4: destination = rng() % (size + 1); break;
        case 5: destination = size > 40 ? size - 1 - rng() % 40 : 0; break;
      }
      cases.push_back({name + " damage " + std::to_string(damage), bad, destination});
    }
  }
}

// The block_decode fuzzer's saved inputs, read as the fuzzer reads them: the first 4 bytes choose
// the destination size, the rest is the block.
void addFuzzInputs(std::vector<Case>& cases) {
  const std::filesystem::path folder =
      std::filesystem::path(LW_SOURCE_DIR) / "fuzz/corpus/block_decode";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 4) continue;
    std::uint32_t choice;
    std::memcpy(&choice, bytes.data(), 4);
    cases.push_back({"fuzz input " + entry.path().filename().string(),
                     Bytes(bytes.begin() + 4, bytes.end()), choice % (1u << 20)});
  }
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  addFaults(cases);
  addRandomBlocks(cases);
  const std::size_t before = cases.size();
  addFuzzInputs(cases);
  EXPECT_GT(cases.size(), before + 100) << "the fuzzer's saved inputs";
  return cases;
}
}  // namespace

TEST(BlockDecoderForms, EveryFormDecodesEveryBlockAsTheReference) {
  const std::vector<Case> cases = allCases();
  for (const Case& c : cases) {
    const Outcome reference = run(c, JcReference::decode);
    for (Form form : {Form::careful, Form::fast}) {
      const Outcome o =
          run(c, [form](const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t m) {
            return BlockDecompressor::decodeBlockAs(form, s, n, d, m);
          });
      const char* formName = form == Form::fast ? "fast" : "careful";
      ASSERT_EQ(o.result.status, reference.result.status) << c.name << ", " << formName;
      ASSERT_EQ(o.result.written, reference.result.written) << c.name << ", " << formName;
      ASSERT_TRUE(o.destination == reference.destination) << c.name << ", " << formName;
    }
    // decodeBlockChecked is the platform's form.
    const Outcome platform = run(c, BlockDecompressor::decodeBlockChecked);
    ASSERT_EQ(platform.result.status, reference.result.status) << c.name;
    ASSERT_TRUE(platform.destination == reference.destination) << c.name;
  }
}
