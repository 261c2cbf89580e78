// cwd_probe FILE: writes the folder it was started in (GetCurrentDirectoryA) into FILE and exits
// with 0; a stand-in for programs that the installer starts.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char folder[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
  HANDLE f = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(f, folder, n, &written, nullptr);
  CloseHandle(f);
  return 0;
}
