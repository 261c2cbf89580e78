#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pack/decimal.h"
#include "pack/encode/payload_writer.h"
#include "pack/payload.h"

namespace {
struct Read {
  std::string version;
  std::string pack;
};

Read readBlock(const std::string& block) {
  auto* start = reinterpret_cast<const std::uint8_t*>(block.data());
  InstallPayload p = readInstallPayload(start, start + block.size());
  return {std::string(p.versionText),
          std::string(reinterpret_cast<const char*>(p.packBytes), p.packLength)};
}
}  // namespace

TEST(Payload, HeaderWalk) {
  using namespace std::string_literals;
  // Counts are read leniently: "2x" is 2, so "a" and "b" are skipped, "1" is passed as the file
  // count and "P" is left. An empty or negative count skips no location, so "9" is the file count
  // there.
  struct Case {
    const char* name;
    std::string block;
    Read expected;
  };
  // One row per layout, its fields as adjacent literals: kept as written.
  // clang-format off
  const Case cases[] = {
      {"shipped layout", "1.0 PR 1.0\0"s "3\0"s "http://a\0http://b\0http://c\0"s "16\0"s "PACK", {"1.0 PR 1.0", "PACK"}},
      {"no locations", "v\0"s "0\0"s "2\0"s "PACK", {"v", "PACK"}},
      {"leading zero", "v\0"s "03\0"s "a\0b\0c\0"s "1\0"s "P", {"v", "P"}},
      {"leading blank", "v\0"s " 3\0"s "a\0b\0c\0"s "1\0"s "P", {"v", "P"}},
      {"digits then other bytes", "v\0"s "2x\0"s "a\0b\0"s "1\0"s "P", {"v", "P"}},
      {"empty count", "v\0"s "\0"s "9\0"s "P", {"v", "P"}},
      {"negative count", "v\0"s "-4\0"s "9\0"s "P", {"v", "P"}},
      {"empty version", "\0"s "1\0"s "u\0"s "1\0"s "P", {"", "P"}},
      {"empty pack", "v\0"s "1\0"s "u\0"s "0\0"s, {"v", ""}},
      // The file count is not used: a wrong one changes nothing.
      {"file count ignored", "v\0"s "0\0"s "999\0"s "PK\0\0", {"v", "PK\0\0"s}},
      // Never leaves the block: a count larger than the texts present ends at packEnd.
      {"count past the end", "v\0"s "9\0"s "a\0"s, {"v", ""}},
      {"no zero at all", "version", {"version", ""}},
      {"empty block", "", {"", ""}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read got = readBlock(c.block);
    EXPECT_EQ(got.version, c.expected.version);
    EXPECT_EQ(got.pack, c.expected.pack);
  }
}

TEST(Payload, LayoutRoundTripsAndLengthIsComputed) {
  std::string packText("\x05\0\0\0\x05\0\0\0hello", 13);
  std::vector<std::uint8_t> pack(packText.begin(), packText.end());
  for (std::size_t locations = 0; locations < 4; ++locations) {
    PayloadLayout h;
    h.versionText = "1.0 PR 1.0";
    for (std::size_t i = 0; i < locations; ++i)
      h.downloadLocations.push_back("https://m" + std::to_string(i) + "/LibWeave.pack");
    h.fileCount = 16;
    std::vector<std::uint8_t> block = layoutInstallPayload(h, pack);
    InstallPayload p = readInstallPayload(block.data(), block.data() + block.size());
    EXPECT_EQ(p.versionText, "1.0 PR 1.0");
    // This has to stop the test on a mismatch, because the memcmp below reads pack.size() bytes.
    ASSERT_EQ(p.packLength, pack.size());
    EXPECT_EQ(0, std::memcmp(p.packBytes, pack.data(), pack.size()));
  }
}

TEST(Payload, LayoutBytesExactly) {
  // The text "2" comes from the number of locations. The 14 bytes are 4 + 2 + 6 + 2, with no pack
  // length among them.
  PayloadLayout h{"1.0", {"u1", "u2"}, 3};
  std::vector<std::uint8_t> block = layoutInstallPayload(h, {});
  std::string expected(
      "1.0\0"
      "2\0"
      "u1\0u2\0"
      "3\0",
      14);
  EXPECT_EQ(std::string(block.begin(), block.end()), expected);
}

// A zero inside a text would end it early and shift the later fields: "1\0x" would read back as
// version "1" with "x" as the count. An empty vector can only mean refusal, since a valid layout
// holds at least its terminators.
TEST(Payload, LayoutRefusesZeroBytesInTexts) {
  PayloadLayout h{std::string("1\0x", 3), {}, 0};
  EXPECT_TRUE(layoutInstallPayload(h, {}).empty());
  PayloadLayout h2{"1", {std::string("a\0b", 3)}, 0};
  EXPECT_TRUE(layoutInstallPayload(h2, {}).empty());
}

TEST(Decimal, ReadsLikeTheInstaller) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Only blanks are skipped, then at most one sign, so "\t3" and "+-3" give 0. Large values keep
  // their low 32 bits: 4294967297 is 2^32 + 1 and gives 1.
  const Case cases[] = {{"", 0},
                        {"0", 0},
                        {"16", 16},
                        {"007", 7},
                        {"  42", 42},
                        {"+5", 5},
                        {"-12", -12},
                        {"3x4", 3},
                        {"x3", 0},
                        {"\t3", 0},
                        {"- 3", 0},
                        {"+-3", 0},
                        {"2147483647", 2147483647},
                        {"4294967297", 1},
                        {"99999999999999999999", 1661992959}};
  for (const Case& c : cases) EXPECT_EQ(readDecimal(c.text), c.value) << '"' << c.text << '"';
}
