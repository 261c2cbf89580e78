// mutex_holder NAME SIGNAL [MS [abandon]]: plays one of the add-on's programs that hold a named
// mutex. Creates the mutex NAME (exactly as given, so "Global\..." and plain names can both be
// held) owned by itself, then writes SIGNAL.held holding the name and, on a second line, "new" or
// "existed". It keeps the mutex until the file SIGNAL.release appears or MS milliseconds
// (default 60000) have passed, then releases it (or, with "abandon", ends without releasing it),
// writes SIGNAL.released and exits 0. Exit code 2: bad arguments; 3: the mutex was not created.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {
void writeText(const std::string& path, const std::string& text) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(f);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string name = argv[1];
  std::string signal = argv[2];
  DWORD holdMs = argc > 3 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 60000;
  bool abandon = argc > 4 && std::string(argv[4]) == "abandon";
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (!mutex) return 3;
  // The file is written complete under another name and then moved, so a reader never sees a
  // half-written one.
  writeText(signal + ".held.tmp", name + "\r\n" + (existed ? "existed" : "new") + "\r\n");
  MoveFileA((signal + ".held.tmp").c_str(), (signal + ".held").c_str());
  std::string release = signal + ".release";
  DWORD start = GetTickCount();
  while (GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetTickCount() - start < holdMs)
    Sleep(10);
  if (!abandon) ReleaseMutex(mutex);
  writeText(signal + ".released", name);
  if (!abandon) CloseHandle(mutex);
  return 0;
}
