// The installer's family and version-class tests against the real API, on every Windows that
// Wine plays: the same probe runs under one name per family (see cmake/WineTests.cmake).
#include <gtest/gtest.h>

#include "tests/win/wintest.h"

namespace {
struct Family {
  const char* name;
  int nt;
  int versionClass;
};

constexpr Family families[] = {
    {"win95", 0, 10}, {"win98", 0, 30}, {"winme", 0, 40},    {"nt40", 1, 20},
    {"win2k", 1, 50}, {"winxp", 1, 60}, {"default", 1, 100},
};
}  // namespace

TEST(OsVersion, EachFamilyGivesItsClass) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    wintest::Process p =
        wintest::start(wintest::besideMe(std::string("osprobe-") + f.name + ".exe"), "");
    ASSERT_NE(p.handle, nullptr);
    DWORD code = wintest::waitExit(p);
    EXPECT_EQ(static_cast<int>(code) % 2, f.nt);
    EXPECT_EQ(static_cast<int>(code) / 2, f.versionClass);
  }
}
