#include <objbase.h>
#include <windows.h>

#include "app/folder_page.h"
#include "app/folder_search.h"
#include "app/install_journal.h"
#include "app/installation_run.h"
#include "app/installer_state.h"
#include "app/options.h"
#include "app/process_control.h"
#include "app/run_log.h"
#include "app/startup.h"
#include "runtime/program_folder.h"
#include "runtime/services.h"

namespace {
// Everything up to and including the last backslash of the installer's own path.
void setProgramFolderFromModule() {
  char path[500];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n >= sizeof path) n = sizeof path - 1;
  std::string_view own(path, n);
  std::size_t slash = own.rfind('\\');
  setProgramFolder(slash == std::string_view::npos ? std::string_view() : own.substr(0, slash + 1));
}
}  // namespace

namespace {
ParameterReader& processParameters() {
  static ParameterReader reader(GetCommandLineA());
  return reader;
}
}  // namespace

std::string_view nextProgramParameter() {
  return processParameters().next();
}

void startInstaller() {
  setProgramFolderFromModule();  // the state itself is zero-filled static data
  startRuntimeServices();
  installer.helpLanguages.clear();
  readOptions(installer, processParameters());
  terminateProcessByName(ProcessControl::managerProgram);
  // Only one installer runs at a time: the one that gives way ends here.
  claimInstanceMutex(ProcessControl::otherMutexNames, ProcessControl::ownMutexName);
  RunLog::start(installer.logFile);
  RunLog::line("start:", GetCommandLineA());
  CoInitialize(nullptr);
  completeInstallerFolders();
  InstallationRun::endFolderText(installer.pbFolder);
  InstallationRun::endFolderText(installer.lwFolder);
  RunLog::line("step: looking for an interrupted run in", installer.lwFolder);
  if (!recoverInterruptedRun(installer.lwFolder))
    RunLog::line("step: the interrupted run could not be undone yet; the run tries again");
  installer.windowWidth = installerWindowWidth;
  installer.windowHeight = installerWindowHeight;
  // Unattended when both folders are known; the run never comes back in that mode.
  if (installer.autoInstall && !installer.pbFolder.empty() && !installer.lwFolder.empty())
    installationRun();
  // Otherwise the window; autoInstall keeps its value, so a run started there stays automatic.
  FolderPage::run();
}
