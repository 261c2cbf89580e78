// The installer's spine: start-up in its fixed order, and the one way the program ends.
//
// startInstaller runs the start-up steps (state, runtime services, options, instance control,
// COM, folder search, window size) and then either the installation run or the folder page.
// endProgram runs the end steps of the runtime services (open pack and preference file closed,
// windows destroyed) and ends the process; it never returns. The exit code is 0 for every end but
// a failed automatic run, which ends with 1603 (the code of a fatal error during installation
// that deployment tools know from MSI) so that a script can tell a failed unattended install
// from a good one, and an automatic run that gave way to an installer already running, which ends
// with 1618 (MSI's "another installation is in progress": the tools retry it later; nothing was
// done, the other one does the work).
//
// Right after the folders are complete, a run of an earlier start that was cut off in lwFolder is
// rolled back or finished (app/install_journal.h), before the window or the run.
#pragma once

inline constexpr unsigned failedRunExitCode = 1603;
inline constexpr unsigned secondInstanceExitCode = 1618;

[[noreturn]] void endProgram(unsigned exitCode = 0);
// The start-up steps the installer and the uninstaller share: their own folder, the runtime
// services, the options, the manager stopped, the add-on's programs waited for and the instance
// mutex claimed, the log opened.
void startProgram();
void startInstaller();
// The uninstaller's flow (app/win32_uninstaller.cpp): the shared start-up, then the removal of the
// installation in its own folder (or the "/LWFOLDER:" folder); it ends the program.
[[noreturn]] void startUninstaller();
