// The removal of an installation: what the uninstaller does with the installation in lwFolder.
//
// performRemoval reads lwFolder + "LibWeave.record" (app/install/install_record.h), looks at every
// file it lists as it is now (there or not, size, CRC-32) and at the tools file, decides what goes
// and what stays (app/removal/removal_plan.h), then removes with the transaction's journal and
// staged steps (app/transaction/transaction.h): every file that goes is first renamed to its backup
// name, the tools file is swapped in whole without the add-on's entry (or, when it goes, renamed
// like the others), the list of kept files put in place, then "DONE" is written; only after that
// are the backups and the folders that are then empty deleted, and the journal last. A removal cut
// off before "DONE" is rolled back by the next start of the uninstaller or the installer
// (recoverInterruptedRun), one cut off after it is finished: the installation is either whole or
// gone, never half of each.
//
// Nothing is removed when the record is missing or damaged, or when any check or rename fails
// (the renames done so far are put back). The outcome's message then names what failed and
// carries the system's text of that very call. Files the user changed or added are kept and
// listed in keptFiles (full paths), and the removal still succeeds (exit code 0: the entry is
// gone); under "/AUTOINSTA" they are also written to the log and to lwFolder + keptListName, and
// lwFolder stays. On success the message is the completion text (RemovalPlan::removalText).
#pragma once

#include <string_view>

#include "app/removal/removal_plan.h"
#include "runtime/text.h"

// The uninstaller's exit codes, those of the installer (app/startup/startup.h): 1618 is its
// secondInstanceExitCode.
inline constexpr unsigned removedExitCode = 0;
inline constexpr unsigned failedRemovalExitCode = 1603;

struct RemovalOutcome {
  unsigned exitCode = failedRemovalExitCode;
  Text message;  // the failure, or the completion text
  TextList keptFiles;
};

// lwFolder ends with a backslash. spared: a file the removal leaves where it is (the running
// uninstaller, which goes its own way), or empty.
void performRemoval(std::string_view lwFolder, RemovalOutcome& outcome,
                    std::string_view spared = {});
