// LibWeaveSetup.exe driven end to end under Wine: /AUTOINSTA with both folders installs the sample
// add-on without a window, opens the README and starts the manager when asked, and each failed
// run shows its message in the ErrorBox (read from the box) and ends with exit code 1603.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/install/install_record.h"
#include "pack/payload_seal.h"
#include "tests/fixtures/pb_fixture.h"
#include "tests/win/wintest.h"

namespace {
using fixture::folderArguments;
using fixture::Target;
using wintest::readFile;

constexpr DWORD failedRunExit = 1603;  // MSI's fatal error, which deployment tools know

// The sample add-on tree of the source folder, as Wine sees it.
std::string sourceAddon() {
  std::string file = __FILE__;  // .../tests/win/unattended_install_test.cpp
  std::string root = file.substr(0, file.rfind("/tests/win/"));
  std::string path = "Z:" + root + "/examples/addon/";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Every file below folder, relative names with backslashes.
void filesBelow(const std::string& folder, const std::string& prefix,
                std::vector<std::string>& out) {
  for (const std::string& name : fixture::listing(folder + prefix)) {
    std::string rel = prefix + name;
    DWORD a = GetFileAttributesA((folder + rel).c_str());
    if (a & FILE_ATTRIBUTE_DIRECTORY)
      filesBelow(folder, rel + "\\", out);
    else
      out.push_back(rel);
  }
}

Target prepare(const std::string& name, const std::string& lwName = "LibWeave\\") {
  Target t = fixture::target(name, lwName);
  fixture::writeExampleDescriptions(t.pb);
  return t;
}

struct Outcome {
  DWORD exitCode = STILL_ACTIVE;
  std::string box;  // the ErrorBox's text; empty when none came
};

// Starts the installer; when an ErrorBox comes it is read and closed with OK.
Outcome runSetup(const std::string& arguments, bool expectBox) {
  Outcome o;
  wintest::Process p = wintest::start(wintest::besideMe("LibWeaveSetup.exe"), arguments);
  if (!p.handle) return o;
  if (expectBox) {
    HWND box = wintest::waitForWindow("LibWeave Error", p.id);
    if (box) {
      o.box = wintest::messageBoxText(box);
      wintest::pressButton(box, IDOK);
    }
  }
  o.exitCode = wintest::waitExit(p, 60000);
  return o;
}

std::string firstLine(const std::string& s) {
  return s.substr(0, s.find('\n'));
}

bool waitForFile(const std::string& path, DWORD ms = 20000) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(50))
    if (fixture::exists(path)) return true;
  return false;
}

// The stand-in manager stays for a minute; the test ends it once it has been seen.
void endStandInManagers() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 e = {};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) {
    if (lstrcmpiA(e.szExeFile, "LWManager.exe") != 0) continue;
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, e.th32ProcessID);
    if (h) {
      TerminateProcess(h, 0);
      CloseHandle(h);
    }
  }
  CloseHandle(snap);
}

// ".txt" opened by a program of our choice while a test runs; the old handler comes back after.
class TextHandler {
 public:
  explicit TextHandler(const std::string& command) {
    char old[256];
    LONG size = sizeof old;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, ".txt", old, &size) == ERROR_SUCCESS) {
      hadOld_ = true;
      old_.assign(old);
    }
    RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "LibWeaveTest.txtfile", 0);
    RegSetValueA(HKEY_CLASSES_ROOT, "LibWeaveTest.txtfile\\shell\\open\\command", REG_SZ,
                 command.c_str(), 0);
  }
  ~TextHandler() {
    if (hadOld_)
      RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, old_.c_str(), 0);
    else
      RegDeleteKeyA(HKEY_CLASSES_ROOT, ".txt");
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace

