// The installation run and its integration steps, driven in-process over payloads and PureBasic
// folders made by the fixtures; every file the run writes is compared byte for byte.
#include "app/installation_run.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/api_list.h"
#include "app/installer_state.h"
#include "app/messages.h"
#include "app/settings_file.h"
#include "app/tools_menu.h"
#include "runtime/file_channels.h"
#include "runtime/preference_file.h"
#include "runtime/program_folder.h"
#include "runtime/window_layer.h"
#include "tests/fixtures/pb_fixture.h"
#include "tests/win/wintest.h"

namespace {
using namespace std::string_literals;
using wintest::readFile;
using wintest::writeFile;

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    restoreTemp();
    startFileService();
    PreferenceFile::start();
    setProgramFolder(wintest::besideMe(""));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = wintest::freshFolder(std::string("run-") + info->name());
    temp = root + "temp\\";
    CreateDirectoryA(temp.c_str(), nullptr);
    SetEnvironmentVariableA("TMP", temp.c_str());
    SetEnvironmentVariableA("TEMP", temp.c_str());
    pb = root + "PureBasic\\";
    CreateDirectoryA(pb.c_str(), nullptr);
    fixture::makePbFolder(pb);
    lw = pb + "LibWeave\\";
    reset(pb, lw);
  }

  // freshFolder works in the process's temporary folder, which the tests move.
  static void restoreTemp() {
    static const std::string tmp = variable("TMP"), tempVar = variable("TEMP");
    SetEnvironmentVariableA("TMP", tmp.empty() ? nullptr : tmp.c_str());
    SetEnvironmentVariableA("TEMP", tempVar.empty() ? nullptr : tempVar.c_str());
  }

  static std::string variable(const char* name) {
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n && n < sizeof value ? std::string(value, n) : std::string();
  }

  static void reset(const std::string& pbFolder, const std::string& lwFolder) {
    installer.pbFolder = pbFolder;
    installer.lwFolder = lwFolder;
    installer.autoInstall = 1;
    installer.viewReadme = 0;
    installer.launchManager = 0;
    installer.helpLanguages.clear();
    installer.helpLanguageIndex = 0;
    installer.versionText.clear();
    installer.tempFolder.clear();
    installer.packPath.clear();
    installer.mainProgramWritten = 0;
  }

  const char* run(const std::string& pack, const std::string& version = "2.0 test") {
    std::string block = fixture::payload(version, pack);
    auto* start = reinterpret_cast<const std::uint8_t*>(block.data());
    return InstallationRun::perform(start, start + block.size());
  }

  std::vector<std::string> languages() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < installer.helpLanguages.size(); ++i)
      out.emplace_back(installer.helpLanguages[i].view());
    return out;
  }

  std::string root, temp, pb, lw;
};

std::string message(const char* m) {
  return m ? m : "(success)";
}

const std::string mainBytes = "MZ\x90\0main program\0\xff"s;

}  // namespace

