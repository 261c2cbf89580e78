// A run's transaction: how the installation run, the removal and lwpack unpack change files so
// that a run either completes or leaves everything as it found it, on the steps and names of the
// journal (app/transaction/journal.h) and over the small file-system interface
// (runtime/file_system.h). The code is portable: the installer and the uninstaller run it
// on the Windows file system, lwpack and the host tests on the host's.
//
// stageFile writes a file whole under its staged name beside its target, never through what is
// there: a staged name found taken is moved away whole first, kept as <file>~lwkept (numbered
// when that name is taken) where no run touches it, since it may be a link or a second name (a
// hard link) of a file elsewhere. A backup that a commit finds in its way (an earlier run's that
// it could not remove, or one that a journal kept aside names, which may be all that is left of a
// file) is kept the same way. A folder that a rollback or a finish removes is removed only when
// empty, and never when it is a link: the link stays. commitStep commits one
// journal step by renames with a backup (an "S" folder's commit is one rename of the whole
// folder, FileSystem::moveFile); placeJournal and markJournalDone write the journal and
// its "DONE"; replaceWholeFile is a run of one file (a settings file), staged and swapped in, so
// that a kill leaves the old file or the new one, never a cut one. recoverInterruptedRun finishes
// or rolls back what a journal records, and always comes to an end: a step at a path that names
// nothing (gone, or a name that cannot exist) needs no undoing and never blocks; a step that cannot
// be undone yet (a file held open) keeps the journal for the next start (notYet); a journal that
// cannot be understood is renamed to keptJournalName, with a number after it when that name is
// taken, and the run goes on without it (keptAside), touching none of the backups it may name.
// Failures come back as the failure text of the call that failed, with the system's own text
// (FileSystem::describeLastFailure).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/transaction/journal.h"
#include "runtime/file_system.h"
#include "runtime/text.h"

// A file written whole as target's staged name (data, size, attributes as the file gets them);
// false with the failure text, and nothing left of it, when it cannot be. With open given, the
// staged file is left open and unflushed, its handle there (FileSystem::writeNewFile). With
// copyOf given, the staged file is a copy of that file instead (data, size and attributes
// unused). With at given, the file is written there instead of under target's staged name: its
// path inside a staged folder.
bool stageFile(const Text& target, const void* data, std::uint32_t size, std::uint32_t attributes,
               Text& failure, void** open = nullptr, const Text* copyOf = nullptr,
               const Text* at = nullptr);
// The folder (ending with its separator) created anew under its staged name
// (InstallJournal::inStagedFolder), for an "S" step: a name in the way is kept aside as a staged
// file's is. false with the failure text.
bool stageFolder(const Text& folder, Text& failure);
// The commit of an "S" step: the staged folder renamed into place whole, never over a name that
// is there; false with the failure text.
bool commitStagedFolder(const Text& folder, Text& failure);
// The staged file of target that stageFile left open, flushed and closed, then given attributes;
// false with the failure text.
bool finishStaged(void* handle, const Text& target, std::uint32_t attributes, Text& failure);
// The commit of one journal step whose staged file (if any) is written: an "X" file renamed to
// its backup name; an "N" file's staged one renamed into place; an "R" file renamed to its
// backup and its staged one into place,
// or, where oneStep allows it (not for a read-only file) and the system has hard links (the NT
// family from Windows 2000 on, the host), the old file given a second name as its backup (a hard
// link) and replaced by the staged one in one step, so the file is never missing, not even for an
// instant (a start in that instant would not find the tools file's entry); the two renames where
// that way is not open (a volume without hard links). A backup found in the way (an earlier run's
// that it could not remove, or one that a journal kept aside names) is kept as <file>~lwkept
// first, numbered when that name is taken.
bool commitStep(char kind, const Text& target, bool oneStep, Text& failure);
// The journal written whole under its staged name and renamed into place; then, once every rename
// is done, the line "DONE" appended and flushed.
bool placeJournal(const Text& journalPath, std::string_view journal, Text& failure);
bool markJournalDone(const Text& journalPath, Text& failure);
// content written whole to path's staged name and swapped in, as a run of one file does it.
bool replaceWholeFile(const Text& path, std::string_view content, std::uint32_t attributes,
                      Text& failure);
// How much of path (a file or a folder) lies in a folder the user named: the longer of pbFolder
// and lwFolder (each ending with a backslash, or empty) that holds path or is it, 0 when neither
// does. Every folder of path after that length is one the run reaches by itself, and must not be
// a link (app/install/installation_run.h says which folders a run may take as links).
std::size_t namedLength(std::string_view path, std::string_view pbFolder,
                        std::string_view lwFolder);
// The folders that a run or a removal looks below for links, and the folder it last found free of
// them. freeOfLinks: whether no folder of path that a run reaches by itself (below pbFolder and
// lwFolder: namedLength) is a link; a path that ends with a backslash is one of its folders.
// Asked from the top; when one is, link is the first one found, without its backslash. The folder
// last found free is not asked again for the next file in it (files come grouped by folder).
// Windows paths: backslashes, two-byte characters stepped over (runtime/path_parts.h).
struct LinkWalk {
  std::string_view pbFolder, lwFolder;
  Text checked;
  bool freeOfLinks(std::string_view path, Text& link);
};
enum class Recovery : std::uint8_t {
  nothingLeft,  // no journal, or its run rolled back or finished
  notYet,       // a step cannot be undone or finished yet: the journal stays for the next start
  keptAside,    // a journal that cannot be understood, renamed; nothing of it was restored
};
// The journal lwFolder + InstallJournal::fileName (lwFolder ends with its separator). With
// keptAside, kept (when given) names the journal's new path. A step whose way leads through a
// link below lwFolder or pbFolder (freeOfLinks; pbFolder may be empty where it is not known) is
// passed over, and the log says so: the link came after the run that wrote the journal, which goes
// through none, and whatever lies behind it is not the run's. A run on the host passes both
// folders empty (lwpack looks for links itself, before it writes).
Recovery recoverInterruptedRun(std::string_view lwFolder, std::string_view pbFolder = {},
                               Text* kept = nullptr);

// Win32 (app/transaction/win32_transaction.cpp).
// recoverInterruptedRun for lwFolder (and pbFolder, where known), with the notice of a journal it
// kept aside; false when a step cannot be undone or finished yet (the journal stays for the next
// start).
bool recoverReportingKept(std::string_view lwFolder, std::string_view pbFolder);
