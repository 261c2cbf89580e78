// The installer's spine: start-up in its fixed order. The program ends one way, endProgram
// (app/program/program_end.h).
//
// startInstaller runs the start-up steps (state, runtime services, options, instance control,
// COM, folder search, window size) and then either the installation run or the folder page.
//
// Right after the folders are complete, a run of an earlier start that was cut off in lwFolder is
// rolled back or finished (app/transaction/journal.h), before the window or the run.
#pragma once

#include "app/program/program_end.h"

// The start-up steps the installer and the uninstaller share: their own folder, the runtime
// services, the options, the manager stopped, the add-on's programs waited for and the instance
// mutex claimed, the log opened.
void startProgram();
void startInstaller();
// The uninstaller's flow (app/startup/win32_uninstaller.cpp): the shared start-up, then the removal
// of the installation in its own folder (or the "/LWFOLDER:" folder); it ends the program.
[[noreturn]] void startUninstaller();
