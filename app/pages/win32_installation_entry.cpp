// The run over the payload linked into the installer. Kept apart from the steps so that the tests,
// which drive InstallationRun::perform over payloads of their own, need no payload symbols.
#include <windows.h>

#include <cstdint>

#include "app/install/installation_run.h"
#include "app/install/uninstall_entry.h"
#include "app/pages/completion_page.h"
#include "app/pages/folder_page.h"
#include "app/program/error_box.h"
#include "app/program/installer_state.h"
#include "app/program/program_end.h"
#include "app/program/run_log.h"
#include "runtime/window_layer.h"

// Placed by libweave_add_installer around the payload in the installer's read-only data, the
// seal directly before it.
extern "C" const std::uint8_t payloadSeal[];
extern "C" const std::uint8_t payloadStart[];
extern "C" const std::uint8_t packEnd[];
// The uninstaller's file name in the pack's top folder, empty for an installer without one.
extern "C" const char uninstallerName[];
// The build's COMPANY text, as the version record has it.
extern "C" const char16_t programPublisher[];

void installationRun() {
  const char* failure = InstallationRun::perform(payloadSeal, payloadStart, packEnd);
  if (failure) {
    if (!installer.autoInstall) {
      removeControl(InstallationRun::installButton);
      removeControl(InstallationRun::cancelButton);
    }
    reportFailure(failure);
    if (installer.autoInstall) endProgram(failedRunExitCode);
    return;
  }
  UninstallEntry::addAfterInstall(uninstallerName, programPublisher,
                                  InstallationRun::installedRecord);
  // The folder page's labels, fields and Browse buttons go, and the status text in the Install
  // button's place (the run removed Cancel).
  for (int number = FolderPage::pbLabel; number <= InstallationRun::statusLabel; ++number)
    removeControl(number);
  // The completion page in window mode; in automatic mode it goes straight to the actions.
  CompletionPage::run();
}
