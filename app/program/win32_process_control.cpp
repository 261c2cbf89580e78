#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <cstring>

#include "app/program/installer_state.h"
#include "app/program/os_version.h"
#include "app/program/process_control.h"
#include "app/program/program_end.h"
#include "runtime/window_layer.h"

namespace {

using namespace ProcessControl;

using EnumProcessesCall = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesCall = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using ModuleBaseNameCall = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
using SnapshotCall = HANDLE(WINAPI*)(DWORD, DWORD);
using ProcessEntryCall = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);

static_assert(sizeof(PROCESSENTRY32) == processEntryBytes);

// Single thread, called once: the buffers need not sit on the stack.
DWORD processIds[processIdBufferBytes / sizeof(DWORD)];
char baseName[baseNameBufferBytes];

// The installer's own mutex: held from its creation until the process ends, never closed.
HANDLE ownMutex = nullptr;

// The three functions of names, looked up in library slot 0 once it is open; false when the
// library or any of them is missing.
bool lookUpThree(const char* library, const ListingFunctions& names, FARPROC (&found)[3]) {
  if (!openLibrary(librarySlot, library)) return false;
  bool all = true;
  for (int i = 0; i < 3; ++i) {
    found[i] = libraryFunction(librarySlot, names[i]);
    all = all && found[i];
  }
  return all;
}

template <class Call>
Call as(FARPROC function) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(function));
}

// Terminates with the code the process reports for itself, the still-active code for a running
// one, so whoever waits for the manager sees it end as if it had never finished on its own; the
// handle is closed.
void terminateWithOwnCode(HANDLE process) {
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) TerminateProcess(process, code);
  CloseHandle(process);
}

std::string_view textIn(const char* bytes, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && bytes[n]) ++n;
  return {bytes, n};
}

// found: psapi's EnumProcesses, EnumProcessModules and GetModuleBaseNameA.
void terminateOnNtFamily(std::string_view name, const FARPROC (&found)[3]) {
  auto enumProcesses = as<EnumProcessesCall>(found[0]);
  auto enumModules = as<EnumProcessModulesCall>(found[1]);
  auto moduleBaseName = as<ModuleBaseNameCall>(found[2]);
  DWORD bytes = 0;
  if (!enumProcesses(processIds, sizeof processIds, &bytes)) return;
  DWORD count = bytes / sizeof(DWORD);
  if (count > sizeof processIds / sizeof(DWORD)) count = sizeof processIds / sizeof(DWORD);
  for (DWORD i = 0; i < count; ++i) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE,
                                 FALSE, processIds[i]);
    if (!process) continue;
    HMODULE first = nullptr;
    DWORD needed = 0;
    enumModules(process, &first, sizeof first, &needed);
    DWORD length = moduleBaseName(process, first, baseName, sizeof baseName);
    if (length >= sizeof baseName) length = sizeof baseName - 1;
    // The length is that of the name copied, without its zero (0 when the call fails).
    if (processNameMatches(std::string_view(baseName, length), name)) {
      terminateWithOwnCode(process);
      return;
    }
    CloseHandle(process);
  }
}

// found: KERNEL32's CreateToolhelp32Snapshot, Process32First and Process32Next.
void terminateOn95Family(std::string_view name, const FARPROC (&found)[3]) {
  auto snapshot = as<SnapshotCall>(found[0]);
  auto firstProcess = as<ProcessEntryCall>(found[1]);
  auto nextProcess = as<ProcessEntryCall>(found[2]);
  HANDLE list = snapshot(snapshotProcesses, 0);
  if (!list || list == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 entry;  // the listing fills it; only its size is the caller's to give
  entry.dwSize = processEntryBytes;
  for (BOOL more = firstProcess(list, &entry); more; more = nextProcess(list, &entry)) {
    if (!processNameMatches(textIn(entry.szExeFile, sizeof entry.szExeFile), name)) continue;
    HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (process) terminateWithOwnCode(process);
    break;
  }
  CloseHandle(list);
}

}  // namespace

void terminateProcessByName(std::string_view name) {
  bool ntFamily = isNtFamily();
  FARPROC found[3];
  if (lookUpThree(ntFamily ? psapiLibrary : toolhelpLibrary,
                  ntFamily ? psapiFunctions : toolhelpFunctions, found)) {
    if (ntFamily)
      terminateOnNtFamily(name, found);
    else
      terminateOn95Family(name, found);
  }
  closeLibrary(librarySlot);
}

void claimInstanceMutex(std::span<const std::string_view> otherNames, std::string_view ownName) {
  std::int32_t versionClass = osVersionClass();
  for (std::string_view otherName : otherNames) {
    HANDLE other =
        OpenMutexA(MUTEX_ALL_ACCESS, TRUE, instanceMutexName(otherName, versionClass).c_str());
    if (!other) continue;
    // No limit and nothing shown: the other program is expected to end or release it, and the
    // installer must not change files that program still uses. Ownership gained by the wait is
    // kept, so that program cannot start over while the installer runs.
    for (;;) {
      DWORD result = WaitForSingleObject(other, waitPeriodMs);
      if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) break;
    }
    CloseHandle(other);
  }
  Text own = instanceMutexName(ownName, versionClass);
  if (own.empty()) return;  // out of memory: nothing to claim under
  // Creating is the test: of two installers started at the same instant exactly one creates the
  // mutex, the other learns that it exists and gives way without a word.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  SetLastError(0);
  ownMutex = CreateMutexA(&inheritable, TRUE, own.c_str());
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || !ownMutex)
    endProgram(installer.autoInstall != 0 ? secondInstanceExitCode : 0);
}
