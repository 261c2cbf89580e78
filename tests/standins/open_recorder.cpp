// Stand-in for the program the shell opens a text file with. The unattended-install test makes it
// the handler of ".txt" files, so that opening the README is seen: it writes its command line to
// the file that the environment variable LW_OPEN_LOG names (beside itself as open_recorder.log
// when the variable is not set) and ends.
#include <windows.h>

int main() {
  char path[MAX_PATH + 32];
  DWORD n = GetEnvironmentVariableA("LW_OPEN_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    while (n > 0 && path[n - 1] != '\\') --n;
    lstrcpyA(path + n, "open_recorder.log");
  }
  HANDLE f =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  const char* line = GetCommandLineA();
  DWORD written = 0;
  WriteFile(f, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
  CloseHandle(f);
  return 0;
}
