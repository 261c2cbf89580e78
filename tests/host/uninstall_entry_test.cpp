/*
 * Checks the values composeEntry derives for an uninstall entry and the byte total recordedBytes
 * reads out of an install record. Each composing test fills a fresh Entry and compares its texts
 * or its size in KiB. The last test builds a record, seals it and sums it, then tries a damaged
 * copy and empty text.
 */
#include "app/install/uninstall_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/install/install_record.h"

namespace {

TEST(UninstallEntry, ValuesOfAnInstallation) {
  UninstallEntry::Entry e;
  // The folder goes in with its trailing backslash: installLocation drops it, while the paths
  // joined with the file name keep exactly one.
  UninstallEntry::composeEntry(e, "2.5 pages", "Weave & S\xF6hne",
                               "C:\\Program Files\\PB\\LibWeave\\", "Uninstall.exe", 150'000);
  EXPECT_EQ(e.displayName(), "LibWeave 2.5 pages");
  EXPECT_EQ(e.displayVersion(), "2.5 pages");
  EXPECT_EQ(e.publisher(), "Weave & S\xF6hne");
  EXPECT_EQ(e.installLocation(), "C:\\Program Files\\PB\\LibWeave");
  EXPECT_EQ(e.uninstallString(), "\"C:\\Program Files\\PB\\LibWeave\\Uninstall.exe\"");
  EXPECT_EQ(e.quietUninstallString(),
            "\"C:\\Program Files\\PB\\LibWeave\\Uninstall.exe\" /AUTOINSTA");
  EXPECT_EQ(e.displayIcon(), "C:\\Program Files\\PB\\LibWeave\\Uninstall.exe,0");
  EXPECT_EQ(e.estimatedSize, 147u);  // 146.48 KiB, rounded up
}

TEST(UninstallEntry, EmptyVersionAndPublisher) {
  UninstallEntry::Entry e;
  UninstallEntry::composeEntry(e, "", "", "D:\\LW\\", "Remove LibWeave.exe", 0);
  // With an empty version the name also loses the space that would separate the two.
  EXPECT_EQ(e.displayName(), "LibWeave");
  EXPECT_EQ(e.displayVersion(), "");
  EXPECT_TRUE(e.publisher().empty());
  EXPECT_EQ(e.installLocation(), "D:\\LW");
  EXPECT_EQ(e.uninstallString(), "\"D:\\LW\\Remove LibWeave.exe\"");
  EXPECT_EQ(e.estimatedSize, 0u);
}

TEST(UninstallEntry, AZeroInsideAValueCutsNoOtherValue) {
  using namespace std::string_view_literals;
  UninstallEntry::Entry e;
  // The sv literals carry their length, so the zero byte reaches composeEntry; a plain literal
  // would end at it.
  UninstallEntry::composeEntry(e, "1\0b"sv, "P\0Q"sv, "C:\\LW\\", "U.exe", 1);
  EXPECT_EQ(e.displayName(), "LibWeave 1\0b"sv);
  EXPECT_EQ(e.displayVersion(), "1\0b"sv);
  EXPECT_EQ(e.publisher(), "P\0Q"sv);
  EXPECT_EQ(e.installLocation(), "C:\\LW");
  EXPECT_EQ(e.uninstallString(), "\"C:\\LW\\U.exe\"");
  EXPECT_EQ(e.quietUninstallString(), "\"C:\\LW\\U.exe\" /AUTOINSTA");
  EXPECT_EQ(e.displayIcon(), "C:\\LW\\U.exe,0");
}

TEST(UninstallEntry, EstimatedSizeInKibRoundedUp) {
  struct Case {
    std::uint64_t bytes;
    std::uint32_t kib;
  };
  // One byte past 0xFFFFFFFF KiB would round up beyond 32 bits, so the size stays at the maximum.
  // For ~0ull, adding 1023 before dividing would wrap to 1022 and give 0.
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {1023, 1},
                        {1024, 1},
                        {1025, 2},
                        {0xFFFFFFFFull * 1024, 0xFFFFFFFFu},
                        {0xFFFFFFFFull * 1024 + 1, 0xFFFFFFFFu},
                        {~0ull, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    UninstallEntry::Entry e;
    UninstallEntry::composeEntry(e, "1", "", "C:\\LW\\", "U.exe", c.bytes);
    EXPECT_EQ(e.estimatedSize, c.kib);
  }
}

TEST(UninstallEntry, RecordedBytesCountWhatTheRunWrote) {
  using namespace InstallRecord;
  Text record;
  startRecord(record);
  appendText(record, versionLine, "1.0");
  appendText(record, folderLine, "C:\\PB\\LibWeave\\");
  appendFile(record, fileLine, 1000, 0x12345678, "C:\\PB\\LibWeave\\LibWeave.exe");
  appendFile(record, fileLine, 24, 0x1, "C:\\PB\\LibWeave\\Readme.txt");
  // Left over from an older version: no longer this installation's size.
  appendFile(record, leftOverLine, 5000, 0x2, "C:\\PB\\LibWeave\\Old.txt");
  appendFile(record, helperLine, 300, 0x3, "C:\\PB\\Residents\\LibWeave.res");
  appendFile(record, movedHelpLine, 76, 0x4, "C:\\PB\\Help\\LibWeave.chm");
  sealRecord(record);
  // 1000 + 24 + 300 + 76 = 1400; the 5000 bytes left over are not counted.
  EXPECT_EQ(UninstallEntry::recordedBytes(record.view()), 1400u);
  std::string damaged(record.view());
  // Turns 1000 into 2000 after sealing: the altered record gives 0, not 2400.
  damaged[damaged.find("1000")] = '2';
  EXPECT_EQ(UninstallEntry::recordedBytes(damaged), 0u);
  EXPECT_EQ(UninstallEntry::recordedBytes(""), 0u);
}

}  // namespace