TEST_F(Run, WritesTheTreeInPackOrderAndIntegrates) {
  fixture::writeExampleDescriptions(pb);
  // An earlier installation: its files are replaced, the old manager file goes.
  CreateDirectoryA(lw.c_str(), nullptr);
  writeFile(lw + "Readme.txt", "an older and much longer readme text");
  writeFile(lw + "LibWeave Manager.exe", "old manager");
  writeFile(pb + "Residents\\LibWeave.res", "old resident");
  installer.helpLanguages.append("Given.chm");

  std::string binary = "DIR\0binary\r\n\x1a\0\xfe"s;
  std::string pack = fixture::folderRecord("Docs\\") + fixture::folderRecord("Docs\\Sub\\") +
                     fixture::folderRecord("Help\\") + fixture::folderRecord("Helper Libraries\\") +
                     fixture::folderRecord("Helper Libraries\\Nested\\") +
                     fixture::fileRecord("LibWeave.exe", mainBytes) +
                     fixture::fileRecord("Docs\\Sub\\deep.txt", "deep\r\n") +
                     fixture::fileRecord("Help\\LibWeave Deutsch.chm", "Deutsch") +
                     fixture::fileRecord("LibWeave English.chm", "English") +
                     fixture::fileRecord("Manual.CHM", "upper case help") +
                     fixture::fileRecord("Empty.txt", "") +
                     fixture::fileRecord("Data.bin", binary) +
                     fixture::fileRecord("Helper Libraries\\LibWeave.res", "resident") +
                     fixture::fileRecord("Helper Libraries\\Other.RES", "upper RES") +
                     fixture::fileRecord("Helper Libraries\\LibWeaveLib", "user library") +
                     fixture::fileRecord("Readme.txt", "new readme");

  ASSERT_EQ(message(run(pack)), "(success)");

  struct Written {
    std::string path;
    std::string bytes;
  };
  const Written files[] = {
      {lw + "LibWeave.exe", mainBytes},
      {lw + "Docs\\Sub\\deep.txt", "deep\r\n"},
      {lw + "Help\\LibWeave Deutsch.chm", "Deutsch"},
      {lw + "LibWeave English.chm", "English"},
      {lw + "Manual.CHM", "upper case help"},
      {lw + "Empty.txt", ""},
      {lw + "Data.bin", binary},
      {lw + "Readme.txt", "new readme"},
      {lw + "Helper Libraries\\LibWeave.res", "resident"},
      {pb + "Residents\\LibWeave.res", "resident"},
      {pb + "PureLibraries\\UserLibraries\\Other.RES", "upper RES"},
      {pb + "PureLibraries\\UserLibraries\\LibWeaveLib", "user library"},
      {pb + "Tools.prefs", fixture::toolsHead() + "ToolCount = 1\r\n" + fixture::toolEntry(0, lw)},
      {lw + "LibWeave.prefs",
       fixture::settings(pb, lw, lw + "Library sources\\", "", "0", "2.0 test")},
  };
  for (const Written& f : files) {
    SCOPED_TRACE(f.path);
    EXPECT_TRUE(fixture::exists(f.path));
    EXPECT_EQ(readFile(f.path), f.bytes);
  }
  EXPECT_FALSE(fixture::exists(lw + "LibWeave Manager.exe"));
  EXPECT_FALSE(fixture::exists(pb + "Residents\\Other.RES"));
  EXPECT_FALSE(fixture::exists(pb + "PureLibraries\\UserLibraries\\LibWeave.res"));
  // A subfolder of the helper folder is handled like a file, and its copy fails quietly.
  EXPECT_FALSE(fixture::exists(pb + "PureLibraries\\UserLibraries\\Nested"));
  EXPECT_EQ(languages(), (std::vector<std::string>{"Given.chm", "Help\\LibWeave Deutsch.chm",
                                                   "LibWeave English.chm"}));
  EXPECT_EQ(installer.mainProgramWritten, 1);
  EXPECT_EQ(installer.versionText.view(), "2.0 test");
  EXPECT_EQ(installer.tempFolder.view(), temp);
  EXPECT_EQ(installer.packPath.view(), temp + "LibWeave.pack");
  EXPECT_FALSE(fixture::exists(temp + "LibWeave.pack"));
  EXPECT_TRUE(fixture::exists(lw + "APILIST.TXT"));
  EXPECT_FALSE(fixture::exists(lw + "APILIST1.TXT"));
  EXPECT_FALSE(fixture::exists(lw + "APILIST2.TXT"));
}

TEST_F(Run, SecondRunAppendsTheHelpFilesAgain) {
  std::string pack = fixture::fileRecord("LibWeave.exe", mainBytes) +
                     fixture::fileRecord("LibWeave English.chm", "English");
  ASSERT_EQ(message(run(pack)), "(success)");
  ASSERT_EQ(message(run(pack)), "(success)");
  EXPECT_EQ(languages(),
            (std::vector<std::string>{"LibWeave English.chm", "LibWeave English.chm"}));
  // Installing again into the same folder adds no second tool entry.
  EXPECT_EQ(readFile(pb + "Tools.prefs"),
            fixture::toolsHead() + "ToolCount = 1\r\n" + fixture::toolEntry(0, lw));
}

