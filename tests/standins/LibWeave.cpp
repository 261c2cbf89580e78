// Stand-in for the add-on's main program "LibWeave.exe", packed into the sample add-on so that an
// installation writes a real Windows program under that name. It prints its name and version and
// ends with exit code 0; started with /WAIT it stays until it is terminated or 60 seconds pass,
// for tests that need it running. Like the installer it links no C runtime (it travels in the
// sample pack and must start wherever the installer does).
#include <windows.h>

namespace {
constexpr char banner[] = "LibWeave 1.0 PR 1.0 (stand-in)\r\n";
constexpr char waitOption[] = "/WAIT";

// The first argument after the program's own name: up to the next space, quotes as they stand.
bool firstArgumentIs(const char* line, const char* wanted) {
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != ' ') ++line;
  }
  while (*line == ' ') ++line;
  for (; *wanted; ++wanted, ++line)
    if (*line != *wanted) return false;
  return *line == '\0' || *line == ' ';
}
}  // namespace

extern "C" [[noreturn]] void programEntry() {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), banner, sizeof banner - 1, &written, nullptr);
  if (firstArgumentIs(GetCommandLineA(), waitOption)) Sleep(60000);
  ExitProcess(0);
}
