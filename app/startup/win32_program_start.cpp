#include <windows.h>

#include "app/program/installer_state.h"
#include "app/program/options.h"
#include "app/program/process_control.h"
#include "app/program/run_log.h"
#include "app/startup/startup.h"
#include "runtime/path_parts.h"
#include "runtime/program_folder.h"
#include "runtime/services.h"

namespace {
// Everything up to and including the last backslash of the program's own path.
void setProgramFolderFromModule() {
  char path[500];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n >= sizeof path) n = sizeof path - 1;
  std::string_view own(path, n);
  std::size_t slash = lastBackslash(own);
  setProgramFolder(slash == std::string_view::npos ? std::string_view() : own.substr(0, slash + 1));
}
}  // namespace

void startProgram() {
  setProgramFolderFromModule();  // the state itself is zero-filled static data
  startRuntimeServices();
  ParameterReader parameters(GetCommandLineA());
  readOptions(installer, parameters);
  terminateProcessByName(ProcessControl::managerProgram);
  // Only one installer or uninstaller runs at a time: the one that gives way ends here.
  claimInstanceMutex(ProcessControl::otherMutexNames, ProcessControl::ownMutexName);
  RunLog::start(installer.logFile);
  RunLog::line("start:", GetCommandLineA());
}
