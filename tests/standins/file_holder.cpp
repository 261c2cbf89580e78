// file_holder PATH SIGNAL [MS]: plays another program that holds a file open with share mode 0, as
// an editor or a virus scanner may. Opens PATH for reading with no sharing, then writes SIGNAL
// (empty) and keeps the file open until SIGNAL.release appears or MS milliseconds (default
// 60000) have passed. PATH is taken from the wide command line, so that it may hold letters the
// code page lacks. Exit code 0; 2: bad arguments; 3: the file could not be opened.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string signal = argv[2];
  DWORD holdMs = argc > 3 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 60000;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide || count < 3) return 2;
  HANDLE held = CreateFileW(wide[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 3;
  HANDLE s = CreateFileA(signal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (s != INVALID_HANDLE_VALUE) CloseHandle(s);
  std::string release = signal + ".release";
  DWORD start = GetTickCount();
  while (GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetTickCount() - start < holdMs)
    Sleep(10);
  CloseHandle(held);
  return 0;
}
