// Stand-in for the add-on's manager "LWManager.exe". When started it records that it ran by
// writing the file "<its own file name>.ran" beside itself (for "C:\x\LWManager.exe" that is
// "C:\x\LWManager.exe.ran"), holding its command line, then waits 60 seconds or until it is
// terminated, so that tests can see it started and can stop it like the installer does. Like the
// installer it links no C runtime.
#include <windows.h>

extern "C" [[noreturn]] void programEntry() {
  char path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    lstrcpyA(path + n, ".ran");
    HANDLE f =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      const char* line = GetCommandLineA();
      DWORD written = 0;
      WriteFile(f, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
      CloseHandle(f);
    }
  }
  Sleep(60000);
  ExitProcess(0);
}
