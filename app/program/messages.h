// The installer's fixed texts, each in one place.
//
// The failures of one file operation are formed by describeFailure (runtime/failure_text.h):
// "<action> <path>. Installation failed." and, on a line of its own, the system's text of the
// call that failed; the actions below are the first words of those messages.
#pragma once

#include <string_view>

#include "runtime/failure_text.h"

namespace msg {
inline constexpr const char errorBoxTitle[] = "LibWeave Error";
inline constexpr const char pbFolderMissing[] =
    "PureBasic directory does not exist. Installation failed.";
// The last words of the failures of a file operation.
inline constexpr std::string_view installationFailed = FailureText::installationFailed;
inline constexpr const char invalidPack[] = "Installation failed: invalid LibWeave pack.";
inline constexpr const char damagedInstaller[] =
    "Installation failed: the installer is damaged (its data do not match their checksum).";
inline constexpr const char readmeFailed[] = "Can't open the README file.";
// "The folder <folder> has letters ... Choose another folder. Installation failed.": PureBasic's
// folder or the installation folder, which the add-on's own programs read in the code page.
inline constexpr const char folderStart[] = "The folder ";
inline constexpr const char fileStart[] = "The file ";
inline constexpr const char outsideCodePageMiddle[] =
    " has letters that this system's code page cannot show. Choose another folder. ";
// "The folder <folder> is a link to another place. Installation failed." (or "The file ..."): a
// link where a run reaches a folder or file by itself (app/install/installation_run.h).
inline constexpr const char linkMiddle[] = " is a link to another place. ";

inline constexpr const char badNameAction[] = "Invalid file name in the LibWeave pack:";
inline constexpr const char pathTooLongAction[] = "Path too long:";
inline constexpr const char diskSpaceAction[] = "Not enough free disk space for";
inline constexpr const char createFolderAction[] = "Unable to create folder";
using FailureText::createFileAction;
using FailureText::writeFileAction;
inline constexpr const char readFileAction[] = "Unable to read file";
using FailureText::copyFileAction;
inline constexpr const char replaceFileAction[] = "Unable to replace file";
inline constexpr const char moveFileAction[] = "Unable to move file";
inline constexpr const char recoveryAction[] = "Unable to restore the interrupted installation in";
// A notice, not a failure: the run goes on.
inline constexpr const char keptJournalText[] =
    "An interrupted installation's journal cannot be read; nothing of it was restored. It was "
    "kept as";

// The uninstaller's.
inline constexpr const char uninstallerTitle[] = "LibWeave Uninstaller";
inline constexpr const char removeQuestion[] = "Remove LibWeave from";
inline constexpr const char removalFailed[] = "Removal failed.";
inline constexpr const char noRecordAction[] = "No LibWeave installation record in";
inline constexpr const char damagedRecordAction[] = "The LibWeave installation record is damaged:";
inline constexpr const char nothingRemoved[] = "Nothing was removed.";
inline constexpr const char removedText[] = "LibWeave was removed from";
inline constexpr const char keptText[] =
    "These files were changed or added after the installation and were kept:";
}  // namespace msg
