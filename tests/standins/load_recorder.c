/* A DLL that records that it was loaded, for the planting test: copies of it are put beside a
   program under the names of DLLs that Windows looks for in the program's own folder. On every
   load it appends one line to the file named by the environment variable LW_LOAD_RECORD:
   "<this DLL's path> loaded by <the program's path>", CR LF. It exports nothing and does nothing
   else, so a program that loaded it by mistake may fail later; the record is written first. */
#include <windows.h>

static void append(HANDLE file, const char* text) {
  DWORD written = 0;
  WriteFile(file, text, (DWORD)lstrlenA(text), &written, NULL);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  char record[MAX_PATH];
  char dll[MAX_PATH];
  char program[MAX_PATH];
  HANDLE file;
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  if (!GetEnvironmentVariableA("LW_LOAD_RECORD", record, sizeof record)) return TRUE;
  dll[0] = program[0] = 0;
  GetModuleFileNameA(self, dll, sizeof dll);
  GetModuleFileNameA(NULL, program, sizeof program);
  file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  append(file, dll);
  append(file, " loaded by ");
  append(file, program);
  append(file, "\r\n");
  CloseHandle(file);
  return TRUE;
}
