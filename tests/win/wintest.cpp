#include "tests/win/wintest.h"

namespace wintest {

std::string besideMe(const std::string& name) {
  char path[MAX_PATH];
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
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  Process p;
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
    TerminateProcess(p.handle, 1);
    WaitForSingleObject(p.handle, 5000);
  }
  CloseHandle(p.handle);
  p.handle = nullptr;
  return code;
}

namespace {
struct Search {
  const std::string* title;
  DWORD pid;
  HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
  Search* s = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (s->pid && pid != s->pid) return TRUE;
  if (textOf(window) != *s->title) return TRUE;
  s->found = window;
  return FALSE;
}
}  // namespace

HWND waitForWindow(const std::string& title, DWORD pid, DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    Search s{&title, pid, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(50);
  }
}

std::string textOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
    return {};
  std::vector<char> buffer(length + 1);
  DWORD_PTR got = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                      SMTO_ABORTIFHUNG, 5000, &got);
  return std::string(buffer.data(), got);
}

std::string messageBoxText(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  return text ? textOf(text) : std::string();
}

void pressButton(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string readFile(const std::string& path) {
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
