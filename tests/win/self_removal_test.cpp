// The uninstaller in lwFolder takes its own file away under Wine: it runs a copy of itself from a
// new folder inside the temporary folder whose security descriptor lets only administrators and
// the system write (read back here on the NT families), waits for it and ends with its exit code;
// the copy removes the installation, the original's file and the Add/Remove Programs entry, and
// leaves itself to be deleted at the next start (MoveFileExA on the NT family, WININIT.INI on the
// 95 family). Its page is read through the UI driver.
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "app/removal/self_removal.h"
#include "tests/fixtures/pb_fixture.h"
#include "tests/win/page_session.h"

namespace {
using wintest::readFile;

const std::string program = "Remove LibWeave.exe";
const std::string title = "LibWeave Uninstaller";
const char entryKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LibWeave";
const char pendingKey[] = "System\\CurrentControlSet\\Control\\Session Manager";

// The installed uninstaller and its copy play this Windows family (empty: Wine's default).
class Family {
 public:
  explicit Family(const std::string& family) {
    std::string key = "Software\\Wine\\AppDefaults\\" + program;
    if (family.empty()) {
      RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    } else {
      RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Version", REG_SZ, family.c_str(),
                      static_cast<DWORD>(family.size() + 1));
    }
  }
  ~Family() {
    RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + program).c_str());
  }
};

struct Installed {
  pages::Folders f;
  std::string uninstaller;
};

Installed install(const std::string& name, const std::string& family) {
  Installed i{pages::fixture(name), {}};
  std::string setup = "LibWeaveSetup-publisher" + (family.empty() ? "" : "-" + family) + ".exe";
  wintest::Process p = wintest::start(wintest::besideMe(setup),
                                      "/AUTOINSTA " + pages::folderOptions(i.f.pb, i.f.lw));
  EXPECT_EQ(wintest::waitExit(p, 60000), 0u);
  i.uninstaller = i.f.lw + program;
  EXPECT_TRUE(pages::exists(i.uninstaller));
  return i;
}

std::string tempFolder() {
  char path[MAX_PATH];
  DWORD n = GetTempPathA(sizeof path, path);
  return std::string(path, n);
}

std::string imageOf(HANDLE process) {
  char image[MAX_PATH] = {};
  DWORD length = sizeof image;
  return QueryFullProcessImageNameA(process, 0, image, &length) ? std::string(image, length) : "";
}

std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('\\') + 1);
}

// "<temp>LibWeave-XXXXXXXX\" with eight upper-case hexadecimal digits.
bool isCopyFolder(const std::string& folder) {
  std::string temp = tempFolder();
  if (_strnicmp(folder.c_str(), temp.c_str(), temp.size()) != 0) return false;
  std::string name = folder.substr(temp.size());
  if (name.size() != 18 || name.compare(0, 9, "LibWeave-") != 0 || name.back() != '\\')
    return false;
  return name.find_first_not_of("0123456789ABCDEF", 9) == 17;
}

std::string sidString(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string s = text;
  LocalFree(text);
  return s;
}

// One entry of a DACL as the system reads it.
struct Entry {
  std::string trustee;
  int type;
  DWORD access;
  int flags;
};

// A descriptor as the system reads it: its revisions, owner, whether it has a group and a SACL, its
// control bits, and every entry of its DACL, in order.
struct Read {
  bool valid = false;
  DWORD revision = 0, aclRevision = 0;
  std::string owner;
  bool group = true, sacl = true, dacl = false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  std::vector<Entry> entries;
};

Read readDescriptor(PSECURITY_DESCRIPTOR sd) {
  Read r;
  r.valid = IsValidSecurityDescriptor(sd);
  PSID sid = nullptr;
  PACL acl = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  if (GetSecurityDescriptorOwner(sd, &sid, &defaulted) && sid) r.owner = sidString(sid);
  sid = nullptr;
  r.group = !GetSecurityDescriptorGroup(sd, &sid, &defaulted) || sid;
  r.sacl = !GetSecurityDescriptorSacl(sd, &present, &acl, &defaulted) || present;
  GetSecurityDescriptorControl(sd, &r.control, &r.revision);
  acl = nullptr;
  r.dacl = GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted) && present && acl;
  if (r.dacl) r.aclRevision = acl->AclRevision;
  for (DWORD i = 0; r.dacl && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) {
      r.entries.push_back({"<unreadable>", -1, 0, -1});
      continue;
    }
    // An allowing and a denying entry are laid out alike; other kinds are told by their type.
    auto entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    int type = entry->Header.AceType;
    bool plain = type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE;
    r.entries.push_back({plain ? sidString(&entry->SidStart) : "<another kind>", type, entry->Mask,
                         entry->Header.AceFlags});
  }
  return r;
}