TEST(UnattendedInstall, InstallsTheSampleAddOnAndActsAfterwards) {
  // Blanks in the installation folder: the README reaches the shell as one quoted path.
  Target t = prepare("sample", "Lib Weave Folder\\");
  std::string log = t.root + "opened.log";
  wintest::EnvironmentValue logVariable("LW_OPEN_LOG", log);
  TextHandler handler("\"" + wintest::besideMe("open_recorder.exe") + "\" \"%1\"");

  Outcome o = runSetup(folderArguments(t) + " /VIEWREADM /LAUNCHLWM", false);
  EXPECT_EQ(o.exitCode, 0u);

  // The tree: every file of the sample add-on byte for byte, the stand-in programs, and one help
  // file moved to PureBasic's help folder.
  std::vector<std::string> files;
  filesBelow(sourceAddon(), "", files);
  ASSERT_FALSE(files.empty());
  int moved = 0;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    std::string source = readFile(sourceAddon() + f);
    if (f.size() > 4 && f.substr(f.size() - 4) == ".chm" && !fixture::exists(t.lw + f)) {
      ++moved;
      EXPECT_EQ(readFile(t.pb + "Help\\LibWeave.chm"), source);
      continue;
    }
    EXPECT_EQ(readFile(t.lw + f), source);
  }
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(readFile(t.lw + "LibWeave.exe"), readFile(wintest::besideMe("LibWeave.exe")));
  EXPECT_EQ(readFile(t.lw + "LWManager.exe"), readFile(wintest::besideMe("LWManager.exe")));

  // Helper libraries: ".res" to the residents, the others to the user libraries.
  std::string helpers = sourceAddon() + "Helper Libraries\\";
  for (const std::string& name : fixture::listing(helpers)) {
    SCOPED_TRACE(name);
    bool resident = name.size() > 4 && name.substr(name.size() - 4) == ".res";
    std::string target =
        t.pb + (resident ? "Residents\\" : "PureLibraries\\UserLibraries\\") + name;
    EXPECT_EQ(readFile(target), readFile(helpers + name));
  }

  EXPECT_EQ(readFile(t.pb + "Tools.prefs"),
            fixture::toolsHead() + "ToolCount = 1\r\n" + fixture::toolEntry(0, t.lw));
  EXPECT_EQ(readFile(t.lw + "LibWeave.prefs"),
            fixture::settings(t.pb, t.lw, t.lw + "Library sources\\", "", "0", "1.0 PR 1.0"));
  std::string apiList = readFile(t.lw + "APILIST.TXT");
  std::vector<std::string> order = fixture::listing(t.pb + "PureLibraries\\Windows\\");
  ASSERT_EQ(order.size(), 2u);
  std::string kernelLines = "_GetTickCount@0  K\r\n_GetModuleFileNameA@12  K\r\n";
  std::string userLines = "_MessageBoxA@16  U\r\n";
  bool kernelFirst = order[0] == "Kernel32";
  std::string functions = kernelFirst ? kernelLines + userLines : userLines + kernelLines;
  for (char& c : functions) {
    if (c == 'K') c = kernelFirst ? '0' : '1';
    if (c == 'U') c = kernelFirst ? '1' : '0';
  }
  EXPECT_EQ(apiList, "2\r\n" + order[0] + ".DLL\r\n" + order[1] + ".DLL\r\n3\r\n" + functions);
  EXPECT_FALSE(fixture::exists(t.lw + "APILIST1.TXT"));
  EXPECT_FALSE(fixture::exists(t.lw + "APILIST2.TXT"));

  // The README was opened with its full path, the manager started from its folder.
  ASSERT_TRUE(waitForFile(log));
  EXPECT_NE(readFile(log).find(t.lw + "Readme.txt"), std::string::npos) << readFile(log);
  EXPECT_TRUE(waitForFile(t.lw + "LWManager.exe.ran"));
  endStandInManagers();
}

TEST(UnattendedInstall, LanguageOptionChoosesTheHelpFile) {
  Target t = prepare("language");
  Outcome o = runSetup(folderArguments(t) + " \"/LANGUAGE:LibWeave English.chm\"", false);
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_EQ(readFile(t.pb + "Help\\LibWeave.chm"),
            readFile(sourceAddon() + "LibWeave English.chm"));
  EXPECT_FALSE(fixture::exists(t.lw + "LibWeave English.chm"));
  // Nothing was asked for: no README, no manager.
  EXPECT_FALSE(fixture::exists(t.lw + "LWManager.exe.ran"));
}

