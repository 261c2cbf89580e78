// The installer starts, opens its window and ends cleanly on every Windows family Wine plays,
// Windows 95 included.
#include <gtest/gtest.h>

#include <string>

#include "tests/win/uidriver_lib.h"
#include "tests/win/wintest.h"

namespace {
// The installer's window: the visible top-level window of process pid titled
// "LibWeave Installer v" and the version.
HWND installerWindow(DWORD pid, DWORD ms) {
  struct Search {
    DWORD pid;
    HWND found;
    static BOOL CALLBACK each(HWND w, LPARAM param) {
      Search* s = reinterpret_cast<Search*>(param);
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner != s->pid || !IsWindowVisible(w)) return TRUE;
      if (uidriver::textOf(w).rfind("LibWeave Installer v", 0) != 0) return TRUE;
      s->found = w;
      return FALSE;
    }
  };
  DWORD begin = GetTickCount();
  do {
    Search s{pid, nullptr};
    EnumWindows(Search::each, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(50);
  } while (GetTickCount() - begin < ms);
  return nullptr;
}
}  // namespace

TEST(InstallerStart, StartsAndEndsOnEveryFamily) {
  for (const char* family : {"win95", "win98", "winme", "nt40", "win2k", "winxp", "default"}) {
    SCOPED_TRACE(family);
    wintest::Process p = wintest::start(
        wintest::besideMe(std::string("LibWeaveSetup-") + family + ".exe"), "/UNKNOWN");
    ASSERT_NE(p.handle, nullptr);
    // Without "/AUTOINSTA" the folder page opens; its close box ends the program.
    HWND window = installerWindow(p.id, 30000);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(uidriver::closeBoxUntilGone(window));
    EXPECT_EQ(wintest::waitExit(p), 0u);
  }
}