// The four failures and the sound behaviours: message, what is written and what is not.
TEST_F(Run, FailuresAndWhatTheyLeave) {
  const std::string main = fixture::fileRecord("LibWeave.exe", mainBytes);
  struct Case {
    const char* name;
    std::string pbFolder = "";  // "" = the fixture's; "-" = empty
    std::string lwFolder = "";  // "" = the fixture's
    std::string pack = "";
    const char* expected = nullptr;         // null: success
    std::vector<std::string> present = {};  // relative to lwFolder
    std::vector<std::string> absent = {};
    bool integrated = false;   // Tools.prefs and LibWeave.prefs written
    bool apiList = false;      // APILIST.TXT written
    bool packRemains = false;  // the temporary pack is still there
  };
  const Case cases[] = {
      {.name = "empty PureBasic folder",
       .pbFolder = "-",
       .pack = main,
       .expected = msg::pbFolderMissing,
       .absent = {"LibWeave.exe"},
       .packRemains = true},
      {.name = "missing PureBasic folder",
       .pbFolder = "missing\\",
       .pack = main,
       .expected = msg::pbFolderMissing,
       .absent = {"LibWeave.exe"},
       .packRemains = true},
      {.name = "no main program: everything else written, then the failure",
       .pack = fixture::folderRecord("Sub\\") + fixture::fileRecord("Sub\\a.txt", "a") +
               fixture::fileRecord("LibWeave.exe.bak", "b"),
       .expected = msg::invalidPack,
       .present = {"Sub\\a.txt", "LibWeave.exe.bak"},
       .absent = {"LibWeave.exe"},
       .apiList = true},
      {.name = "main program in a subfolder does not count",
       .pack = fixture::folderRecord("Sub\\") + fixture::fileRecord("Sub\\LibWeave.exe", "x"),
       .expected = msg::invalidPack,
       .present = {"Sub\\LibWeave.exe"},
       .absent = {"LibWeave.exe"},
       .apiList = true},
      {.name = "installation folder cannot be created",
       .lwFolder = "nowhere\\LibWeave\\",
       .pack = main,
       .expected = msg::invalidPack},
      {.name = "name entry last",
       .pack = main + fixture::storedEntry("Last.txt\0"s),
       .expected = nullptr,
       .present = {"LibWeave.exe"},
       .absent = {"Last.txt"},
       .integrated = true,
       .apiList = true},
      {.name = "empty pack",
       .pack = "",
       .expected = msg::invalidPack,
       .absent = {"LibWeave.exe"},
       .apiList = true},
      {.name = "damaged entry after the main program",
       .pack = main + fixture::fileRecord("Before.txt", "before") +
               fixture::storedEntry("Broken.txt\0"s) + fixture::damagedEntry(40) +
               fixture::fileRecord("After.txt", "after"),
       .expected = msg::invalidPack,
       .present = {"LibWeave.exe", "Before.txt"},
       .absent = {"Broken.txt", "After.txt"},
       .apiList = true},
      {.name = "damaged name entry",
       .pack = main + fixture::damagedEntry(12) + fixture::fileRecord("After.txt", "a"),
       .expected = msg::invalidPack,
       .present = {"LibWeave.exe"},
       .absent = {"After.txt"},
       .apiList = true},
      {.name = "data cut short",
       .pack = main + fixture::storedEntry("Cut.txt\0"s) + fixture::le32(100) + fixture::le32(100) +
               "abc",
       .expected = msg::invalidPack,
       .present = {"LibWeave.exe"},
       .absent = {"Cut.txt"},
       .apiList = true},
      {.name = "header cut short",
       .pack = main + "\x05\0\0"s,
       .expected = msg::invalidPack,
       .present = {"LibWeave.exe"},
       .apiList = true},
      {.name = "unsafe names are not written",
       .pack = main + fixture::folderRecord("..\\Escaped\\") +
               fixture::fileRecord("..\\escape.txt", "x") +
               fixture::fileRecord("Sub\\..\\..\\escape2.txt", "x") +
               fixture::fileRecord("\\rooted.txt", "x") + fixture::fileRecord("safe.txt", "safe"),
       .expected = nullptr,
       .present = {"LibWeave.exe", "safe.txt"},
       .integrated = true,
       .apiList = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a PureBasic folder of its own.
    std::string base = wintest::freshFolder(std::string("case-") + std::to_string(&c - cases));
    std::string casePb = base + "PureBasic\\";
    CreateDirectoryA(casePb.c_str(), nullptr);
    fixture::makePbFolder(casePb);
    std::string pbFolder = c.pbFolder == "-" ? "" : c.pbFolder.empty() ? casePb : base + c.pbFolder;
    std::string lwFolder = c.lwFolder.empty() ? casePb + "LibWeave\\" : base + c.lwFolder;
    reset(pbFolder, lwFolder);
    EXPECT_EQ(message(run(c.pack)), message(c.expected));
    for (const std::string& p : c.present) {
      SCOPED_TRACE(p);
      EXPECT_TRUE(fixture::exists(lwFolder + p));
    }
    for (const std::string& p : c.absent) {
      SCOPED_TRACE(p);
      EXPECT_FALSE(fixture::exists(lwFolder + p));
    }
    EXPECT_EQ(fixture::exists(casePb + "Tools.prefs"), c.integrated);
    EXPECT_EQ(fixture::exists(lwFolder + "LibWeave.prefs"), c.integrated);
    EXPECT_EQ(fixture::exists(lwFolder + "APILIST.TXT"), c.apiList);
    EXPECT_EQ(fixture::exists(temp + "LibWeave.pack"), c.packRemains);
    // Nothing ever lands outside the installation folder.
    EXPECT_FALSE(fixture::exists(casePb + "escape.txt"));
    EXPECT_FALSE(fixture::exists(casePb + "escape2.txt"));
    EXPECT_FALSE(fixture::exists(casePb + "Escaped"));
    DeleteFileA((temp + "LibWeave.pack").c_str());
  }
}

TEST_F(Run, UnsafeHelpFilesAreNotOffered) {
  std::string pack = fixture::fileRecord("LibWeave.exe", mainBytes) +
                     fixture::fileRecord("..\\Outside.chm", "x") +
                     fixture::fileRecord("C:\\Drive.chm", "x") +
                     fixture::fileRecord("a:b.chm", "x") + fixture::fileRecord("Inside.chm", "in");
  ASSERT_EQ(message(run(pack)), "(success)");
  EXPECT_EQ(languages(), (std::vector<std::string>{"Inside.chm"}));
  EXPECT_FALSE(fixture::exists(pb + "Outside.chm"));
}

TEST_F(Run, TemporaryFileThatCannotBeCreated) {
  std::string missing = root + "no such temp\\";
  SetEnvironmentVariableA("TMP", missing.c_str());
  SetEnvironmentVariableA("TEMP", missing.c_str());
  EXPECT_EQ(message(run(fixture::fileRecord("LibWeave.exe", mainBytes))), msg::tempFileFailed);
  EXPECT_FALSE(fixture::exists(lw));
}

// A temporary pack that the system takes only in part fails the run instead of being walked. A
// named pipe plays the temporary folder: its reader takes a few bytes of the pack and hangs up, so
// the one write of the pack ends short.
namespace {
DWORD WINAPI takeFewBytes(void* pipe) {
  ConnectNamedPipe(pipe, nullptr);
  char bytes[64];
  DWORD got = 0;
  ReadFile(pipe, bytes, sizeof bytes, &got, nullptr);
  DisconnectNamedPipe(pipe);
  return 0;
}
}  // namespace

TEST_F(Run, ShortTemporaryWriteFails) {
  const char* folder = "\\\\.\\pipe\\lwtest\\";
  HANDLE pipe =
      CreateNamedPipeA((std::string(folder) + "LibWeave.pack").c_str(), PIPE_ACCESS_INBOUND,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  HANDLE reader = CreateThread(nullptr, 0, takeFewBytes, pipe, 0, nullptr);
  SetEnvironmentVariableA("TMP", folder);
  SetEnvironmentVariableA("TEMP", folder);
  // Far more than any pipe buffer holds.
  const char* result = run(fixture::fileRecord("LibWeave.exe", std::string(8 << 20, 'x')));
  WaitForSingleObject(reader, 10000);
  CloseHandle(reader);
  CloseHandle(pipe);
  EXPECT_EQ(installer.tempFolder.view(), folder);
  EXPECT_EQ(message(result), msg::tempFileFailed);
  EXPECT_FALSE(fixture::exists(lw + "LibWeave.exe"));
}

// A pack file that cannot be read back after it was written: "Invalid pack file."
TEST_F(Run, PackThatCannotBeOpened) {
  std::string packPath = temp + "LibWeave.pack";
  writeFile(packPath, "");
  CreateDirectoryA(lw.c_str(), nullptr);
  writeFile(lw + "LibWeave Manager.exe", "old");
  HANDLE holder = CreateFileA(packPath.c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const char* result = run(fixture::fileRecord("LibWeave.exe", mainBytes));
  CloseHandle(holder);
  EXPECT_EQ(message(result), msg::invalidPackFile);
  EXPECT_TRUE(fixture::exists(packPath));
  EXPECT_FALSE(fixture::exists(lw + "LibWeave Manager.exe"));
  EXPECT_FALSE(fixture::exists(lw + "LibWeave.exe"));
}

namespace {
std::string classOf(HWND h) {
  char name[64] = "";
  if (h) GetClassNameA(h, name, sizeof name);
  return name;
}
std::string textOfControl(HWND h) {
  char text[256] = "";
  if (h) GetWindowTextA(h, text, sizeof text);
  return text;
}
}  // namespace

// Window mode: the Install and Cancel buttons give way to the status label, which is gone again
// when the run ends after the walk; a failure before it leaves the label for the failure end to
// remove, one at the temporary file leaves the buttons. In automatic mode the buttons stay.
TEST_F(Run, WindowModeControlChanges) {
  static bool started = false;
  if (!started) startWindowLayer();
  started = true;
  HWND window =
      openWindow(0, 0, 0, 396, 148, 0xCA0001 | WindowInvisible, "LibWeave Installer v2.0");
  ASSERT_NE(window, nullptr);
  setControlParent(window);
  const std::string main = fixture::fileRecord("LibWeave.exe", mainBytes);
  struct Case {
    const char* name;
    int autoInstall;
    bool pbMissing;
    bool tempMissing;
    std::string pack;
    const char* expected;
    std::string control6;  // "": none; else class and text, "Button:Install"
    std::string control7;
  };
  const Case cases[] = {
      {"success", 0, false, false, main, nullptr, "", ""},
      {"PureBasic folder missing", 0, true, false, main, msg::pbFolderMissing, "Static:", ""},
      {"temporary file", 0, false, true, main, msg::tempFileFailed, "Button:Install",
       "Button:Cancel"},
      {"no main program", 0, false, false, fixture::fileRecord("x.txt", "x"), msg::invalidPack, "",
       ""},
      {"automatic mode keeps the buttons", 1, false, false, main, nullptr, "Button:Install",
       "Button:Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restoreTemp();
    std::string base = wintest::freshFolder(std::string("window-") + std::to_string(&c - cases));
    std::string casePb = base + "PureBasic\\";
    CreateDirectoryA(casePb.c_str(), nullptr);
    fixture::makePbFolder(casePb);
    reset(c.pbMissing ? base + "missing\\" : casePb, casePb + "LibWeave\\");
    installer.autoInstall = c.autoInstall;
    std::string tempFolder = c.tempMissing ? base + "no temp\\" : temp;
    SetEnvironmentVariableA("TMP", tempFolder.c_str());
    SetEnvironmentVariableA("TEMP", tempFolder.c_str());
    ASSERT_NE(createButton(6, 200, 112, 80, 32, "Install"), nullptr);
    ASSERT_NE(createButton(7, 300, 112, 80, 32, "Cancel"), nullptr);
    EXPECT_EQ(message(run(c.pack)), message(c.expected));
    auto describe = [](int number) {
      HWND h = controlHandle(number);
      return h ? classOf(h) + ":" + textOfControl(h) : std::string();
    };
    EXPECT_EQ(describe(6), c.control6);
    EXPECT_EQ(describe(7), c.control7);
    HWND label = controlHandle(6);
    if (label && classOf(label) == "Static") {
      RECT r;
      GetWindowRect(label, &r);
      MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(r.left, 4);
      EXPECT_EQ(r.top, 114);
      EXPECT_EQ(r.right - r.left, 388);
      EXPECT_EQ(r.bottom - r.top, 32);
    }
    removeControl(6);
    removeControl(7);
    DeleteFileA((temp + "LibWeave.pack").c_str());
  }
}