TEST(UnattendedInstall, ReadmeThatCannotOpenStillStartsTheManager) {
  Target t = prepare("readme-fails");
  TextHandler handler("\"Z:\\no\\such\\viewer.exe\" \"%1\"");
  Outcome o = runSetup(folderArguments(t) + " /VIEWREADM /LAUNCHLWM", true);
  EXPECT_EQ(firstLine(o.box), "Can't open the README file.");
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_TRUE(waitForFile(t.lw + "LWManager.exe.ran"));
  endStandInManagers();
}

// Each failure: its message first in the box, then exit code 1603.
TEST(UnattendedInstall, FailedRunsShowTheirMessageAndEndWithCode2) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"missing PureBasic folder", "PureBasic directory does not exist. Installation failed."},
      {"installation folder that is a file", "Unable to create folder @LW@. Installation failed."},
      {"installation folder past the limit", "Path too long: @LW@. Installation failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t = prepare(std::string("fail-") + std::to_string(&c - cases));
    std::string arguments = folderArguments(t);
    std::string temp = t.root + "temp\\";
    CreateDirectoryA(temp.c_str(), nullptr);
    wintest::EnvironmentValue tmp("TMP", temp), tempVariable("TEMP", temp);
    std::string lw = t.lw;
    switch (&c - cases) {
      case 0:
        arguments = "/AUTOINSTA \"/PBFOLDER:" + t.root + "missing\\\" \"/LWFOLDER:" + t.lw + "\"";
        break;
      case 1: wintest::writeFile(t.pb + "LibWeave", "a file where the folder should be"); break;
      case 2:
        lw = t.pb + std::string(250 - t.pb.size(), 'L') + "\\";
        arguments = "/AUTOINSTA \"/PBFOLDER:" + t.pb + "\" \"/LWFOLDER:" + lw + "\"";
        break;
    }
    std::vector<std::string> before = fixture::listing(t.pb);
    Outcome o = runSetup(arguments, true);
    std::string expected = c.message;
    if (expected.find("@LW@") != std::string::npos) expected.replace(expected.find("@LW@"), 4, lw);
    EXPECT_EQ(firstLine(o.box), expected);
    EXPECT_EQ(o.exitCode, failedRunExit);
    EXPECT_EQ(fixture::listing(t.pb), before);
    EXPECT_TRUE(fixture::listing(temp).empty());
  }
}

// A recorded installation folder whose parents are gone is made again with them; a folder option
// without its backslash gets one.
TEST(UnattendedInstall, InstallationFolderIsMadeWithItsParents) {
  Target t = prepare("parents");
  std::string lw = t.root + "nowhere\\two\\LibWeave";
  Outcome o = runSetup("/AUTOINSTA \"/PBFOLDER:" + t.pb + "\" \"/LWFOLDER:" + lw + "\"", false);
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_TRUE(fixture::exists(lw + "\\LibWeave.exe"));
  EXPECT_FALSE(fixture::exists(lw + "LibWeave.exe"));
  EXPECT_EQ(readFile(t.pb + "Tools.prefs"),
            fixture::toolsHead() + "ToolCount = 1\r\n" + fixture::toolEntry(0, lw + "\\"));
}

// A good unattended run shows no box and ends with 0.
TEST(UnattendedInstall, GoodRunEndsWithCode0WithoutABox) {
  Target t = prepare("good");
  Outcome o = runSetup(folderArguments(t), false);
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_TRUE(fixture::exists(t.lw + "LibWeave.exe"));
  EXPECT_EQ(wintest::waitForWindow("LibWeave Error", 0, 500), nullptr);
}

