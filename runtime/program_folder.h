// The installer's own folder and the end steps of the runtime services.
//
// programFolder is the full path of the installer's own file cut after its last backslash; it is
// set once at start-up. Every service that touches the file system by path (file channels, folder
// walks, size probes, preference files, program start) first makes it the
// process's working directory with enterProgramFolder(), so relative paths resolve against the
// installer's folder and never against wherever the user started it from.
//
// Each runtime service that holds something until the program ends (the open preference file,
// the windows) registers one end step at start-up; endProgram runs them in the
// order they were registered, once each. At most eight steps can be registered; a ninth is
// refused (false), which only a programming error can cause.
#pragma once

#include <string_view>

#include "runtime/text.h"

void setProgramFolder(std::string_view folder);
const Text& programFolder();
// Win32 only: SetCurrentDirectoryA(programFolder()) unless it is the working directory already;
// does nothing while it is empty.
void enterProgramFolder();

using EndStep = void (*)();
bool registerEndStep(EndStep step);
// Runs every registered step once and forgets them; a second call runs nothing.
void runEndSteps();
