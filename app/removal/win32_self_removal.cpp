#include <windows.h>

#include "app/install/install_record.h"
#include "app/install/installation_run.h"
#include "app/install/uninstall_entry.h"
#include "app/program/installer_state.h"
#include "app/program/options.h"
#include "app/program/os_version.h"
#include "app/program/program_end.h"
#include "app/program/run_log.h"
#include "app/removal/self_removal.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "runtime/file_channels.h"
#include "runtime/file_system.h"
#include "runtime/path_parts.h"
#include "runtime/system_library.h"

namespace SelfRemoval {

namespace {
constexpr int folderAttempts = 16;

void ownPath(Text& out) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  out.assign(n && n < sizeof path ? std::string_view(path, n) : std::string_view());
}

std::string_view folderOf(std::string_view path) {
  std::size_t slash = lastBackslash(path);
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view nameOf(std::string_view path) {
  return path.substr(folderOf(path).size());
}

void tempFolder(Text& out) {
  char path[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof path, path);
  out.assign(n && n < sizeof path ? std::string_view(path, n) : std::string_view());
  endFolderText(out);
}

using RandomCall = BOOLEAN(WINAPI*)(PVOID, ULONG);

// The system's random numbers where it has them (ADVAPI32's RtlGenRandom, from Windows XP on),
// mixed with what changes from run to run: the counter, the clock, the process and thread.
std::uint32_t unpredictableNumber() {
  std::uint32_t n = 0;
  auto random = reinterpret_cast<RandomCall>(
      reinterpret_cast<void*>(loadedFunction(advapiLibrary, "SystemFunction036")));
  if (random) random(&n, sizeof n);
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  std::uint32_t mixed[] = {counter.LowPart,      static_cast<std::uint32_t>(counter.HighPart),
                           now.dwLowDateTime,    GetCurrentProcessId(),
                           GetCurrentThreadId(), GetTickCount()};
  for (std::uint32_t v : mixed) n = (n ^ v) * 0x9E3779B1u + (n >> 15);
  return n;
}

// The table's numbers are the SDK's.
static_assert(builtinDomainRid == SECURITY_BUILTIN_DOMAIN_RID);
static_assert(administratorsRid == DOMAIN_ALIAS_RID_ADMINS);
static_assert(localSystemRid == SECURITY_LOCAL_SYSTEM_RID);
static_assert(fileAllAccess == FILE_ALL_ACCESS);
static_assert(objectInherit == OBJECT_INHERIT_ACE && containerInherit == CONTAINER_INHERIT_ACE);

template <typename Call>
Call advapiFunction(const char* name) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(loadedFunction(advapiLibrary, name)));
}

PSID allocatedSid(decltype(&AllocateAndInitializeSid) allocate, const NtSid& sid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID made = nullptr;
  return allocate(&nt, sid.count, sid.subAuthority[0], sid.subAuthority[1], 0, 0, 0, 0, 0, 0, &made)
             ? made
             : nullptr;
}

// Windows gives a new folder the descriptor of its creation; Wine keeps the one of a folder only
// when it is set afterwards. Set once more, the same descriptor changes nothing on Windows.
void setAgain(const Text& folder, PSECURITY_DESCRIPTOR descriptor) {
  auto set = advapiFunction<decltype(&SetFileSecurityA)>("SetFileSecurityA");
  if (set)
    set(folder.c_str(),
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
            PROTECTED_DACL_SECURITY_INFORMATION,
        descriptor);
}

// Nothing came in before the descriptor held.
bool isEmpty(const Text& folder) {
  if (!examineFolder(0, folder, "")) return false;
  for (int kind; (kind = nextFolderEntry()) != FolderEntry::end;) {
    Text name = folderEntryName();
    if (name != "." && name != "..") return false;
  }
  return true;
}

