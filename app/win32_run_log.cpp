/*
 * Keeps one log file handle for the run and sends notices and failures to the log, a message box
 * or a report hook. INVALID_HANDLE_VALUE means that no log is open; line() then drops its text, so
 * callers log without asking first. Both report functions write to the log before they decide
 * about a box.
 */
#include <windows.h>

#include "app/error_box.h"
#include "app/install_journal.h"
#include "app/installer_state.h"
#include "app/messages.h"
#include "app/run_log.h"
#include "runtime/program_folder.h"
#include "runtime/wide_path.h"

namespace RunLog {

namespace {
HANDLE file = INVALID_HANDLE_VALUE;
}

void start(std::string_view path) {
  close();
  if (path.empty()) return;
  Text p(path);
  enterProgramFolder();
  file = CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  // Static, so a log started again does not register close twice; a start whose file failed to
  // open leaves the registration to a later one.
  static bool endStepRegistered = false;
  if (file != INVALID_HANDLE_VALUE && !endStepRegistered)
    endStepRegistered = registerEndStep(close);
}

bool active() {
  return file != INVALID_HANDLE_VALUE;
}

void line(std::string_view prefix, std::string_view text) {
  if (!active()) return;
  Text out;
  logLineText(out, prefix, shownPath(text));  // the log is written in the code page
  DWORD done = 0;
  WriteFile(file, out.c_str(), static_cast<DWORD>(out.size()), &done, nullptr);
}

void line(const char* prefix, std::string_view text) {
  line(std::string_view(prefix), text);
}

void (*unattendedReport)(std::string_view message) = nullptr;

bool replacesBoxes() {
  return installer.autoInstall && (active() || unattendedReport);
}

void close() {
  if (file == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(file);
  CloseHandle(file);
  // Resetting the handle makes a second close() harmless, as when the end step follows an earlier
  // close.
  file = INVALID_HANDLE_VALUE;
}

}  // namespace RunLog

void reportNotice(std::string_view message) {
  RunLog::line("notice:", message);
  if (installer.autoInstall) return;
  SetLastError(0);
  ErrorBox(message);
}

bool recoverReportingKept(std::string_view lwFolder, std::string_view pbFolder) {
  Text kept;
  Recovery recovery = recoverInterruptedRun(lwFolder, pbFolder, &kept);
  if (recovery == Recovery::keptAside) {
    Text message(msg::keptJournalText);
    message.append(' ');
    message.append(kept);
    message.append('.');
    reportNotice(message);
  }
  // A journal kept aside counts as success once the user has been told; notYet alone yields false.
  return recovery != Recovery::notYet;
}

void reportFailure(std::string_view message) {
  RunLog::line("failure:", message);
  // Unattended, the hook gets the message only when no log has taken it; with neither log nor hook
  // the box still appears.
  if (installer.autoInstall && RunLog::unattendedReport && !RunLog::active())
    RunLog::unattendedReport(message);
  if (RunLog::replacesBoxes()) return;
  // The message carries the system's text of the call that failed; nothing later is added.
  SetLastError(0);
  ErrorBox(message);
}
