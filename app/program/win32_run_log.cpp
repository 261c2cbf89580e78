/*
 * Keeps the log in one file handle and routes failures and notices to the log, a box or
 * unattendedReport. An invalid handle means no log and turns line and close into no-ops, so start
 * must run before the first line to be recorded. Both report functions log first and then decide
 * whether a box follows.
 */
#include <windows.h>

#include "app/program/error_box.h"
#include "app/program/installer_state.h"
#include "app/program/messages.h"
#include "app/program/run_log.h"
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
  // Comes before CreateFileA, which resolves a relative path against the current folder.
  enterProgramFolder();
  file = CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  // Repeated starts register close once; after a false result the next start that opens a file
  // tries again.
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

// Lines after this are dropped, which is why endProgram logs the exit code before it runs the end
// steps.
void close() {
  if (file == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(file);
  CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
}

}  // namespace RunLog

void reportNotice(std::string_view message) {
  RunLog::line("notice:", message);
  if (installer.autoInstall) return;
  // ErrorBox picks up the last error, and a notice must not show one left by an earlier call.
  SetLastError(0);
  ErrorBox(message);
}

void reportFailure(std::string_view message) {
  RunLog::line("failure:", message);
  if (installer.autoInstall && RunLog::unattendedReport && !RunLog::active())
    RunLog::unattendedReport(message);
  if (RunLog::replacesBoxes()) return;
  // The message carries the system's text of the call that failed; nothing later is added.
  SetLastError(0);
  ErrorBox(message);
}
