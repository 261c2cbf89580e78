#include <windows.h>

#include "app/error_box.h"
#include "app/installation_run.h"
#include "app/installer_state.h"
#include "app/removal_run.h"
#include "app/run_log.h"
#include "app/startup.h"
#include "runtime/process_start.h"
#include "runtime/program_folder.h"
#include "runtime/system_functions.h"
#include "runtime/system_library.h"

void startUninstaller() {
  startProgram();
  // The installation is the uninstaller's own folder unless the command line names one.
  if (installer.lwFolder.empty()) installer.lwFolder.assign(programFolder().view());
  InstallationRun::endFolderText(installer.lwFolder);
  RunLog::line("step: removing the installation in", installer.lwFolder);
  RemovalOutcome outcome;
  performRemoval(installer.lwFolder, outcome);
  if (outcome.exitCode == failedRemovalExitCode) reportFailure(outcome.message);
  endProgram(installer.autoInstall ? outcome.exitCode : 0);
}

// The uninstaller's entry point: the installer's own start (no C runtime, KERNEL32 alone, the DLL
// search closed before any DLL is loaded), then the removal.
extern "C" [[noreturn]] void uninstallerEntry() {
  restrictLibrarySearch();
  resolveSystemFunctions();
  runStaticInitialisers();
  startUninstaller();
}
