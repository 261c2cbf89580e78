// Uninstall.exe driven end to end under Wine: an installation made by the installer is removed
// unattended, on the Windows families of both lines; PureBasic's folder is left as it was before
// the installation, the files the user changed or added stay and are listed, an upgrade's dropped
// files go too, and a missing or damaged record removes nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fixtures/pb_fixture.h"
#include "tests/win/wintest.h"

namespace {
using fixture::Target;
using wintest::readFile;

// The codes that deployment tools know: a removal that kept the user's files succeeded too.
constexpr DWORD removedExit = 0;
constexpr DWORD failedExit = 1603;
constexpr DWORD keptExit = 0;

const char keptListName[] = "LibWeave kept files.txt";

// A tool group as the IDE writes one.
std::string tool(int n, const std::string& name) {
  return ";\r\n;\r\n[Tool_" + std::to_string(n) + "]\r\nCommand = C:\\Tools\\" + name +
         ".exe\r\nArguments = \r\nMenuItemName = " + name + "\r\n";
}

// A PureBasic folder with residents and user libraries of its own and a tools file with two tools.
Target prepare(const std::string& name) {
  Target t = fixture::target(name);
  fixture::writeExampleDescriptions(t.pb);
  wintest::writeFile(t.pb + "Residents\\PureBasic.res", "a resident of PureBasic's own\r\n");
  wintest::writeFile(t.pb + "PureLibraries\\UserLibraries\\OwnLib", "a user library\r\n");
  wintest::writeFile(t.pb + "Help\\PureBasic.chm", "PureBasic's help\r\n");
  wintest::writeFile(t.pb + "Tools.prefs", fixture::toolsHead() + "ToolCount = 2\r\n" +
                                               tool(0, "First") + tool(1, "Second"));
  return t;
}

DWORD run(const std::string& program, const std::string& arguments) {
  wintest::Process p = wintest::start(wintest::besideMe(program), arguments);
  if (!p.handle) return STILL_ACTIVE;
  return wintest::waitExit(p, 60000);
}

DWORD install(const std::string& setup, const Target& t) {
  return run(setup, fixture::folderArguments(t));
}

DWORD uninstall(const std::string& uninstaller, const Target& t) {
  return run(uninstaller,
             "/AUTOINSTA \"/LWFOLDER:" + t.lw + "\" \"/WRITELOG:" + t.root + "uninstall.log\"");
}
}  // namespace

TEST(Uninstaller, RoundTripLeavesPureBasicAsItWas) {
  for (const char* family : {"win95", "winxp", "default"}) {
    SCOPED_TRACE(family);
    Target t = prepare(std::string("round-") + family);
    std::string before = fixture::treeDigest(t.pb);
    ASSERT_EQ(install(std::string("LibWeaveSetup-") + family + ".exe", t), 0u);
    ASSERT_TRUE(fixture::exists(t.lw + "LibWeave.record"));
    ASSERT_NE(readFile(t.pb + "Tools.prefs").find("MenuItemName = LibWeave"), std::string::npos);
    ASSERT_TRUE(fixture::exists(t.pb + "Help\\LibWeave.chm"));

    EXPECT_EQ(uninstall(std::string("Uninstall-") + family + ".exe", t), removedExit)
        << readFile(t.root + "uninstall.log");
    EXPECT_EQ(fixture::treeDigest(t.pb), before);
    EXPECT_FALSE(fixture::exists(t.lw));
  }
}

// Started from the installation folder without options, as from Add/Remove Programs: it removes
// the installation there, its own running file and the folder too (through its copy).
TEST(Uninstaller, FromTheInstallationFolderItLeavesNothing) {
  Target t = prepare("own-folder");
  std::string before = fixture::treeDigest(t.pb);
  ASSERT_EQ(install("LibWeaveSetup.exe", t), 0u);
  std::string own = t.lw + "Uninstall.exe";
  ASSERT_TRUE(CopyFileA(wintest::besideMe("Uninstall.exe").c_str(), own.c_str(), FALSE));
  wintest::Process p = wintest::start(own, "/AUTOINSTA");
  ASSERT_TRUE(p.handle);
  EXPECT_EQ(wintest::waitExit(p, 60000), removedExit);
  EXPECT_FALSE(fixture::exists(t.lw));
  EXPECT_EQ(fixture::treeDigest(t.pb), before);
}

