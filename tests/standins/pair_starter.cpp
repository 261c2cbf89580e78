// pair_starter PROGRAM ARGUMENTS: starts PROGRAM twice with the same ARGUMENTS (one text), both
// suspended, then resumes them one right after the other, so the two start at the same instant;
// waits for both and prints their exit codes, lowest first, as "A B". Exit code 0; 2: bad
// arguments; 3: a process could not be started.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string line = std::string("\"") + argv[1] + "\" " + argv[2];
  PROCESS_INFORMATION p[2] = {};
  for (PROCESS_INFORMATION& pi : p) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string copy = line;
    if (!CreateProcessA(argv[1], copy.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &si, &pi))
      return 3;
  }
  ResumeThread(p[0].hThread);
  ResumeThread(p[1].hThread);
  DWORD code[2] = {};
  for (int i = 0; i < 2; ++i) {
    WaitForSingleObject(p[i].hProcess, 120000);
    GetExitCodeProcess(p[i].hProcess, &code[i]);
    CloseHandle(p[i].hThread);
    CloseHandle(p[i].hProcess);
  }
  std::printf("%lu %lu\n", code[0] < code[1] ? code[0] : code[1],
              code[0] < code[1] ? code[1] : code[0]);
  return 0;
}
