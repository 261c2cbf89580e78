#include <objbase.h>
#include <windows.h>

#include "app/folder_page.h"
#include "app/folder_search.h"
#include "app/install_journal.h"
#include "app/installation_run.h"
#include "app/installer_state.h"
#include "app/run_log.h"
#include "app/startup.h"

void startInstaller() {
  startProgram();
  CoInitialize(nullptr);
  // The options' folders end with their backslash before anything is made of them: the default
  // installation folder and the tools file beside PureBasic are named inside pbFolder.
  for (Text* folder : {&installer.pbFolder, &installer.lwFolder}) {
    folder->removeAll('"');
    InstallationRun::endFolderText(*folder);
  }
  completeInstallerFolders();
  InstallationRun::endFolderText(installer.pbFolder);
  InstallationRun::endFolderText(installer.lwFolder);
  RunLog::line("step: looking for an interrupted run in", installer.lwFolder);
  if (!recoverReportingKept(installer.lwFolder, installer.pbFolder))
    RunLog::line("step: the interrupted run could not be undone yet; the run tries again");
  installer.windowWidth = installerWindowWidth;
  installer.windowHeight = installerWindowHeight;
  // Unattended when both folders are known; the run never comes back in that mode.
  if (installer.autoInstall && !installer.pbFolder.empty() && !installer.lwFolder.empty())
    installationRun();
  // Otherwise the window; autoInstall keeps its value, so a run started there stays automatic.
  FolderPage::run();
}
