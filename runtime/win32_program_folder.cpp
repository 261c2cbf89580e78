#include <windows.h>

#include "runtime/program_folder.h"

// Asking for the working directory costs nothing, setting it a walk of its whole path: the folder
// is set only when the working directory is another one.
void enterProgramFolder() {
  const Text& folder = programFolder();
  if (folder.empty()) return;
  char current[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof current, current);
  if (n > 0 && n < sizeof current && current[n - 1] != '\\') current[n++] = '\\';
  if (n == 0 || n >= sizeof current || std::string_view(current, n) != folder.view())
    SetCurrentDirectoryA(folder.c_str());
}
