// DLL planting: an installer is run from a downloads folder that other programs of the user can
// write, and on Vista and later elevated. Copies of load_recorder.dll (which records every load)
// are put beside the installer under the names of DLLs that Windows looks for in a program's own
// folder, Wine is told to prefer such native copies over its own (WINEDLLOVERRIDES "n,b"), and the
// installer is started from another current folder: neither an unattended install nor a start of
// the window may load one of them, and the install still succeeds.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/fixtures/pb_fixture.h"
#include "tests/win/wintest.h"

namespace {

// The planted names (LW_PLANTED_DLLS, comma-separated, set by tests/win/CMakeLists.txt, which also
// makes Wine prefer native copies of them for this test): DLLs that programs, or system DLLs on
// their behalf, load by name and that are no KnownDLL on some Windows the installer runs on.
std::vector<std::string> plantedNames() {
  std::vector<std::string> names;
  std::string list = LW_PLANTED_DLLS;
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    if (comma > at) names.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return names;
}

std::string fileName(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".dll" : name;
}

std::string nativeFirst() {
  return std::string(LW_PLANTED_DLLS) + "=n,b";
}

// A downloads folder holding the installer and the planted DLLs, a PureBasic folder, and a
// record of loads that starts empty.
struct Planted {
  std::string root, downloads, installer, pb, lw, record;
};

Planted plant(const std::string& name) {
  Planted p;
  p.root = wintest::freshFolder(name);
  p.downloads = p.root + "Downloads\\";
  CreateDirectoryA(p.downloads.c_str(), nullptr);
  p.installer = p.downloads + "LibWeaveSetup.exe";
  EXPECT_TRUE(
      CopyFileA(wintest::besideMe("LibWeaveSetup-pages.exe").c_str(), p.installer.c_str(), FALSE));
  std::string recorder = wintest::besideMe("load_recorder.dll");
  for (const std::string& dll : plantedNames())
    EXPECT_TRUE(CopyFileA(recorder.c_str(), (p.downloads + fileName(dll)).c_str(), FALSE)) << dll;
  p.pb = p.root + "PureBasic\\";
  CreateDirectoryA(p.pb.c_str(), nullptr);
  fixture::makePbFolder(p.pb);
  p.lw = p.pb + "LibWeave\\";
  p.record = p.root + "loads.log";
  return p;
}

std::string folderArguments(const Planted& p) {
  return "\"/PBFOLDER:" + p.pb + "\" \"/LWFOLDER:" + p.lw + "\"";
}

// The test runs with Wine told to prefer native copies of the planted names
// (tests/win/CMakeLists.txt sets WINEDLLOVERRIDES for it; Wine takes it from the environment a
// process starts with).
bool nativeFirstInEffect() {
  char value[4096];
  DWORD n = GetEnvironmentVariableA("WINEDLLOVERRIDES", value, sizeof value);
  return n && n < sizeof value && std::string(value, n).find(nativeFirst()) != std::string::npos;
}

// The set-up catches a load by bare name: a search of the downloads folder finds the planted copy
// and the copy records it.
TEST(DllPlanting, APlantedDllFoundByNameIsRecorded) {
  ASSERT_TRUE(nativeFirstInEffect()) << "WINEDLLOVERRIDES must prefer native " << nativeFirst();
  Planted p = plant("recorder");
  wintest::EnvironmentValue record("LW_LOAD_RECORD", p.record);
  ASSERT_EQ(GetModuleHandleA("dwmapi.dll"), nullptr);
  ASSERT_TRUE(SetDllDirectoryA(p.downloads.c_str()));
  HMODULE m = LoadLibraryA("dwmapi.dll");
  SetDllDirectoryA(nullptr);
  ASSERT_NE(m, nullptr);
  FreeLibrary(m);
  EXPECT_NE(wintest::readFile(p.record).find("dwmapi.dll loaded by"), std::string::npos);
}

TEST(DllPlanting, AnUnattendedInstallLoadsNoPlantedDll) {
  ASSERT_TRUE(nativeFirstInEffect());
  Planted p = plant("unattended");
  wintest::EnvironmentValue record("LW_LOAD_RECORD", p.record);
  wintest::Process run = wintest::start(p.installer, "/AUTOINSTA " + folderArguments(p), p.root);
  ASSERT_NE(run.handle, nullptr);
  EXPECT_EQ(wintest::waitExit(run, 60000), 0u);
  EXPECT_EQ(wintest::readFile(p.record), "");
  EXPECT_TRUE(fixture::exists(p.lw + "LibWeave.exe"));
  EXPECT_TRUE(fixture::exists(p.lw + "LibWeave.prefs"));
}

TEST(DllPlanting, TheWindowOpensWithoutLoadingAPlantedDll) {
  ASSERT_TRUE(nativeFirstInEffect());
  Planted p = plant("window");
  wintest::EnvironmentValue record("LW_LOAD_RECORD", p.record);
  wintest::Process run = wintest::start(p.installer, folderArguments(p), p.root);
  ASSERT_NE(run.handle, nullptr);
  HWND window = wintest::waitForWindow("LibWeave Installer v2.5 pages", run.id);
  EXPECT_NE(window, nullptr);
  // The folder page loads its auto-completion when it opens; give it the moment it takes.
  Sleep(500);
  wintest::waitExit(run, 0);
  EXPECT_EQ(wintest::readFile(p.record), "");
}

// The uninstaller starts as the installer does: neither its unattended removal nor its message
// box loads a DLL planted beside it.
TEST(DllPlanting, TheUninstallerLoadsNoPlantedDll) {
  ASSERT_TRUE(nativeFirstInEffect());
  Planted p = plant("uninstaller");
  std::string uninstaller = p.downloads + "Uninstall.exe";
  ASSERT_TRUE(CopyFileA(wintest::besideMe("Uninstall.exe").c_str(), uninstaller.c_str(), FALSE));
  wintest::Process install =
      wintest::start(p.installer, "/AUTOINSTA " + folderArguments(p), p.root);
  ASSERT_NE(install.handle, nullptr);
  ASSERT_EQ(wintest::waitExit(install, 60000), 0u);
  wintest::EnvironmentValue record("LW_LOAD_RECORD", p.record);
  wintest::Process removal =
      wintest::start(uninstaller, "/AUTOINSTA \"/LWFOLDER:" + p.lw + "\"", p.root);
  ASSERT_NE(removal.handle, nullptr);
  EXPECT_EQ(wintest::waitExit(removal, 60000), 0u);
  EXPECT_FALSE(fixture::exists(p.lw));
  // In window mode it asks first, on its page; Cancel is control 7.
  wintest::Process window = wintest::start(uninstaller, "\"/LWFOLDER:" + p.lw + "\"", p.root);
  ASSERT_NE(window.handle, nullptr);
  HWND page = wintest::waitForWindow("LibWeave Uninstaller", window.id);
  EXPECT_NE(page, nullptr);
  if (page) wintest::pressButton(page, 7);
  EXPECT_EQ(wintest::waitExit(window), 0u);
  EXPECT_EQ(wintest::readFile(p.record), "");
}

// An unattended install, then the DLLs planted beside the installation's own uninstaller.
void installAndPlantBesideItsUninstaller(const Planted& p) {
  wintest::Process install =
      wintest::start(p.installer, "/AUTOINSTA " + folderArguments(p), p.root);
  ASSERT_NE(install.handle, nullptr);
  ASSERT_EQ(wintest::waitExit(install, 60000), 0u);
  ASSERT_TRUE(fixture::exists(p.lw + "Uninstall.exe"));
  std::string recorder = wintest::besideMe("load_recorder.dll");
  for (const std::string& dll : plantedNames())
    ASSERT_TRUE(CopyFileA(recorder.c_str(), (p.lw + fileName(dll)).c_str(), FALSE)) << dll;
}

// The installation's own uninstaller, started from its folder with DLLs planted beside it, hands
// over to its copy (which runs from a new folder that only administrators can write, so nothing can
// be planted beside it) and neither of the two loads one; the removal completes.
TEST(DllPlanting, TheInstallationsUninstallerAndItsCopyLoadNoPlantedDll) {
  ASSERT_TRUE(nativeFirstInEffect());
  Planted p = plant("own-uninstaller");
  ASSERT_NO_FATAL_FAILURE(installAndPlantBesideItsUninstaller(p));
  std::string uninstaller = p.lw + "Uninstall.exe";
  wintest::EnvironmentValue record("LW_LOAD_RECORD", p.record);
  std::string log = p.root + "uninstall.log";
  wintest::Process removal =
      wintest::start(uninstaller, "/AUTOINSTA \"/WRITELOG:" + log + "\"", p.root);
  ASSERT_NE(removal.handle, nullptr);
  // The planted DLLs are the user's files in lwFolder: kept and listed.
  EXPECT_EQ(wintest::waitExit(removal, 60000), 0u) << wintest::readFile(log);
  EXPECT_NE(wintest::readFile(log).find("\\LibWeave-"), std::string::npos) << "run by the copy";
  EXPECT_FALSE(fixture::exists(uninstaller));
  EXPECT_FALSE(fixture::exists(p.lw + "LibWeave.exe"));
  EXPECT_EQ(wintest::readFile(p.record), "");
}

// The same in window mode: the copy shows the uninstaller's page, and neither program has loaded a
// planted DLL by the time it is there; Cancel (control 7) leaves the installation as it was.
TEST(DllPlanting, TheInstallationsUninstallerAndItsCopyOpenTheirPageWithoutAPlantedDll) {
  ASSERT_TRUE(nativeFirstInEffect());
  Planted p = plant("own-uninstaller-window");
  ASSERT_NO_FATAL_FAILURE(installAndPlantBesideItsUninstaller(p));
  std::string uninstaller = p.lw + "Uninstall.exe";
  wintest::EnvironmentValue record("LW_LOAD_RECORD", p.record);
  wintest::Process removal = wintest::start(uninstaller, "", p.root);
  ASSERT_NE(removal.handle, nullptr);
  HWND page = wintest::waitForWindow("LibWeave Uninstaller", 0);
  ASSERT_NE(page, nullptr);
  DWORD copy = 0;
  GetWindowThreadProcessId(page, &copy);
  EXPECT_NE(copy, removal.id) << "the page is the copy's";
  EXPECT_EQ(wintest::readFile(p.record), "");
  wintest::pressButton(page, 7);
  for (int i = 0; i < 200 && IsWindow(page); ++i) Sleep(50);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(wintest::waitExit(removal), 0u);
  EXPECT_TRUE(fixture::exists(p.lw + "LibWeave.exe"));
  EXPECT_EQ(wintest::readFile(p.record), "");
}

}  // namespace
