#include <windows.h>

#include "app/program/program_end.h"
#include "app/program/run_log.h"
#include "runtime/program_folder.h"

// Kept apart from the start-up so that programs which only need the end (the drivers of the
// Windows tests) do not pull in the whole installer flow and its payload.
void endProgram(unsigned exitCode) {
  Text code;
  code.appendNumber(exitCode);
  RunLog::line("exit code:", code);
  runEndSteps();
  ExitProcess(exitCode);
}