// A folder that did not exist before, made by this call, with descriptor where it is not null.
bool createFolder(Text& folder, const Text& temp, PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  for (int attempt = 0; attempt < folderAttempts; ++attempt) {
    copyFolderName(folder, temp, unpredictableNumber());
    if (CreateDirectoryA(folder.c_str(), descriptor ? &attributes : nullptr)) {
      if (!descriptor) return true;
      setAgain(folder, descriptor);
      return isEmpty(folder);
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// The copy's folder: on the NT family one that only administrators and the system may write
// into, or none where the system cannot make its descriptor (Windows NT 4: entries without
// inheritance would leave the copy's file to the token's default DACL, so the uninstaller does the
// removal itself instead); on the 95 family, which has no security, an ordinary new folder.
bool createOwnFolder(Text& folder) {
  Text temp;
  tempFolder(temp);
  if (temp.size() <= 1) return false;
  if (!isNtFamily()) return createFolder(folder, temp, nullptr);
  FolderDescriptor adminOnly(adminOnlyFolder);
  return adminOnly.descriptor() && createFolder(folder, temp, adminOnly.descriptor());
}

bool sameBytes(std::string_view a, std::string_view b) {
  Text first, second;
  std::uint32_t error = 0;
  return FileSystem::readWholeFile(a, first, error) &&
         FileSystem::readWholeFile(b, second, error) && first.view() == second.view();
}

using MoveFileExCall = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);

// NT family: each path (files first, then their folders) deleted when the system next starts.
void deleteAtRestartNt(const TextList& paths) {
  auto move =
      reinterpret_cast<MoveFileExCall>(reinterpret_cast<void*>(kernelFunction("MoveFileExA")));
  for (std::size_t i = 0; move && i < paths.size(); ++i) {
    Text path(paths[i]);
    if (path.endsWith("\\")) path.truncate(path.size() - 1);
    if (!move(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
      RunLog::line("note: not deleted at the next start:", path);
  }
}

// 95 family: WININIT.INI's "[rename]" section takes files only, by their short paths.
void deleteAtRestart95(const TextList& paths) {
  TextList shortPaths;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].endsWith("\\")) continue;
    char shortPath[MAX_PATH];
    DWORD n = GetShortPathNameA(paths[i].c_str(), shortPath, sizeof shortPath);
    if (n && n < sizeof shortPath) shortPaths.append(std::string_view(shortPath, n));
  }
  char windows[MAX_PATH];
  UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  if (shortPaths.empty() || !n || n >= sizeof windows) return;
  Text ini(std::string_view(windows, n));
  endFolderText(ini);
  ini.append(wininitFile);
  Text current, updated, failure;
  std::uint32_t error = 0;
  if (fileSizeOf(ini) >= 0 && !FileSystem::readWholeFile(ini, current, error))
    return;  // never clobbered
  addWininitRemovals(updated, current, shortPaths);
  if (!replaceWholeFile(ini, updated, 0, failure)) RunLog::line("note:", failure);
}

void deleteAtRestart(const TextList& paths) {
  if (isNtFamily())
    deleteAtRestartNt(paths);
  else
    deleteAtRestart95(paths);
}

// This program's file when it lies in the installation, or when it runs from a copy's folder,
// with everything it put there and the folder itself; nothing for a program anywhere else.
void scheduleOwnFiles(TextList& paths, std::string_view lwFolder) {
  Text own, temp;
  ownPath(own);
  tempFolder(temp);
  std::string_view folder = folderOf(own);
  bool copy = isCopyFolder(folder, temp);
  if (copy || sameFileName(folder, lwFolder)) paths.append(own);
  if (!copy) return;
  Text original(folder);
  original.append(nameOf(own));
  original.append(originalSuffix);
  if (fileSizeOf(original) >= 0) paths.append(original);
  paths.append(folder);
}
}  // namespace