// A file's descriptor (owner and DACL) as the file system gives it back.
Read descriptorOf(const std::string& path) {
  DWORD needed = 0;
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  GetFileSecurityA(path.c_str(), what, nullptr, 0, &needed);
  std::vector<BYTE> sd(needed ? needed : 1);
  if (!GetFileSecurityA(path.c_str(), what, sd.data(), needed, &needed)) return {};
  return readDescriptor(sd.data());
}

bool hasTrustee(const Read& d, const std::string& sid) {
  for (const Entry& e : d.entries)
    if (e.trustee == sid) return true;
  return false;
}

// The copy's folder read back. Windows keeps the descriptor the folder was created with (see
// TheDescriptorAsTheSystemReadsIt). Wine keeps a file's descriptor only as its Unix mode bits:
// there the folder reads back as owned by the one account Wine runs every program as (an
// administrator), with entries for that account and SYSTEM, and none for Everyone, the Users or the
// authenticated users, whom a folder made beside it without a descriptor lets in.
void expectAdministratorsOnly(const std::string& folder) {
  SCOPED_TRACE(folder);
  Read copy = descriptorOf(folder);
  ASSERT_TRUE(copy.dacl) << "no DACL lets everybody in";
  ASSERT_FALSE(copy.entries.empty());
  for (const Entry& e : copy.entries) {
    EXPECT_TRUE(e.trustee == "S-1-5-32-544" || e.trustee == "S-1-5-18" || e.trustee == copy.owner)
        << e.trustee;
    EXPECT_EQ(e.type, ACCESS_ALLOWED_ACE_TYPE) << e.trustee;
  }
  for (const char* others : {"S-1-1-0", "S-1-5-32-545", "S-1-5-11"})
    EXPECT_FALSE(hasTrustee(copy, others)) << others;
  std::string plain = tempFolder() + "LibWeave-test-plain\\";
  CreateDirectoryA(plain.c_str(), nullptr);
  Read ordinary = descriptorOf(plain);
  RemoveDirectoryA(plain.c_str());
  EXPECT_TRUE(hasTrustee(ordinary, "S-1-1-0"))
      << "a folder without the descriptor lets in Everyone";
}

std::vector<std::string> pendingDeletions() {
  std::vector<char> value(65536);
  DWORD type = 0, size = static_cast<DWORD>(value.size());
  std::vector<std::string> out;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, pendingKey, "PendingFileRenameOperations", RRF_RT_ANY, &type,
                   value.data(), &size) != ERROR_SUCCESS)
    return out;
  // Pairs of source and target; a deletion has an empty target.
  std::vector<std::string> strings;
  for (std::size_t at = 0; at < size && value[at];) {
    strings.emplace_back(value.data() + at);
    at += strings.back().size() + 1;
    if (at < size && value[at] == 0) {
      strings.emplace_back();
      ++at;
    }
  }
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2)
    if (strings[i + 1].empty()) out.push_back(strings[i]);
  return out;
}

void clearPendingDeletions() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pendingKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, "PendingFileRenameOperations");
    RegCloseKey(key);
  }
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& s : list)
    if (_stricmp(s.c_str(), item.c_str()) == 0) return true;
  return false;
}

bool entryExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, entryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

int buttonWidth() {
  return std::max({pages::measuredWidth("Remove"), pages::measuredWidth("Cancel"),
                   pages::measuredWidth("Finish")}) +
         4;
}

// The copy's command line in the log it writes: its "start:" line.
std::string copyPathFromLog(const std::string& log) {
  std::size_t at = log.find("start: \"");
  if (at == std::string::npos) return "";
  at += 8;
  return log.substr(at, log.find('"', at) - at);
}

