// The installer starts and ends cleanly on every Windows family Wine plays, Windows 95 included.
#include <gtest/gtest.h>

#include "tests/win/wintest.h"

TEST(InstallerStart, StartsAndEndsOnEveryFamily) {
  for (const char* family : {"win95", "win98", "winme", "nt40", "win2k", "winxp", "default"}) {
    SCOPED_TRACE(family);
    wintest::Process p =
        wintest::start(wintest::besideMe(std::string("LibWeaveSetup-") + family + ".exe"), "/UNKNOWN");
    ASSERT_NE(p.handle, nullptr);
    EXPECT_EQ(wintest::waitExit(p), 0u);
  }
}