// Installers of special packs (tests/e2e/unattended): a damaged pack, an unsafe name and a device
// name each fail the run before anything is written; a name entry last writes nothing for it.
TEST(UnattendedInstall, SpecialPacks) {
  struct Case {
    const char* installer;
    DWORD exitCode;
    const char* message;               // first line of the box; null: no box
    std::vector<std::string> present;  // below lwFolder
    std::vector<std::string> absent;
    bool integrated;
    std::string help;  // PureBasic's Help\LibWeave.chm afterwards; empty: the earlier one
  };
  const Case cases[] = {
      {"LibWeaveSetup-damaged.exe",
       failedRunExit,
       "Installation failed: invalid LibWeave pack.",
       {},
       {"LibWeave.exe", "Before.txt", "APILIST.TXT", "Broken.txt", "After.txt", "LibWeave.prefs"},
       false,
       ""},
      {"LibWeaveSetup-unsafe.exe",
       failedRunExit,
       "Invalid file name in the LibWeave pack: ..\\Escaped\\. Installation failed.",
       {},
       {"LibWeave.exe", "safe.txt"},
       false,
       ""},
      {"LibWeaveSetup-device.exe",
       failedRunExit,
       "Invalid file name in the LibWeave pack: NUL. Installation failed.",
       {},
       {"LibWeave.exe", "safe.txt"},
       false,
       ""},
      // No help file in the pack: an earlier help file of PureBasic's stays.
      {"LibWeaveSetup-namelast.exe",
       0,
       nullptr,
       {"LibWeave.exe", "First.txt"},
       {"Last.txt"},
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installer);
    Target t = prepare(std::string("special-") + std::to_string(&c - cases));
    wintest::writeFile(t.pb + "Help\\LibWeave.chm", "earlier help");
    wintest::Process p = wintest::start(wintest::besideMe(c.installer), folderArguments(t));
    ASSERT_NE(p.handle, nullptr);
    if (c.message) {
      HWND box = wintest::waitForWindow("LibWeave Error", p.id);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(firstLine(wintest::messageBoxText(box)), c.message);
      wintest::pressButton(box, IDOK);
    }
    EXPECT_EQ(wintest::waitExit(p, 60000), c.exitCode);
    for (const std::string& f : c.present) EXPECT_TRUE(fixture::exists(t.lw + f)) << f;
    for (const std::string& f : c.absent) EXPECT_FALSE(fixture::exists(t.lw + f)) << f;
    EXPECT_EQ(fixture::exists(t.pb + "Tools.prefs"), c.integrated);
    EXPECT_EQ(fixture::exists(t.lw + "LibWeave.prefs"), c.integrated);
    if (c.integrated) {
      EXPECT_EQ(readFile(t.lw + "LibWeave.prefs"),
                fixture::settings(t.pb, t.lw, t.lw + "Library sources\\", "", "0", "3.0 test"));
    }
    // The damaged run never gets to the help file, so the earlier one stays there too.
    EXPECT_EQ(readFile(t.pb + "Help\\LibWeave.chm"), c.help.empty() ? "earlier help" : c.help);
    // Nothing above the installation folder.
    for (const char* outside : {"escape.txt", "Escaped", "Outside.chm"})
      EXPECT_FALSE(fixture::exists(t.pb + outside));
    EXPECT_FALSE(fixture::exists("C:\\drive.txt"));
  }
}

