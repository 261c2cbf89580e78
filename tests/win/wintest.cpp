/*
 * Runs programs as child processes and drives their windows from outside, with small file helpers
 * for preparing input and checking output. A Process from start owns an open handle until waitExit
 * closes it, so each started process needs one waitExit call. Window lookup and text reading are
 * passed on to uidriver.
 */
#include "tests/win/wintest.h"

#include "tests/win/uidriver_lib.h"

namespace wintest {

std::string besideMe(const std::string& name) {
  char path[MAX_PATH];
  // For C:\out\t.exe the last backslash is at index 6, so the first 7 characters, C:\out\, are
  // kept.
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string own(path, n);
  return own.substr(0, own.rfind('\\') + 1) + name;
}

std::string freshFolder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string folder =
      std::string(temp) + "lwtest-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // rmdir is built into cmd, so it has no program of its own to start. Waiting matters: the
    // folder must be gone before it is created again.
    Process p = start("cmd", "/c rmdir /s /q \"" + folder + "\"");
    waitExit(p);
  }
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "\\";
}

Process start(const std::string& program, const std::string& arguments,
              const std::string& workingFolder) {
  std::string line = "\"" + program + "\"";
  if (!arguments.empty()) line += " " + arguments;
  // CreateProcess takes a writable, null-terminated command line, hence the copy.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  Process p;
  // With no application name, Windows takes the program from the quoted first token and searches
  // for it, so a bare "cmd" works. On failure the handle stays null, which waitExit accepts.
  if (CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi)) {
    CloseHandle(pi.hThread);
    p.handle = pi.hProcess;
    p.id = pi.dwProcessId;
  }
  return p;
}

DWORD waitExit(Process& p, DWORD ms) {
  if (!p.handle) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(p.handle, ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(p.handle, &code);
  } else {
    // The code 1 is not read back, so the caller still gets STILL_ACTIVE.
    TerminateProcess(p.handle, 1);
    WaitForSingleObject(p.handle, 5000);
  }
  CloseHandle(p.handle);
  p.handle = nullptr;
  return code;
}

HWND waitForWindow(const std::string& title, DWORD pid, DWORD ms) {
  return uidriver::waitWindow(title, ms, pid);
}

std::string textOf(HWND window) {
  return uidriver::textOf(window);
}

std::string messageBoxText(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  return text ? textOf(text) : std::string();
}

void pressButton(HWND dialog, int id) {
  // Posted rather than sent, so the call returns even if the handler opens another modal dialog.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string readFile(const std::string& path) {
  // Sharing for writing allows reading a file that another process still has open for output.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n) bytes.append(buffer, n);
  CloseHandle(f);
  return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
            n == bytes.size();
  CloseHandle(f);
  return ok;
}

}  // namespace wintest