FolderDescriptor::FolderDescriptor(const FolderSecurity& security) {
  auto allocate = advapiFunction<decltype(&AllocateAndInitializeSid)>("AllocateAndInitializeSid");
  freeSid_ = advapiFunction<decltype(&FreeSid)>("FreeSid");
  auto initialize =
      advapiFunction<decltype(&InitializeSecurityDescriptor)>("InitializeSecurityDescriptor");
  auto initializeAcl = advapiFunction<decltype(&InitializeAcl)>("InitializeAcl");
  auto allow = advapiFunction<decltype(&AddAccessAllowedAceEx)>("AddAccessAllowedAceEx");
  auto setOwner =
      advapiFunction<decltype(&SetSecurityDescriptorOwner)>("SetSecurityDescriptorOwner");
  auto setDacl = advapiFunction<decltype(&SetSecurityDescriptorDacl)>("SetSecurityDescriptorDacl");
  auto setControl =
      advapiFunction<decltype(&SetSecurityDescriptorControl)>("SetSecurityDescriptorControl");
  if (!allocate || !freeSid_ || !initialize || !initializeAcl || !allow || !setOwner || !setDacl ||
      !setControl)
    return;
  owner_ = allocatedSid(allocate, security.owner);
  auto acl = reinterpret_cast<PACL>(acl_);
  if (!owner_ || !initialize(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !initializeAcl(acl, sizeof acl_, ACL_REVISION))
    return;
  for (const Allowed& entry : security.allowed) {
    PSID trustee = allocatedSid(allocate, entry.trustee);
    bool added = trustee && allow(acl, ACL_REVISION, entry.inheritance, entry.access, trustee);
    if (trustee) freeSid_(trustee);  // the entry holds a copy
    if (!added) return;
  }
  SECURITY_DESCRIPTOR_CONTROL protection = security.protectedDacl ? SE_DACL_PROTECTED : 0;
  made_ = setOwner(&descriptor_, owner_, FALSE) && setDacl(&descriptor_, TRUE, acl, FALSE) &&
          setControl(&descriptor_, SE_DACL_PROTECTED, protection);
}

FolderDescriptor::~FolderDescriptor() {
  if (owner_) freeSid_(owner_);
}

void leaveInstallation() {
  // The folder is read as the removal will read it: the options, else the program's own folder.
  InstallerState options;
  ParameterReader parameters(GetCommandLineA());
  readOptions(options, parameters);
  Text own;
  ownPath(own);
  if (options.lwFolder.empty()) options.lwFolder.assign(folderOf(own));
  endFolderText(options.lwFolder);
  std::string_view lw = options.lwFolder.view();
  if (own.size() <= lw.size() || !sameFileName(own.view().substr(0, lw.size()), lw)) return;

  Text folder;
  if (!createOwnFolder(folder)) return;
  Text copy(folder);
  copy.append(nameOf(own));
  if (!CopyFileA(own.c_str(), copy.c_str(), TRUE) || !sameBytes(own, copy)) {
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
    return;
  }
  Text line;
  copyCommandLine(line, copy, argumentsAfterProgram(GetCommandLineA()), lw);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(copy.c_str(), const_cast<char*>(line.c_str()), nullptr, nullptr, FALSE, 0,
                      nullptr, folder.c_str(), &start, &started)) {
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
    return;
  }
  CloseHandle(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = failedRunExitCode;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  ExitProcess(code);
}

void beforeRemoval(std::string_view lwFolder, Leftovers& left) {
  Text own, temp;
  ownPath(own);
  tempFolder(temp);
  std::string_view folder = folderOf(own);
  left.original.clear();
  if (sameFileName(folder, lwFolder) || isCopyFolder(folder, temp)) {
    left.original.assign(lwFolder);
    left.original.append(nameOf(own));
  }
  Text path(lwFolder), record;
  path.append(InstallRecord::fileName);
  std::uint32_t error = 0;
  if (!FileSystem::readWholeFile(path, record, error)) record.clear();
  foldersAround(left.around, record, lwFolder);
}

void finishRemoval(std::string_view lwFolder, const Leftovers& left) {
  Text own;
  ownPath(own);
  const Text& original = left.original;
  TextList later;
  if (original.empty()) {
    // An uninstaller outside the installation: the removal took everything.
  } else if (!sameFileName(original, own) && fileSizeOf(original) >= 0 &&
             sameBytes(original, own)) {
    SetFileAttributesA(original.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(original.c_str())) {
      RunLog::line("removed:", original);
    } else {
      // Still running (it waits for this copy): renamed out of the installation instead.
      Text parked(folderOf(own));
      parked.append(nameOf(own));
      parked.append(originalSuffix);
      if (MoveFileA(original.c_str(), parked.c_str())) {
        RunLog::line("removed:", original);
      } else {
        later.append(original);
        later.append(lwFolder);
      }
    }
  } else if (sameFileName(original, own)) {
    // The removal ran in the installation's own uninstaller: it goes at the next start.
    later.append(lwFolder);
  }
  Text folder(lwFolder);
  if (RemoveDirectoryA(folder.c_str())) {
    RunLog::line("removed:", folder);
    for (std::size_t i = 0; i < left.around.size(); ++i)
      if (RemoveDirectoryA(left.around[i].c_str())) RunLog::line("removed:", left.around[i]);
  }
  UninstallEntry::removeEntry(lwFolder);
  TextList leftBehind;
  scheduleOwnFiles(leftBehind, lwFolder);
  for (std::size_t i = 0; i < later.size(); ++i) leftBehind.append(later[i]);
  // Files before the folders that hold them.
  TextList ordered;
  for (std::size_t pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < leftBehind.size(); ++i)
      if (leftBehind[i].endsWith("\\") == (pass == 1)) ordered.append(leftBehind[i]);
  deleteAtRestart(ordered);
}

void leaveNothingBehind() {
  Text own, temp;
  ownPath(own);
  tempFolder(temp);
  if (!isCopyFolder(folderOf(own), temp)) return;
  TextList paths;
  scheduleOwnFiles(paths, {});
  deleteAtRestart(paths);
}

}  // namespace SelfRemoval
