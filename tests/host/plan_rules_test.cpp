#include "app/transaction/plan_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PlanRules;

namespace {

TEST(PlanRules, AFileTakesWholeClustersAndOneMoreForItsEntry) {
  struct Case {
    std::uint32_t size, cluster;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {0, 4096, 4096},
      {1, 4096, 8192},
      {4096, 4096, 8192},
      {4097, 4096, 12288},
      {5, 1, 6},
      {511, 512, 1024},
      {0xFFFFFFFFu, 512, (0xFFFFFFFFull / 512 + 2) * 512},
      {100, 0x80000000u, 0x100000000ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, clusters of " + std::to_string(c.cluster));
    EXPECT_EQ(bytesOnVolume(c.size, c.cluster), c.bytes);
  }
}

TEST(PlanRules, FoldersThatReportTheSameBytesAreOneVolume) {
  Volumes v(3);
  Volume* pb = v.of(1000, 5000, 0);
  ASSERT_NE(pb, nullptr);
  pb->needed += 100;
  Volume* other = v.of(1000, 6000, 3);
  ASSERT_NE(other, nullptr);
  Volume* again = v.of(1000, 5000, 7);
  EXPECT_EQ(again, &v.items[0]);
  EXPECT_EQ(again->needed, 100u);
  EXPECT_EQ(again->firstItem, 0u) << "the folder of the first target names the volume";
  EXPECT_EQ(v.count, 2u);
}

TEST(PlanRules, EveryVolumeIsCheckedHoweverManyThereAre) {
  for (std::size_t n : {1u, 8u, 9u, 40u}) {
    SCOPED_TRACE(std::to_string(n) + " volumes, the last one short");
    Volumes v(n);
    for (std::size_t i = 0; i < n; ++i) {
      Volume* at = v.of(1000 + i, 9000, i);
      ASSERT_NE(at, nullptr);
      at->needed = i + 1 == n ? 1000 + i : 10;
    }
    EXPECT_EQ(v.shortOf(0), nullptr) << "exactly the free bytes fit";
    const Volume* full = v.shortOf(1);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->firstItem, n - 1);
  }
  Volumes none(0);
  EXPECT_EQ(none.shortOf(1u << 20), nullptr);
  Volumes one(1);
  EXPECT_NE(one.of(1, 2, 0), nullptr);
  EXPECT_EQ(one.of(3, 4, 1), nullptr) << "no room beyond what was made";
  EXPECT_EQ(one.of(1, 2, 5), &one.items[0]) << "a known one is found without room";
}

TEST(PlanRules, ATargetNamedAgainGivesWayToTheLaterOne) {
  struct Case {
    const char* name;
    std::vector<std::string> targets;
    std::vector<std::size_t> dropped;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back("C:\\LW\\file" + std::to_string(i));
  std::vector<std::string> manyTwice = many;
  manyTwice.push_back("c:\\lw\\FILE299");
  const Case cases[] = {
      {"none", {}, {}},
      {"all different", {"a", "b", "ab"}, {}},
      {"letter case", {"C:\\LW\\A.txt", "B", "c:\\lw\\a.TXT"}, {0}},
      {"three times", {"x", "X", "x"}, {0, 1}},
      {"two pairs", {"a", "B", "A", "b", "c"}, {0, 1}},
      {"bytes above ASCII keep their case", {"\xC4", "\xE4"}, {}},
      {"many", many, {}},
      {"many, the last one again", manyTwice, {299}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextList targets;
    for (const std::string& t : c.targets) ASSERT_TRUE(targets.append(t));
    std::vector<std::size_t> dropped;
    auto drop = [](void* context, std::size_t i) {
      static_cast<std::vector<std::size_t>*>(context)->push_back(i);
    };
    ASSERT_TRUE(repeatedTargets(targets, drop, &dropped));
    EXPECT_EQ(dropped, c.dropped);
  }
}

}  // namespace