// What the copy's folder must grant, in the SDK's words: all file access for Administrators and
// SYSTEM, inherited by files and folders in it, nothing to anybody else.
const Entry adminOnlyEntries[] = {
    {"S-1-5-32-544", ACCESS_ALLOWED_ACE_TYPE, FILE_ALL_ACCESS,
     OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
    {"S-1-5-18", ACCESS_ALLOWED_ACE_TYPE, FILE_ALL_ACCESS,
     OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
};

// The descriptor the copy's folder is created with, read by the system's own parser: owner
// Administrators (BA), no group, no SACL, a protected DACL (P) that allows all file access (FA)
// to Administrators and SYSTEM (SY), inherited by files and folders in it (OICI), and nothing to
// anybody else.
TEST(OwnFileRemovalDescriptor, TheDescriptorAsTheSystemReadsIt) {
  SelfRemoval::FolderDescriptor made(SelfRemoval::adminOnlyFolder);
  PSECURITY_DESCRIPTOR sd = made.descriptor();
  ASSERT_NE(sd, nullptr);
  Read r = readDescriptor(sd);
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.revision, DWORD{SECURITY_DESCRIPTOR_REVISION});
  EXPECT_EQ(r.owner, "S-1-5-32-544");
  EXPECT_FALSE(r.group);
  EXPECT_FALSE(r.sacl);
  EXPECT_TRUE(r.control & SE_DACL_PROTECTED) << "nothing inherited from the folder above";
  ASSERT_TRUE(r.dacl) << "no DACL lets everybody in";
  EXPECT_EQ(r.aclRevision, DWORD{ACL_REVISION});
  ASSERT_EQ(r.entries.size(), std::size(adminOnlyEntries)) << "nobody else";
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    SCOPED_TRACE(i);
    const Entry& got = r.entries[i];
    const Entry& want = adminOnlyEntries[i];
    EXPECT_EQ(got.trustee, want.trustee);
    EXPECT_EQ(got.type, want.type) << "an allowing entry";
    EXPECT_EQ(got.access, want.access) << "all file access";
    EXPECT_EQ(got.flags, want.flags) << "inherited by files and folders, itself not inherited";
  }
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
      sd, SDDL_REVISION_1,
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
          SACL_SECURITY_INFORMATION,
      &text, nullptr));
  EXPECT_STREQ(text, "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  LocalFree(text);
}

class OwnFileRemoval : public ::testing::Test {
 protected:
  void SetUp() override { clearPendingDeletions(); }
  void TearDown() override { clearPendingDeletions(); }
};

TEST_F(OwnFileRemoval, TheCopyRunsFromAFolderOnlyAdministratorsCanWriteAndShowsThePage) {
  for (const char* family : {"winxp", ""}) {
    SCOPED_TRACE(*family ? family : "default");
    Family plays(family);
    Installed i = install(std::string("page-") + (*family ? family : "default"), family);
    wintest::Process original = wintest::start(i.uninstaller, "", i.f.root);
    ASSERT_NE(original.handle, nullptr);
    HWND window = uidriver::waitWindow(title, 30000);
    ASSERT_NE(window, nullptr) << pages::shownBy(original.id);
    DWORD copyId = 0;
    GetWindowThreadProcessId(window, &copyId);
    EXPECT_NE(copyId, original.id) << "the page is the copy's";
    HANDLE copy = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, copyId);
    ASSERT_NE(copy, nullptr);
    std::string copyPath = imageOf(copy);
    std::string copyFolder = folderOf(copyPath);
    EXPECT_TRUE(isCopyFolder(copyFolder)) << copyPath;
    EXPECT_EQ(copyPath.substr(copyFolder.size()), program);
    EXPECT_EQ(readFile(copyPath), readFile(i.uninstaller));
    expectAdministratorsOnly(copyFolder);

    SIZE client = uidriver::clientSize(window);
    EXPECT_EQ(client.cx, pages::windowWidth);
    EXPECT_EQ(client.cy, pages::windowHeight);
    const int b = buttonWidth();
    const int w = pages::windowWidth;
    pages::expectControls(
        window, {{0, "Static", "Remove LibWeave from " + i.f.lw + "?", 4, 28, 388, 80,
                  pages::labelStyle, 0},
                 {6, "Button", "Remove", w - 2 * b - 8, 112, b, 32, pages::buttonStyle, 0},
                 {7, "Button", "Cancel", w - b - 4, 112, b, 32, pages::buttonStyle, 0}});
    pages::click(window, 6);
    const std::string done = "LibWeave was removed from " + i.f.lw + ".";
    ASSERT_TRUE(pages::waitText(window, 0, done)) << pages::shownBy(copyId);
    pages::expectControls(window,
                          {{0, "Static", done, 4, 28, 388, 80, pages::labelStyle, 0},
                           {3, "Button", "Finish", w - b - 4, 112, b, 32, pages::buttonStyle, 0}});
    pages::click(window, 3);

    DWORD originalExit = wintest::waitExit(original, 30000);
    EXPECT_EQ(WaitForSingleObject(copy, 10000), WAIT_OBJECT_0);
    DWORD copyExit = STILL_ACTIVE;
    GetExitCodeProcess(copy, &copyExit);
    CloseHandle(copy);
    EXPECT_EQ(originalExit, copyExit);
    EXPECT_EQ(originalExit, 0u);
    EXPECT_FALSE(pages::exists(i.uninstaller));
    EXPECT_FALSE(pages::exists(i.f.lw));
    EXPECT_FALSE(entryExists());
    // The copy, the original's file parked beside it, then their folder: at the next start.
    std::vector<std::string> pending = pendingDeletions();
    EXPECT_TRUE(contains(pending, "\\??\\" + copyPath));
    EXPECT_TRUE(contains(pending, "\\??\\" + copyPath + ".original"));
    EXPECT_TRUE(contains(pending, "\\??\\" + copyFolder.substr(0, copyFolder.size() - 1)));
    clearPendingDeletions();
  }
}

