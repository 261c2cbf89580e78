#include <gtest/gtest.h>

#include "app/program/os_version.h"

TEST(OsVersion, FamilyFromPackedVersion) {
  struct Case {
    std::uint32_t packed;
    bool nt;
  };
  const Case cases[] = {
      {0xC0000004u, false},  // Windows 95 as Wine reports it
      {0xC0000A04u, false},  // Windows 98
      {0x0000FFFFu, false},  // only the low bytes set
      {0xFF00FFFFu, false},  // bits 16..23 clear, whatever else
      {0x05650004u, true},   // NT 4.0 build 1381
      {0x00010000u, true},   // one bit of the byte is enough
      {0x00800000u, true},   // the byte's top bit as well
      {0x1DB10106u, true},   // Windows 7 build 7601
  };
  for (const Case& c : cases) EXPECT_EQ(isNtFamilyOf(c.packed), c.nt) << std::hex << c.packed;
}

TEST(OsVersion, ClassTable) {
  struct Case {
    bool queried;
    std::uint32_t platform, major, minor;
    int expected;
  };
  const Case cases[] = {
      {true, 1, 4, 0, 10},   {true, 1, 4, 10, 30},  {true, 1, 4, 90, 40},
      {true, 1, 7, 0, 10},  // the major version of the 95 family is not looked at
      {true, 1, 4, 3, 100},  {true, 2, 3, 51, 5},   {true, 2, 4, 0, 20},
      {true, 2, 4, 9, 20},   {true, 2, 5, 0, 50},   {true, 2, 5, 1, 60},
      {true, 2, 5, 2, 100},  {true, 2, 6, 1, 100},  {true, 2, 10, 0, 100},
      {true, 0, 3, 10, 100},  // Win32s
      {true, 3, 5, 0, 100},  {false, 2, 5, 1, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(versionClassOf(c.queried, c.platform, c.major, c.minor), c.expected)
        << c.platform << " " << c.major << "." << c.minor;
}
