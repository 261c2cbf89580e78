// claim_driver SIGNAL OWN [OTHER...]: calls the installer's claimInstanceMutex(OTHER..., OWN).
// When it returns, the driver writes SIGNAL.claimed, keeps running (and so keeps its mutexes)
// until SIGNAL.release appears or 60 seconds have passed, and exits 3. When the own name exists
// already, claimInstanceMutex ends the driver at once through endProgram, with exit code 0 and
// no SIGNAL.claimed. Its family copies choose the names' form by the Windows played.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/program/process_control.h"
#include "runtime/services.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  startRuntimeServices();
  std::string signal = argv[1];
  std::vector<std::string_view> others(argv + 3, argv + argc);
  claimInstanceMutex(others, argv[2]);
  HANDLE f = CreateFileA((signal + ".claimed").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  std::string release = signal + ".release";
  DWORD start = GetTickCount();
  while (GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetTickCount() - start < 60000)
    Sleep(10);
  return 3;
}
