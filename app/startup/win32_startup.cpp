#include <objbase.h>
#include <windows.h>

#include "app/install/installation_run.h"
#include "app/pages/folder_page.h"
#include "app/program/installer_state.h"
#include "app/program/run_log.h"
#include "app/purebasic/folder_search.h"
#include "app/startup/startup.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"

void startInstaller() {
  startProgram();
  CoInitialize(nullptr);
  // The options' folders end with their backslash before anything is made of them: the default
  // installation folder and the tools file beside PureBasic are named inside pbFolder.
  for (Text* folder : {&installer.pbFolder, &installer.lwFolder}) {
    folder->removeAll('"');
    endFolderText(*folder);
  }
  completeInstallerFolders();
  endFolderText(installer.pbFolder);
  endFolderText(installer.lwFolder);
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
