/*
 * Marks the outcome as failed whatever folder is given, without touching any file.
 */
#include <windows.h>

#include "app/removal_run.h"

void performRemoval(std::string_view lwFolder, RemovalOutcome& outcome) {
  (void)lwFolder;
  outcome.exitCode = failedRemovalExitCode;
  outcome.message.assign("Removal failed.");
}
