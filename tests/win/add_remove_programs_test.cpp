// The Add/Remove Programs entry under Wine: an unattended installation writes the key
// HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LibWeave with every value (read back
// here, on the Windows families of both lines), the quiet uninstall command it names removes the
// add-on and the key with it; an installation whose key cannot be written still works, one built
// without an uninstaller writes no key, and removing one installation leaves the entry of another.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/fixtures/pb_fixture.h"
#include "tests/win/wintest.h"

namespace {
using wintest::readFile;

const char keyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LibWeave";
const std::string uninstaller = "Remove LibWeave.exe";

using fixture::Target;

DWORD runCommand(const std::string& commandLine) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return STILL_ACTIVE;
  CloseHandle(pi.hThread);
  wintest::Process p{pi.hProcess, pi.dwProcessId};
  return wintest::waitExit(p, 60000);
}

DWORD install(const std::string& setup, const Target& t) {
  return runCommand("\"" + wintest::besideMe(setup) + "\" " + fixture::folderArguments(t) +
                    " \"/WRITELOG:" + t.root + "install.log\"");
}

bool keyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A text value ("<none>" when it is missing or of another type).
std::string text(const char* name) {
  char value[1024] = {};
  DWORD type = 0, size = sizeof value - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, keyPath, name, RRF_RT_ANY, &type, value, &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return "<none>";
  return value;
}

DWORD number(const char* name) {
  DWORD value = 0xDEADBEEF, type = 0, size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, keyPath, name, RRF_RT_ANY, &type, &value, &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return 0xDEADBEEF;
  return value;
}

void deleteKey() {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath);
}

// The bytes the record says the run wrote (its "F", "H" and "M" lines), in KiB rounded up.
DWORD recordedKib(const std::string& record) {
  unsigned long long total = 0;
  for (std::size_t at = 0; at < record.size();) {
    std::size_t end = record.find("\r\n", at);
    std::string line = record.substr(at, end - at);
    at = end == std::string::npos ? record.size() : end + 2;
    if (line.size() > 2 && (line[0] == 'F' || line[0] == 'H' || line[0] == 'M') && line[1] == ' ')
      total += std::stoull(line.substr(2));
  }
  return static_cast<DWORD>((total + 1023) / 1024);
}

class AddRemovePrograms : public ::testing::Test {
 protected:
  void SetUp() override { deleteKey(); }
  void TearDown() override { deleteKey(); }
};

TEST_F(AddRemovePrograms, TheEntryOfAnInstallationAndItsRemoval) {
  for (const char* family : {"win95", "winxp", "default"}) {
    SCOPED_TRACE(family);
    Target t = fixture::target(std::string("entry-") + family);
    ASSERT_EQ(install(std::string("LibWeaveSetup-publisher-") + family + ".exe", t), 0u)
        << readFile(t.root + "install.log");
    ASSERT_TRUE(fixture::exists(t.lw + uninstaller));
    const std::string program = t.lw + uninstaller;
    EXPECT_EQ(text("DisplayName"), "LibWeave 2.5 pages");
    EXPECT_EQ(text("DisplayVersion"), "2.5 pages");
    // COMPANY "Weave & Söhne" of the build, from the installer's version record, in the ANSI
    // code page.
    EXPECT_EQ(text("Publisher"), "Weave & S\xF6hne");
    EXPECT_EQ(text("InstallLocation"), t.lw.substr(0, t.lw.size() - 1));
    EXPECT_EQ(text("UninstallString"), "\"" + program + "\"");
    EXPECT_EQ(text("QuietUninstallString"), "\"" + program + "\" /AUTOINSTA");
    EXPECT_EQ(text("DisplayIcon"), program + ",0");
    DWORD kib = number("EstimatedSize");
    EXPECT_EQ(kib, recordedKib(readFile(t.lw + "LibWeave.record")));
    EXPECT_GT(kib, 0u);
    EXPECT_EQ(number("NoModify"), 1u);
    EXPECT_EQ(number("NoRepair"), 1u);

    // What Windows runs for an unattended removal: the add-on and the entry go.
    EXPECT_EQ(runCommand(text("QuietUninstallString")), 0u);
    EXPECT_FALSE(fixture::exists(t.lw));
    EXPECT_FALSE(keyExists());
  }
}

