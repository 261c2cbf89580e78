#include <windows.h>

#include "app/installation_run.h"
#include "app/installer_state.h"
#include "app/messages.h"
#include "app/removal_run.h"
#include "app/run_log.h"
#include "app/startup.h"
#include "runtime/process_start.h"
#include "runtime/program_folder.h"
#include "runtime/system_functions.h"
#include "runtime/system_library.h"

namespace {
// The running program's own file, when it lies in the installation: the removal leaves it alone.
void ownFileIn(Text& out, std::string_view lwFolder) {
  out.clear();
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  std::string_view own(path, n);
  if (own.size() > lwFolder.size() &&
      InstallationRun::sameFileName(own.substr(0, lwFolder.size()), lwFolder))
    out.assign(own);
}
}  // namespace

void startUninstaller() {
  InstallationRun::failureEnding = msg::removalFailed;
  startProgram();
  // The installation is the uninstaller's own folder unless the command line names one.
  if (installer.lwFolder.empty()) installer.lwFolder.assign(programFolder().view());
  InstallationRun::endFolderText(installer.lwFolder);
  RunLog::line("step: removing the installation in", installer.lwFolder);
  // In window mode nothing goes before the user has said so.
  if (!installer.autoInstall) {
    Text question(msg::removeQuestion);
    question.append(' ');
    question.append(installer.lwFolder);
    question.append('?');
    if (MessageBoxA(nullptr, question.c_str(), msg::uninstallerTitle, MB_OKCANCEL) != IDOK) {
      RunLog::line("step: the user cancelled the removal");
      endProgram(0);
    }
  }
  Text own;
  ownFileIn(own, installer.lwFolder);
  RemovalOutcome outcome;
  performRemoval(installer.lwFolder, outcome, own);
  if (outcome.exitCode == failedRemovalExitCode) {
    reportFailure(outcome.message);
  } else if (!installer.autoInstall) {
    MessageBoxA(nullptr, outcome.message.c_str(), msg::uninstallerTitle, MB_OK);
  }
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