// Files the user added are kept: the completion text says so above a read-only box that lists
// them.
TEST_F(OwnFileRemoval, ThePageListsTheKeptFiles) {
  Installed i = install("page-kept", "");
  wintest::writeFile(i.f.lw + "My notes.txt", "mine\r\n");
  wintest::Process original = wintest::start(i.uninstaller, "", i.f.root);
  HWND window = uidriver::waitWindow(title, 30000);
  ASSERT_NE(window, nullptr);
  pages::click(window, 6);
  const std::string done = "LibWeave was removed from " + i.f.lw +
                           ".\nThese files were changed or added after the installation and were "
                           "kept:";
  ASSERT_TRUE(pages::waitText(window, 0, done));
  const int b = buttonWidth();
  constexpr DWORD textBoxStyle = 0x50230844;  // visible child, group, tab stop, vertical scroll,
                                              // several lines, scrolled, read-only
  pages::expectControls(
      window,
      {{0, "Static", done, 4, 4, 388, 40, pages::labelStyle, 0},
       {1, "Edit", i.f.lw + "My notes.txt", 4, 48, 388, 60, textBoxStyle, WS_EX_CLIENTEDGE},
       {3, "Button", "Finish", pages::windowWidth - b - 4, 112, b, 32, pages::buttonStyle, 0}});
  pages::click(window, 3);
  EXPECT_EQ(wintest::waitExit(original, 30000), 0u);
  EXPECT_TRUE(pages::exists(i.f.lw + "My notes.txt"));
  EXPECT_FALSE(pages::exists(i.uninstaller));
}

// An installation folder whose parents the installation created: the installation's own
// uninstaller leaves PureBasic's folder as it was before, those parents gone too.
TEST_F(OwnFileRemoval, TheFoldersCreatedAroundTheInstallationGoToo) {
  pages::Folders f = pages::fixture("around");
  std::string before = fixture::treeDigest(f.pb);
  std::string lw = f.pb + "Add-ons\\Weave\\LibWeave\\";
  wintest::Process p = wintest::start(wintest::besideMe("LibWeaveSetup-publisher.exe"),
                                      "/AUTOINSTA " + pages::folderOptions(f.pb, lw));
  ASSERT_EQ(wintest::waitExit(p, 60000), 0u);
  ASSERT_TRUE(pages::exists(lw + program));
  p = wintest::start(lw + program, "/AUTOINSTA", f.root);
  EXPECT_EQ(wintest::waitExit(p, 60000), 0u);
  EXPECT_FALSE(pages::exists(f.pb + "Add-ons"));
  EXPECT_EQ(fixture::treeDigest(f.pb), before);
}

