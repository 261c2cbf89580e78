/*
 * Keeps the folder text and a fixed table of end steps as state shared by the functions here.
 */
#include "runtime/program_folder.h"

namespace {
Text folder;
EndStep steps[8];
int stepCount = 0;
}  // namespace

void setProgramFolder(std::string_view f) {
  folder.assign(f);
}
const Text& programFolder() {
  return folder;
}

bool registerEndStep(EndStep step) {
  if (!step || stepCount == 8) return false;
  for (int i = 0; i < stepCount; ++i)
    if (steps[i] == step) return true;
  steps[stepCount++] = step;
  return true;
}

void runEndSteps() {
  int n = stepCount;
  // Emptied before the calls, so a step that calls runEndSteps again repeats nothing.
  stepCount = 0;
  for (int i = 0; i < n; ++i) steps[i]();
}