// The version text of the build reaches the settings file as the payload carries it, in the code
// page: a letter outside ASCII as one byte, the empty text, a text with a ';' whole
// (tests/e2e: the same tree built with three VERSION values).
TEST(UnattendedInstall, VersionTextsOfTheBuild) {
  struct Case {
    const char* installer;
    std::string version;
  };
  const Case cases[] = {
      {"LibWeaveSetup-version-accent.exe", "2.0 B\xEAta"},
      {"LibWeaveSetup-version-empty.exe", ""},
      {"LibWeaveSetup-version-semicolon.exe", "1.0;beta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installer);
    // The payload's header: the version, no locations, three file records (the tree's two and
    // the uninstaller).
    std::string program = readFile(wintest::besideMe(c.installer));
    ASSERT_FALSE(program.empty());
    const std::string header = c.version + '\0' + "0" + '\0' + "3" + '\0';
    EXPECT_NE(program.find(header), std::string::npos);
    EXPECT_EQ(program.find("2.0 B\xC3\xAAta"), std::string::npos) << "no UTF-8 version";
    Target t = prepare(std::string("version-") + std::to_string(&c - cases));
    wintest::Process p = wintest::start(wintest::besideMe(c.installer), folderArguments(t));
    ASSERT_NE(p.handle, nullptr);
    EXPECT_EQ(wintest::waitExit(p, 60000), 0u);
    EXPECT_EQ(readFile(t.lw + "LibWeave.prefs"),
              fixture::settings(t.pb, t.lw, t.lw + "Library sources\\", "", "0", c.version));
    EXPECT_TRUE(fixture::exists(t.lw + "Readme.txt"));
  }
}

// Without PureBasic's help folder the help file cannot be moved: no message, a normal end, and the
// help files stay in the installation folder.
TEST(UnattendedInstall, HelpFileThatCannotBeMoved) {
  Target t = prepare("no-help-folder");
  RemoveDirectoryA((t.pb + "Help").c_str());
  Outcome o = runSetup(folderArguments(t) + " \"/LANGUAGE:LibWeave English.chm\"", false);
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_EQ(wintest::waitForWindow("LibWeave Error", 0, 500), nullptr);
  EXPECT_FALSE(fixture::exists(t.pb + "Help"));
  EXPECT_EQ(readFile(t.lw + "LibWeave English.chm"),
            readFile(sourceAddon() + "LibWeave English.chm"));
}

namespace {
std::uint32_t crcOf(const std::string& bytes) {
  return crc32Update(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

// A successful run leaves the record of what it put where: every file of the tree below lwFolder
// and every helper library copied into PureBasic, each with its size and CRC as they are on disk,
// the tools file and its entry; the files an older installation's record lists that this version
// does not have are carried over as left-overs.
TEST(UnattendedInstall, LeavesTheRecordOfWhatItPutWhere) {
  Target t = prepare("record");
  CreateDirectoryA(t.lw.c_str(), nullptr);
  const std::string dropped = t.lw + "Old Version\\Dropped.txt";
  Text older;
  InstallRecord::startRecord(older);
  InstallRecord::appendFile(older, InstallRecord::fileLine, 7, 0x01020304, dropped);
  InstallRecord::appendFile(older, InstallRecord::fileLine, 1, 0x0A0B0C0D, t.lw + "LibWeave.exe");
  InstallRecord::sealRecord(older);
  ASSERT_TRUE(wintest::writeFile(t.lw + "LibWeave.record", std::string(older.view())));

  Outcome o = runSetup(folderArguments(t), false);
  ASSERT_EQ(o.exitCode, 0u);
  std::string record = readFile(t.lw + "LibWeave.record");
  ASSERT_TRUE(InstallRecord::readRecord(record)) << record;

  std::vector<std::string> installed;
  filesBelow(t.lw, "", installed);
  std::vector<std::string> recorded, leftOvers;
  std::string tools, command, movedHelp;
  std::size_t helpers = 0, pos = 0;
  InstallRecord::RecordLine line;
  while (InstallRecord::nextRecordLine(record, pos, line)) {
    std::string path(line.text);
    if (line.kind == InstallRecord::toolsFileLine) tools = path;
    if (line.kind == InstallRecord::commandLine) command = path;
    if (line.kind == InstallRecord::leftOverLine) leftOvers.push_back(path);
    if (line.kind == InstallRecord::movedHelpLine) movedHelp = path;
    if (line.kind != InstallRecord::fileLine && line.kind != InstallRecord::helperLine &&
        line.kind != InstallRecord::movedHelpLine)
      continue;
    std::string bytes = readFile(path);
    EXPECT_EQ(line.size, bytes.size()) << path;
    EXPECT_EQ(line.crc, crcOf(bytes)) << path;
    if (line.kind == InstallRecord::helperLine) {
      EXPECT_EQ(path.rfind(t.pb, 0), 0u) << path;
      ++helpers;
    } else if (line.kind == InstallRecord::fileLine) {
      recorded.push_back(path.substr(t.lw.size()));
    }
  }
  // The help file chosen by default went to PureBasic's help folder, and the record says so.
  EXPECT_EQ(movedHelp, t.pb + "Help\\LibWeave.chm");
  EXPECT_EQ(tools, t.pb + "Tools.prefs");
  EXPECT_EQ(command, t.lw + "LibWeave.exe");
  EXPECT_EQ(leftOvers, std::vector<std::string>{dropped});
  EXPECT_GE(helpers, 3u);  // the sample's helper libraries
  // Every file below lwFolder is recorded but the settings files and the record itself.
  std::vector<std::string> expected;
  for (const std::string& f : installed)
    if (f != "LibWeave.prefs" && f != "APILIST.TXT" && f != "LibWeave.record")
      expected.push_back(f);
  std::sort(expected.begin(), expected.end());
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, expected);
}
