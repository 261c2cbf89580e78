#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "app/install/after_install.h"
#include "app/install/install_record.h"
#include "app/install/installation_run.h"
#include "app/program/error_box.h"
#include "app/program/installer_state.h"
#include "app/program/messages.h"
#include "app/program/program_end.h"
#include "app/program/run_log.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "runtime/file_channels.h"
#include "runtime/program_folder.h"
#include "runtime/window_layer.h"

namespace AfterInstall {

namespace {
// The installation record learns where the help file went, so that removing the add-on takes it
// away from PureBasic's help folder too (only while it is unchanged).
void recordMovedHelpFile(const Text& source, const Text& target) {
  Text& record = InstallationRun::installedRecord;
  if (!InstallRecord::moveFileLine(record, source, target)) return;
  Text path = inLwFolder(InstallRecord::fileName), failure;
  replaceWholeFile(path, record, 0, failure);
}

void installHelpFile() {
  const Text* chosen = chosenHelpFile(installer.helpLanguages, installer.helpLanguageIndex);
  if (!chosen) return;
  // Only a regular file that stays inside lwFolder is moved; anything else leaves PureBasic's
  // help file as it is.
  Text source = inLwFolder(*chosen);
  if (!InstallationRun::isSafePackPath(*chosen) || fileSizeOf(source) < 0) return;
  Text target(installer.pbFolder), link;
  target.append(helpTarget);
  // The run found the help folder free of links; one that has come since is not written into.
  LinkWalk links{installer.pbFolder, {}, {}};
  if (!links.freeOfLinks(target, link)) return;
  deleteFile(target);  // none there: nothing to delete
  enterProgramFolder();
  if (MoveFileA(source.c_str(), target.c_str())) recordMovedHelpFile(source, target);
}

void openReadme() {
  Text file;
  readmeArgument(file, installer.lwFolder);
  HINSTANCE result =
      ShellExecuteA(windowHandle(), openVerb, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) <= 32) reportFailure(msg::readmeFailed);
}

void startManager() {
  Text file = inLwFolder(managerProgram);
  HANDLE process = startProgram(file.c_str(), "", "", 0);
  if (process) CloseHandle(process);
}
}  // namespace

void run() {
  installHelpFile();
  if (installer.viewReadme) openReadme();
  if (installer.launchManager) startManager();
  endProgram();
}

}  // namespace AfterInstall
