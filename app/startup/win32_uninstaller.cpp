#include <windows.h>

#include "app/install/installation_run.h"
#include "app/pages/uninstall_page.h"
#include "app/program/installer_state.h"
#include "app/program/messages.h"
#include "app/program/run_log.h"
#include "app/removal/removal_run.h"
#include "app/removal/self_removal.h"
#include "app/startup/startup.h"
#include "runtime/code_page.h"
#include "runtime/process_start.h"
#include "runtime/program_folder.h"
#include "runtime/system_library.h"

namespace {
// An error event of the source "LibWeave" with the message as its one text. The 95 family has no
// event log: its ADVAPI32 lacks the functions, or has them fail.
void reportEvent(std::string_view message) {
  using Register = HANDLE(WINAPI*)(LPCSTR, LPCSTR);
  using Report = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCSTR*, LPVOID);
  using Deregister = BOOL(WINAPI*)(HANDLE);
  auto open = reinterpret_cast<Register>(
      reinterpret_cast<void*>(loadedFunction(advapiLibrary, "RegisterEventSourceA")));
  auto report = reinterpret_cast<Report>(
      reinterpret_cast<void*>(loadedFunction(advapiLibrary, "ReportEventA")));
  auto close = reinterpret_cast<Deregister>(
      reinterpret_cast<void*>(loadedFunction(advapiLibrary, "DeregisterEventSource")));
  if (!open || !report || !close) return;
  HANDLE source = open(nullptr, eventSource);
  if (!source) return;
  Text text(message);
  const char* texts[] = {text.c_str()};
  report(source, EVENTLOG_ERROR_TYPE, 0, failureEvent, nullptr, 1, 0, texts, nullptr);
  close(source);
}

}  // namespace

void startUninstaller() {
  RunLog::unattendedReport = &reportEvent;
  failureEnding = msg::removalFailed;
  // The installation's own uninstaller hands over to a copy of itself and ends with its exit code.
  SelfRemoval::leaveInstallation();
  startProgram();
  // The installation is the uninstaller's own folder unless the command line names one.
  if (installer.lwFolder.empty()) installer.lwFolder.assign(programFolder().view());
  endFolderText(installer.lwFolder);
  RunLog::line("step: removing the installation in", installer.lwFolder);
  // In window mode nothing goes before the user has said so.
  if (!installer.autoInstall && !UninstallPage::confirm(installer.lwFolder)) {
    RunLog::line("step: the user cancelled the removal");
    SelfRemoval::leaveNothingBehind();
    endProgram(0);
  }
  SelfRemoval::Leftovers left;
  SelfRemoval::beforeRemoval(installer.lwFolder, left);
  RemovalOutcome outcome;
  performRemoval(installer.lwFolder, outcome, left.original);
  if (outcome.exitCode == failedRemovalExitCode) {
    SelfRemoval::leaveNothingBehind();
    reportFailure(outcome.message);
  } else {
    SelfRemoval::finishRemoval(installer.lwFolder, left);
    if (!installer.autoInstall) UninstallPage::showOutcome(installer.lwFolder, outcome.keptFiles);
  }
  endProgram(installer.autoInstall ? outcome.exitCode : 0);
}

// The uninstaller's entry point: the installer's own start (no C runtime, the DLL search closed
// before the program loads any DLL of its own), then the removal.
extern "C" [[noreturn]] void uninstallerEntry() {
  restrictLibrarySearch();
  learnCodePage();
  runStaticInitialisers();
  startUninstaller();
}