// A build without COMPANY writes no Publisher, and takes away the one an earlier build left.
TEST_F(AddRemovePrograms, NoPublisherWithoutCompany) {
  Target t = fixture::target("nocompany");
  ASSERT_EQ(install("LibWeaveSetup-publisher.exe", t), 0u);
  ASSERT_EQ(text("Publisher"), "Weave & S\xF6hne");
  ASSERT_EQ(install("LibWeaveSetup-pages.exe", t), 0u) << readFile(t.root + "install.log");
  EXPECT_EQ(text("Publisher"), "<none>");
  EXPECT_EQ(text("DisplayName"), "LibWeave 2.5 pages");
  EXPECT_EQ(text("UninstallString"), "\"" + t.lw + "Uninstall.exe\"");
}

TEST_F(AddRemovePrograms, NoUninstallerNoEntry) {
  Target t = fixture::target("nouninstaller");
  ASSERT_EQ(install("LibWeaveSetup-nouninstaller.exe", t), 0u);
  EXPECT_TRUE(fixture::exists(t.lw + "LibWeave.exe"));
  EXPECT_FALSE(fixture::exists(t.lw + "Uninstall.exe"));
  EXPECT_FALSE(keyExists());
}

// The key cannot be written: under Wine a key's access list does not stop its writer, so the key's
// name is made a registry link to a place that cannot be created, and the run's own call to
// create the key fails as a denied one would.
TEST_F(AddRemovePrograms, AnInstallationWhoseKeyCannotBeWrittenStillWorks) {
  HKEY link = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr,
                            REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &link, &disposition),
            ERROR_SUCCESS);
  const wchar_t target[] = L"\\Registry\\Machine\\NoSuchHive\\LibWeave";
  ASSERT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                           reinterpret_cast<const BYTE*>(target), sizeof target - sizeof(wchar_t)),
            ERROR_SUCCESS);
  RegCloseKey(link);
  HKEY probe = nullptr;
  ASSERT_NE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &probe, &disposition),
            ERROR_SUCCESS)
      << "the key can be written after all";

  Target t = fixture::target("denied");
  EXPECT_EQ(install("LibWeaveSetup-publisher.exe", t), 0u);
  EXPECT_TRUE(fixture::exists(t.lw + "LibWeave.exe"));
  EXPECT_TRUE(fixture::exists(t.lw + uninstaller));
  std::string log = readFile(t.root + "install.log");
  EXPECT_NE(log.find("note: no Add/Remove Programs entry: Unable to create HKEY_LOCAL_MACHINE\\" +
                     std::string(keyPath)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("exit code: 0"), std::string::npos);

  // The link itself goes (opened as a link, deleted through the native call).
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, REG_OPTION_OPEN_LINK, DELETE, &link),
            ERROR_SUCCESS);
  using DeleteKeyCall = LONG(WINAPI*)(HANDLE);
  auto deleteNative = reinterpret_cast<DeleteKeyCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
  ASSERT_NE(deleteNative, nullptr);
  EXPECT_EQ(deleteNative(link), 0);
  RegCloseKey(link);
}

// The entry names the installation it was written for: removing another one leaves it.
TEST_F(AddRemovePrograms, RemovingAnotherInstallationKeepsTheEntry) {
  Target first = fixture::target("first");
  Target second = fixture::target("second");
  ASSERT_EQ(install("LibWeaveSetup-publisher.exe", first), 0u);
  ASSERT_EQ(install("LibWeaveSetup-publisher.exe", second), 0u);
  ASSERT_EQ(text("InstallLocation"), second.lw.substr(0, second.lw.size() - 1));
  EXPECT_EQ(runCommand("\"" + first.lw + uninstaller + "\" /AUTOINSTA"), 0u);
  EXPECT_FALSE(fixture::exists(first.lw));
  EXPECT_EQ(text("InstallLocation"), second.lw.substr(0, second.lw.size() - 1));
  EXPECT_EQ(runCommand("\"" + second.lw + uninstaller + "\" /AUTOINSTA"), 0u);
  EXPECT_FALSE(keyExists());
}

TEST_F(AddRemovePrograms, ALocationLongerThanAPathIsNoInstallationsOwn) {
  // The uninstaller looks at the first MAX_PATH bytes only when the value fits in them: a longer
  // value that begins with this installation's folder names another one.
  Target t = fixture::target("long");
  ASSERT_EQ(install("LibWeaveSetup-publisher.exe", t), 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const std::string longer = t.lw + std::string(2 * MAX_PATH, 'x');
  ASSERT_EQ(RegSetValueExA(key, "InstallLocation", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(longer.c_str()),
                           static_cast<DWORD>(longer.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(runCommand("\"" + t.lw + uninstaller + "\" /AUTOINSTA"), 0u);
  EXPECT_FALSE(fixture::exists(t.lw));
  EXPECT_TRUE(keyExists());
}

}  // namespace