// Unattended, the exit code that a deployment tool sees is the copy's: 0 when files were kept
// (the removal succeeded; the list stays), 1603 when it failed (and then the uninstaller stays
// with everything else).
TEST_F(OwnFileRemoval, TheOriginalEndsWithTheCopysExitCode) {
  Installed kept = install("kept", "");
  wintest::writeFile(kept.f.lw + "My notes.txt", "mine\r\n");
  std::string log = kept.f.root + "uninstall.log";
  wintest::Process run =
      wintest::start(kept.uninstaller, "/AUTOINSTA \"/WRITELOG:" + log + "\"", kept.f.root);
  EXPECT_EQ(wintest::waitExit(run, 60000), 0u) << readFile(log);
  EXPECT_TRUE(isCopyFolder(folderOf(copyPathFromLog(readFile(log))))) << readFile(log);
  EXPECT_FALSE(pages::exists(kept.uninstaller));
  EXPECT_TRUE(pages::exists(kept.f.lw + "My notes.txt"));
  EXPECT_NE(readFile(kept.f.lw + "LibWeave kept files.txt").find("My notes.txt"),
            std::string::npos);

  Installed damaged = install("damaged", "");
  std::string record = readFile(damaged.f.lw + "LibWeave.record");
  record[record.size() / 2] ^= 1;
  wintest::writeFile(damaged.f.lw + "LibWeave.record", record);
  log = damaged.f.root + "uninstall.log";
  run = wintest::start(damaged.uninstaller, "/AUTOINSTA \"/WRITELOG:" + log + "\"", damaged.f.root);
  EXPECT_EQ(wintest::waitExit(run, 60000), 1603u) << readFile(log);
  EXPECT_TRUE(pages::exists(damaged.uninstaller));
  EXPECT_TRUE(pages::exists(damaged.f.lw + "LibWeave.exe"));
  // The copy leaves only itself, to go at the next start.
  std::string copyPath = copyPathFromLog(readFile(log));
  EXPECT_TRUE(contains(pendingDeletions(), "\\??\\" + copyPath));
}

// Cancel removes nothing; the copy is left to go at the next start.
TEST_F(OwnFileRemoval, CancelRemovesNothing) {
  Installed i = install("cancel", "");
  std::string before = fixture::treeDigest(i.f.pb);
  wintest::Process original = wintest::start(i.uninstaller, "", i.f.root);
  HWND window = uidriver::waitWindow(title, 30000);
  ASSERT_NE(window, nullptr);
  pages::click(window, 7);
  EXPECT_EQ(wintest::waitExit(original, 30000), 0u);
  EXPECT_EQ(fixture::treeDigest(i.f.pb), before);
  EXPECT_TRUE(entryExists());
  bool copyPending = false;
  for (const std::string& path : pendingDeletions())
    copyPending |= path.find("\\LibWeave-") != std::string::npos;
  EXPECT_TRUE(copyPending);
}

// The 95 family has no security descriptors and no MoveFileExA: the copy runs from a new folder
// all the same, and its files are listed in WININIT.INI's "[rename]" section by their short paths.
TEST_F(OwnFileRemoval, OnThe95FamilyWininitDeletesTheCopy) {
  Family plays("win95");
  Installed i = install("win95", "win95");
  char windows[MAX_PATH];
  UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  std::string ini = std::string(windows, n) + "\\WININIT.INI";
  std::string old = readFile(ini);
  std::string log = i.f.root + "uninstall.log";
  wintest::Process run =
      wintest::start(i.uninstaller, "/AUTOINSTA \"/WRITELOG:" + log + "\"", i.f.root);
  EXPECT_EQ(wintest::waitExit(run, 60000), 0u) << readFile(log);
  EXPECT_FALSE(pages::exists(i.f.lw));
  EXPECT_FALSE(entryExists());
  std::string copyPath = copyPathFromLog(readFile(log));
  ASSERT_TRUE(isCopyFolder(folderOf(copyPath))) << readFile(log);
  std::string text = readFile(ini);
  EXPECT_EQ(text.substr(0, old.size()), old);
  for (const std::string& file : {copyPath, copyPath + ".original"}) {
    char shortPath[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameA(file.c_str(), shortPath, sizeof shortPath), 0u) << file;
    EXPECT_NE(text.find("[rename]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("NUL=" + std::string(shortPath) + "\r\n"), std::string::npos) << text;
  }
  EXPECT_TRUE(pendingDeletions().empty());
  if (old.empty())
    DeleteFileA(ini.c_str());
  else
    wintest::writeFile(ini, old);
}

}  // namespace
