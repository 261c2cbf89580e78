#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <cstring>

#include "app/installer_state.h"
#include "app/os_version.h"
#include "app/process_control.h"
#include "app/startup.h"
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

// The three functions named one after the other in names, looked up in library slot 0 once it is
// open; false when the library or any of them is missing (closeLibrary then undoes what was done).
bool lookUpThree(const char* library, const char* names, FARPROC (&found)[3]) {
  if (!openLibrary(librarySlot, library)) return false;
  bool all = true;
  for (FARPROC& function : found) {
    function = libraryFunction(librarySlot, names);
    all = all && function;
    names += std::strlen(names) + 1;
  }
  return all;
}

template <class Call>
Call as(FARPROC function) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(function));
}

// Terminates with the code the process reports for itself, the still-active code for a running
// one, so whoever waits for the manager sees it end as if it had never finished on its own.
void terminateWithOwnCode(HANDLE process) {
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) TerminateProcess(process, code);
}

std::string_view textIn(const char* bytes, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && bytes[n]) ++n;
  return {bytes, n};
}

void terminateOnNtFamily(std::string_view name) {
  FARPROC found[3];
  bool all = lookUpThree(psapiLibrary, psapiFunctions, found);
  auto enumProcesses = as<EnumProcessesCall>(found[0]);
  auto enumModules = as<EnumProcessModulesCall>(found[1]);
  auto moduleBaseName = as<ModuleBaseNameCall>(found[2]);
  DWORD bytes = 0;
  if (all && enumProcesses(processIds, sizeof processIds, &bytes)) {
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
      bool match = processNameMatches(textIn(baseName, length), name);
      if (match) terminateWithOwnCode(process);
      CloseHandle(process);
      if (match) break;
    }
  }
  closeLibrary(librarySlot);
}

void terminateOn95Family(std::string_view name) {
  FARPROC found[3];
  bool all = lookUpThree(toolhelpLibrary, toolhelpFunctions, found);
  auto snapshot = as<SnapshotCall>(found[0]);
  auto firstProcess = as<ProcessEntryCall>(found[1]);
  auto nextProcess = as<ProcessEntryCall>(found[2]);
  if (all) {
    HANDLE list = snapshot(snapshotProcesses, 0);
    if (list && list != INVALID_HANDLE_VALUE) {
      PROCESSENTRY32 entry = {};
      entry.dwSize = processEntryBytes;
      for (BOOL more = firstProcess(list, &entry); more; more = nextProcess(list, &entry)) {
        if (!processNameMatches(textIn(entry.szExeFile, sizeof entry.szExeFile), name)) continue;
        HANDLE process =
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (process) {
          terminateWithOwnCode(process);
          CloseHandle(process);
        }
        break;
      }
      CloseHandle(list);
    }
  }
  closeLibrary(librarySlot);
}

}  // namespace

void terminateProcessByName(std::string_view name) {
  if (isNtFamily()) {
    terminateOnNtFamily(name);
  } else {
    terminateOn95Family(name);
  }
}

void claimInstanceMutex(std::span<const std::string_view> otherNames, std::string_view ownName) {
  TextList names;
  mutexNameList(names, otherNames, ownName, osVersionClass());
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, TRUE, names[i].c_str());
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
  if (names.empty()) return;  // out of memory before the first name: nothing to claim under
  // Creating is the test: of two installers started at the same instant exactly one creates the
  // mutex, the other learns that it exists and gives way without a word.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  SetLastError(0);
  ownMutex = CreateMutexA(&inheritable, TRUE, names[names.size() - 1].c_str());
  DWORD error = GetLastError();
  names.clear();
  if (error == ERROR_ALREADY_EXISTS || !ownMutex)
    endProgram(installer.autoInstall != 0 ? secondInstanceExitCode : 0);
}
