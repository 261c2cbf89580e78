// The files of the documented first installation into C:\PureBasic\LibWeave\, compared byte for
// byte with the expected files of tests/golden/: Tools.prefs created from nothing, LibWeave.prefs
// with its defaults, and APILIST.TXT from the Kernel32 and User32 import descriptions.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/program/installer_state.h"
#include "app/purebasic/api_list.h"
#include "app/purebasic/settings_file.h"
#include "app/purebasic/tools_menu.h"
#include "runtime/file_channels.h"
#include "runtime/preference_file.h"
#include "runtime/program_folder.h"
#include "tests/fixtures/pb_fixture.h"
#include "tests/win/wintest.h"

namespace {
// The source tree as Wine sees it: drive Z: is the host's root.
std::string golden(const std::string& name) {
  std::string path = std::string("Z:") + LW_SOURCE_DIR + "/tests/golden/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return wintest::readFile(path);
}

// The first description file the folder walk delivers (the installer walks in the same order).
std::string firstListed(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE walk = FindFirstFileA((folder + "*.*").c_str(), &entry);
  std::string first;
  if (walk == INVALID_HANDLE_VALUE) return first;
  do {
    std::string name = entry.cFileName;
    if (name != "." && name != "..") {
      first = name;
      break;
    }
  } while (FindNextFileA(walk, &entry));
  FindClose(walk);
  return first;
}
}  // namespace

TEST(GoldenFiles, FirstInstallationIntoCPureBasic) {
  const std::string pb = "C:\\PureBasic\\";
  const std::string lw = pb + "LibWeave\\";
  wintest::Process clean = wintest::start("cmd", "/c rmdir /s /q C:\\PureBasic");
  wintest::waitExit(clean);
  ASSERT_TRUE(CreateDirectoryA(pb.c_str(), nullptr));
  fixture::makePbFolder(pb);
  fixture::writeExampleDescriptions(pb);
  ASSERT_TRUE(CreateDirectoryA(lw.c_str(), nullptr));

  startFileService();
  PreferenceFile::start();
  setProgramFolder(wintest::besideMe(""));
  installer.pbFolder = pb;
  installer.lwFolder = lw;
  installer.versionText = "1.0 PR 1.0";
  registerTool();
  writeSettingsFile();
  buildApiList();

  ASSERT_FALSE(golden("Tools.prefs").empty()) << "expected files not found";
  EXPECT_EQ(wintest::readFile(pb + "Tools.prefs"), golden("Tools.prefs"));
  EXPECT_EQ(wintest::readFile(lw + "LibWeave.prefs"), golden("LibWeave.prefs"));
  std::string first = firstListed(pb + "PureLibraries\\Windows\\");
  EXPECT_EQ(wintest::readFile(lw + "APILIST.TXT"),
            golden(first == "User32" ? "APILIST-User32-first.TXT" : "APILIST.TXT"));
  EXPECT_EQ(GetFileAttributesA((lw + "APILIST.TXT").c_str()) &
                (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));

  // A second installation into the same folder adds no tool entry and rewrites the same files.
  registerTool();
  writeSettingsFile();
  buildApiList();
  EXPECT_EQ(wintest::readFile(pb + "Tools.prefs"), golden("Tools.prefs"));
  EXPECT_EQ(wintest::readFile(lw + "LibWeave.prefs"), golden("LibWeave.prefs"));
  EXPECT_EQ(wintest::readFile(lw + "APILIST.TXT"),
            golden(first == "User32" ? "APILIST-User32-first.TXT" : "APILIST.TXT"));
}