TEST(Uninstaller, KeepsAndListsWhatTheUserChangedOrAdded) {
  Target t = prepare("kept");
  std::string residents = fixture::treeDigest(t.pb + "Residents\\");
  std::string libraries = fixture::treeDigest(t.pb + "PureLibraries\\");
  std::string help = fixture::treeDigest(t.pb + "Help\\");
  ASSERT_EQ(install("LibWeaveSetup.exe", t), 0u);
  // The IDE adds a tool after LibWeave's; the user writes a file of their own and edits an example.
  std::string tools = readFile(t.pb + "Tools.prefs");
  std::size_t count = tools.find("ToolCount = 3");
  ASSERT_NE(count, std::string::npos);
  tools.replace(count, 13, "ToolCount = 4");
  wintest::writeFile(t.pb + "Tools.prefs", tools + tool(3, "Later"));
  wintest::writeFile(t.lw + "Mine.txt", "my own notes\r\n");
  std::string example = readFile(t.lw + "Examples\\Strings.pb") + "; changed\r\n";
  wintest::writeFile(t.lw + "Examples\\Strings.pb", example);

  EXPECT_EQ(uninstall("Uninstall.exe", t), keptExit) << readFile(t.root + "uninstall.log");
  EXPECT_EQ(readFile(t.pb + "Tools.prefs"), fixture::toolsHead() + "ToolCount = 3\r\n" +
                                                tool(0, "First") + tool(1, "Second") +
                                                tool(2, "Later"));
  EXPECT_EQ(fixture::treeDigest(t.pb + "Residents\\"), residents);
  EXPECT_EQ(fixture::treeDigest(t.pb + "PureLibraries\\"), libraries);
  EXPECT_EQ(fixture::treeDigest(t.pb + "Help\\"), help);
  // Only the two files and the list of them are left in the installation folder.
  std::vector<std::string> left;
  for (const std::string& name : fixture::listing(t.lw)) left.push_back(name);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Examples", keptListName, "Mine.txt"}));
  EXPECT_EQ(fixture::listing(t.lw + "Examples\\"), (std::vector<std::string>{"Strings.pb"}));
  EXPECT_EQ(readFile(t.lw + "Examples\\Strings.pb"), example);
  EXPECT_EQ(readFile(t.lw + keptListName),
            t.lw + "Examples\\Strings.pb\r\n" + t.lw + "Mine.txt\r\n");
  std::string log = readFile(t.root + "uninstall.log");
  EXPECT_NE(log.find("kept: " + t.lw + "Mine.txt\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("exit code: 0\r\n"), std::string::npos) << log;
}

// Version 1.0 of the fault tests' add-on, then the sample add-on over it, which has none of its
// examples and one helper library fewer: the removal takes those too.
TEST(Uninstaller, RemovesWhatAnUpgradeDropped) {
  Target t = prepare("upgrade");
  std::string before = fixture::treeDigest(t.pb);
  ASSERT_EQ(install("LibWeaveSetup-v1.exe", t), 0u);
  ASSERT_TRUE(fixture::exists(t.lw + "Examples\\Example1.pb"));
  ASSERT_TRUE(fixture::exists(t.pb + "PureLibraries\\UserLibraries\\LibWeaveLib"));
  ASSERT_EQ(install("LibWeaveSetup.exe", t), 0u);
  EXPECT_EQ(uninstall("Uninstall.exe", t), removedExit) << readFile(t.root + "uninstall.log");
  EXPECT_EQ(fixture::treeDigest(t.pb), before);
  EXPECT_FALSE(fixture::exists(t.lw));
}

TEST(Uninstaller, AMissingOrDamagedRecordRemovesNothing) {
  struct Case {
    const char* name;
    void (*damage)(const std::string& record);
    const char* failure;
  } cases[] = {
      {"missing", [](const std::string& record) { DeleteFileA(record.c_str()); },
       "failure: No LibWeave installation record in "},
      {"damaged",
       [](const std::string& record) {
         std::string bytes = readFile(record);
         bytes[bytes.size() / 2] ^= 1;
         wintest::writeFile(record, bytes);
       },
       "failure: The LibWeave installation record is damaged: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t = prepare(std::string("record-") + c.name);
    ASSERT_EQ(install("LibWeaveSetup.exe", t), 0u);
    c.damage(t.lw + "LibWeave.record");
    std::string installed = fixture::treeDigest(t.pb);
    EXPECT_EQ(uninstall("Uninstall.exe", t), failedExit);
    EXPECT_EQ(fixture::treeDigest(t.pb), installed);
    std::string log = readFile(t.root + "uninstall.log");
    EXPECT_NE(log.find(c.failure), std::string::npos) << log;
    EXPECT_NE(log.find("Nothing was removed.\r\n"), std::string::npos) << log;
  }
}

// Deployment tools run the quiet removal as SYSTEM where nobody sees its windows: every failure,
// with a log or without one, ends the run by itself with no window, 1603 and nothing removed; with
// a log, the log names it.
TEST(Uninstaller, AQuietRemovalThatFailsShowsNoWindowAndEndsByItself) {
  struct Case {
    const char* name;
    bool log;
  };
  const Case cases[] = {{"missing", true},  {"missing", false}, {"damaged", true},
                        {"damaged", false}, {"held", true},     {"held", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.log ? " with a log" : " without a log"));
    Target t = prepare(std::string("quiet-") + c.name + (c.log ? "-log" : ""));
    ASSERT_EQ(install("LibWeaveSetup.exe", t), 0u);
    // The installation's own uninstaller, which hands over to its copy.
    std::string own = t.lw + "Uninstall.exe";
    ASSERT_TRUE(CopyFileA(wintest::besideMe("Uninstall.exe").c_str(), own.c_str(), FALSE));
    std::string record = t.lw + "LibWeave.record";
    if (std::string(c.name) == "missing") {
      DeleteFileA(record.c_str());
    } else if (std::string(c.name) == "damaged") {
      std::string bytes = readFile(record);
      bytes[bytes.size() / 2] ^= 1;
      wintest::writeFile(record, bytes);
    }
    std::string installed = fixture::treeDigest(t.pb);  // before a file is held, which it reads
    HANDLE held = INVALID_HANDLE_VALUE;
    if (std::string(c.name) == "held") {
      held = CreateFileA((t.lw + "LibWeave.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    std::string log = t.root + "uninstall.log";
    wintest::Process p =
        wintest::start(own, c.log ? "/AUTOINSTA \"/WRITELOG:" + log + "\"" : "/AUTOINSTA");
    ASSERT_TRUE(p.handle);
    EXPECT_EQ(wintest::waitExit(p, 20000), failedExit) << "a window waits for a person";
    EXPECT_EQ(wintest::waitForWindow("LibWeave Error", 0, 0), nullptr);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(fixture::treeDigest(t.pb), installed);
    if (c.log) {
      std::string text = readFile(log);
      EXPECT_NE(text.find("failure: "), std::string::npos) << text;
      EXPECT_NE(
          text.find(std::string(c.name) == "held" ? "Removal failed." : "Nothing was removed."),
          std::string::npos)
          << text;
      EXPECT_NE(text.find("exit code: 1603\r\n"), std::string::npos) << text;
    }
  }
}

// While an installer or another uninstaller runs (it holds the instance mutex), an unattended
// uninstaller gives way at once with 1618, which deployment tools retry later, and the installer
// does the same; nothing is touched.
TEST(Uninstaller, GivesWayWithTheRetryCodeWhileAnotherRuns) {
  Target t = prepare("gives-way");
  ASSERT_EQ(install("LibWeaveSetup.exe", t), 0u);
  std::string installed = fixture::treeDigest(t.pb);
  HANDLE running = CreateMutexA(nullptr, TRUE, "Global\\LibWeave Installer");
  ASSERT_NE(running, nullptr);
  ASSERT_NE(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
  DWORD started = GetTickCount();
  EXPECT_EQ(uninstall("Uninstall.exe", t), 1618u);
  EXPECT_EQ(install("LibWeaveSetup.exe", t), 1618u);
  EXPECT_LT(GetTickCount() - started, 20000u);
  CloseHandle(running);
  EXPECT_EQ(fixture::treeDigest(t.pb), installed);
}

// In window mode the uninstaller asks first on its page (question 0, Remove 6, Cancel 7); a failure
// comes in the installer's ErrorBox, the outcome on the page (text 0, Finish 3).
TEST(Uninstaller, TheWindowModeAsksFirstAndTellsTheOutcome) {
  constexpr int removeButton = 6, cancelButton = 7, finishButton = 3;
  struct Case {
    const char* name;
    bool installed;
    int answer;
    const char* boxTitle;  // the error box that follows the answer; null: none
    const char* doneText;  // the page's text after the installation folder; null: none
    bool removed;
  } cases[] = {
      {"cancelled", true, cancelButton, nullptr, nullptr, false},
      {"removed", true, removeButton, nullptr, ".", true},
      {"no record", false, removeButton, "LibWeave Error", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t = prepare(std::string("window-") + c.name);
    if (c.installed)
      ASSERT_EQ(install("LibWeaveSetup.exe", t), 0u);
    else
      CreateDirectoryA(t.lw.c_str(), nullptr);
    std::string state = fixture::treeDigest(t.pb);
    wintest::Process p =
        wintest::start(wintest::besideMe("Uninstall.exe"), "\"/LWFOLDER:" + t.lw + "\"");
    ASSERT_TRUE(p.handle);
    HWND page = wintest::waitForWindow("LibWeave Uninstaller", p.id);
    ASSERT_TRUE(page);
    EXPECT_EQ(wintest::textOf(GetDlgItem(page, 0)), "Remove LibWeave from " + t.lw + "?");
    wintest::pressButton(page, c.answer);
    if (c.boxTitle) {
      HWND box = wintest::waitForWindow(c.boxTitle, p.id, 20000);
      ASSERT_TRUE(box);
      std::string text = wintest::messageBoxText(box);
      EXPECT_NE(text.find(t.lw + ". Nothing was removed."), std::string::npos) << text;
      wintest::pressButton(box, IDOK);
    }
    if (c.doneText) {
      const std::string done = "LibWeave was removed from " + t.lw + c.doneText;
      std::string text;
      for (DWORD start = GetTickCount(); text != done && GetTickCount() - start < 20000; Sleep(50))
        text = wintest::textOf(GetDlgItem(page, 0));
      EXPECT_EQ(text, done);
      wintest::pressButton(page, finishButton);
    }
    EXPECT_EQ(wintest::waitExit(p), 0u);
    if (c.removed)
      EXPECT_FALSE(fixture::exists(t.lw));
    else
      EXPECT_EQ(fixture::treeDigest(t.pb), state);
  }
}
