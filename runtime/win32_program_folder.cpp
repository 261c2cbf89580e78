#include <windows.h>

#include "runtime/program_folder.h"

void enterProgramFolder() {
  if (!programFolder().empty()) SetCurrentDirectoryA(programFolder().c_str());
}
