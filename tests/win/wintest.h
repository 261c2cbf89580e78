// Helpers of the Windows tests: start the programs of the build, wait for them, and find and
// read their windows from outside through the windows' own messages (WM_GETTEXT works across
// processes where GetWindowText does not).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

// Full Windows path of a file beside the running test program (the build's output folder).
std::string besideMe(const std::string& name);
// A new empty folder under the test's temporary folder, with a trailing backslash.
std::string freshFolder(const std::string& name);

struct Process {
  HANDLE handle = nullptr;
  DWORD id = 0;
};
// Starts "program" args... ; program is quoted for the command line.
Process start(const std::string& program, const std::string& arguments,
              const std::string& workingFolder = "");
// Exit code, or STILL_ACTIVE when it did not end within ms (the process is then terminated).
DWORD waitExit(Process& p, DWORD ms = 30000);

// The first visible top-level window of process pid (0: any) with this title, waiting up to ms.
HWND waitForWindow(const std::string& title, DWORD pid, DWORD ms = 20000);
std::string textOf(HWND window);
// The message text of a message box (its static control 0xFFFF).
std::string messageBoxText(HWND box);
// Presses the button with this identifier (IDOK...) of a dialog.
void pressButton(HWND dialog, int id);

std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

// Sets an environment variable of this process (which programs it starts inherit) and puts the
// old value back, or removes the variable, when it goes out of scope.
class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const std::string& value) : name_(name) {
    char old[4096];
    DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
    had_ = n && n < sizeof old;
    if (had_) old_.assign(old, n);
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~EnvironmentValue() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace wintest
