#include "app/transaction/transaction.h"

#include <cstdlib>

#include "app/program/messages.h"
#include "app/program/run_log.h"
#include "runtime/file_system.h"
#include "runtime/path_parts.h"

using namespace InstallJournal;
using FileSystem::Outcome;

namespace {

bool keepInTheWay(const Text& path);

void removeRealFolder(std::string_view folder) {
  Text path(folder.substr(0, folder.size() - endsWithBackslash(folder)));
  if (!FileSystem::isLink(path)) FileSystem::removeFolder(path);
}

// The steps in journal order, so that a rollback can walk them backwards; the folders the user
// named, below which a link on a step's way has come since its run (passedOver).
struct Steps {
  JournalStep* items = nullptr;
  std::size_t count = 0;
  LinkWalk links;
  ~Steps() { std::free(items); }
  bool passedOver(std::string_view path) {
    Text link;
    if (links.freeOfLinks(path, link)) return false;
    RunLog::line("passed over, its way leads through a link:", path);
    return true;
  }
  bool passedOver(const JournalStep& s) { return passedOver(s.path); }
  // The path of a step inside a staged folder ("S", itself included) while that folder is
  // staged; false for a step outside every one, or one whose way there leads through a link.
  bool whileStaged(const JournalStep& s, Text& path) {
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view folder = items[i].path;
      if (items[i].kind != stagedFolderStep || !inFolder(s.path, folder)) continue;
      inStagedFolder(path, s.path, folder);
      return !passedOver(path);
    }
    return false;
  }
  // The journal read a second time, into room for the steps the first reading counted.
  bool load(std::string_view journal, std::size_t n) {
    if (n == 0) return true;
    items = static_cast<JournalStep*>(std::malloc(n * sizeof(JournalStep)));
    if (!items) return false;
    JournalContent again;
    readJournal(journal, again, items);
    count = n;
    return true;
  }
};

void removeEmptiedFolders(Steps& steps) {
  for (std::size_t i = 0; i < steps.count; ++i)
    if (steps.items[i].kind == emptiedStep && !steps.passedOver(steps.items[i]))
      removeRealFolder(steps.items[i].path);
}

// "DONE" is written only after the last rename: no staged file is left, only the backups.
bool finish(Steps& steps, const Text& journalPath) {
  Text name;
  for (std::size_t i = 0; i < steps.count; ++i) {
    const JournalStep& s = steps.items[i];
    if ((s.kind != replacedStep && s.kind != removedStep) || steps.passedOver(s)) continue;
    backupName(name, s.path);
    FileSystem::removeFile(name);
  }
  // The folders a removal empties go once their files have, deepest first as listed; the one
  // that holds the journal goes after it.
  removeEmptiedFolders(steps);
  if (!FileSystem::removeFile(journalPath)) return false;
  removeEmptiedFolders(steps);
  return true;
}

bool rollBack(Steps& steps, const Text& journalPath) {
  bool ok = true;
  Text target, other;  // other: the staged name, then the backup name
  for (std::size_t i = steps.count; i-- > 0;) {
    const JournalStep& s = steps.items[i];
    if (s.kind == folderStep || s.kind == stagedFolderStep || s.kind == emptiedStep ||
        steps.passedOver(s))
      continue;
    target.assign(s.path);
    stagedName(other, s.path);
    ok = FileSystem::removeFile(other) && ok;
    if (s.kind == createdStep) {
      if (steps.whileStaged(s, other)) ok = FileSystem::removeFile(other) && ok;
      ok = FileSystem::removeFile(target) && ok;
      continue;
    }
    backupName(other, s.path);
    if (FileSystem::exists(other) &&
        (!FileSystem::removeFile(target) || FileSystem::moveFile(other, target) != Outcome::done))
      ok = false;
  }
  if (!ok || !FileSystem::removeFile(journalPath)) return false;
  // Folders last, deepest first, under both names; one that holds anything (the user's files)
  // stays.
  for (std::size_t i = steps.count; i-- > 0;) {
    const JournalStep& s = steps.items[i];
    if (s.kind != folderStep && s.kind != stagedFolderStep) continue;
    if (steps.whileStaged(s, other)) removeRealFolder(other);
    if (!steps.passedOver(s)) removeRealFolder(s.path);
  }
  return true;
}

// path renamed to the first free one of base, base + "2" ... base + "99"; false when none is free
// or the rename fails. to gets the new name.
bool renameToFree(const Text& path, std::string_view base, Text& to) {
  for (int n = 1; n < 100; ++n) {
    to.assign(base);
    if (n > 1) to.appendNumber(n);
    if (FileSystem::exists(to)) continue;
    return FileSystem::moveFile(path, to) == Outcome::done;
  }
  return false;
}

// A file renamed to its backup name.
bool moveToBackup(const Text& path, const Text& backup, Text& failure) {
  Outcome moved = FileSystem::moveFile(path, backup);
  if (moved == Outcome::taken && keepInTheWay(backup)) moved = FileSystem::moveFile(path, backup);
  if (moved == Outcome::done) return true;
  FileSystem::describeLastFailure(failure, msg::replaceFileAction, path);
  return false;
}

// The old file given its backup name as a second name (a hard link), so that the staged one can
// replace it in one step; false when that way is not open here.
bool linkBackup(const Text& target, const Text& backup) {
  Outcome linked = FileSystem::linkFile(backup, target);
  if (linked == Outcome::taken && keepInTheWay(backup))
    linked = FileSystem::linkFile(backup, target);
  return linked == Outcome::done;
}

// A journal that cannot be understood, renamed to the first free one of keptJournalName and its
// numbered forms; false when that cannot be done.
bool keepAside(const Text& journalPath, std::string_view lwFolder, Text& kept) {
  Text base(lwFolder);
  base.append(keptJournalName);
  return renameToFree(journalPath, base, kept);
}

// A name in the way, renamed to the first free one of <file>~lwkept and its numbered forms.
bool keepInTheWay(const Text& path) {
  Text base(path.view().substr(0, path.size() - (sizeof backupSuffix - 1)));
  base.append(keptBackupSuffix);
  Text kept;
  return renameToFree(path, base, kept);
}

}  // namespace

bool stageFile(const Text& target, const void* data, std::uint32_t size, std::uint32_t attributes,
               Text& failure, void** open, const Text* copyOf, const Text* at) {
  Text staged;
  if (at)
    staged.assign(at->view());
  else
    stagedName(staged, target);
  // A name in the way is moved away once, and the file written again.
  Outcome written;
  for (bool again = false;; again = true) {
    written = copyOf
                  ? FileSystem::copyNewFile(*copyOf, staged, target, failure, open)
                  : FileSystem::writeNewFile(staged, target, data, size, attributes, failure, open);
    if (written != Outcome::taken || again || !keepInTheWay(staged)) break;
  }
  if (written == Outcome::taken)
    FileSystem::describeLastFailure(failure, copyOf ? msg::copyFileAction : msg::createFileAction,
                                    copyOf ? copyOf->view() : target.view());
  if (written == Outcome::done) return true;
  if (written == Outcome::failed) FileSystem::removeFile(staged);
  return false;
}

bool stageFolder(const Text& folder, Text& failure) {
  Text staged, bare;
  inStagedFolder(staged, folder, folder);
  bare.assign(staged.view().substr(0, staged.size() - 1));
  // A name in the way (a folder of a run cut off that no journal names, a link) is moved away
  // whole, never taken as the run's own.
  Outcome made = FileSystem::createFolder(staged);
  if (made == Outcome::taken && keepInTheWay(bare)) made = FileSystem::createFolder(staged);
  if (made == Outcome::done) return true;
  FileSystem::describeLastFailure(failure, msg::createFolderAction, folder);
  return false;
}

bool commitStagedFolder(const Text& folder, Text& failure) {
  Text staged, bare(folder.view().substr(0, folder.size() - 1));
  inStagedFolder(staged, bare, folder);
  if (FileSystem::moveFile(staged, bare) == Outcome::done) return true;
  FileSystem::describeLastFailure(failure, msg::moveFileAction, folder);
  return false;
}

bool finishStaged(void* handle, const Text& target, std::uint32_t attributes, Text& failure) {
  // The staged name is needed only to set attributes (the API list's).
  Text staged;
  if (attributes) stagedName(staged, target);
  return FileSystem::flushAndClose(handle, staged, target, attributes, failure);
}

bool commitStep(char kind, const Text& target, bool oneStep, Text& failure) {
  Text staged, backup;
  stagedName(staged, target);
  backupName(backup, target);
  bool linked = kind == replacedStep && oneStep && linkBackup(target, backup);
  if (!linked && kind != createdStep && !moveToBackup(target, backup, failure)) return false;
  if (kind == removedStep) return true;
  // Where the link could be made, the replacing rename is there too.
  bool moved = linked ? FileSystem::replaceFile(staged, target)
                      : FileSystem::moveFile(staged, target) == Outcome::done;
  if (moved) return true;
  FileSystem::describeLastFailure(failure, msg::moveFileAction, target);
  return false;
}

std::size_t namedLength(std::string_view path, std::string_view pbFolder,
                        std::string_view lwFolder) {
  std::size_t length = inFolder(path, pbFolder) ? pbFolder.size() : 0;
  return inFolder(path, lwFolder) && lwFolder.size() > length ? lwFolder.size() : length;
}

bool LinkWalk::freeOfLinks(std::string_view path, Text& link) {
  std::size_t from = namedLength(path, pbFolder, lwFolder);
  std::string_view folder = path.substr(0, lastBackslash(path) + 1);
  // Outside the named folders: the user's own.
  if (from == 0 || sameFileName(folder, checked.view())) return true;
  for (std::size_t i = from; i < folder.size(); ++i) {
    // A two-byte character's second byte may be the backslash's (runtime/path_parts.h); the paths
    // walked here lie in the named folders, which are never held in UTF-8.
    if (codePageLeadBytes[static_cast<unsigned char>(folder[i])]) {
      ++i;
      continue;
    }
    if (folder[i] != '\\') continue;
    link.assign(folder.substr(0, i));
    if (FileSystem::isLink(link)) return false;
  }
  checked.assign(folder);
  return true;
}

bool replaceWholeFile(const Text& path, std::string_view content, std::uint32_t attributes,
                      Text& failure) {
  Text staged, backup;
  stagedName(staged, path);
  backupName(backup, path);
  if (!stageFile(path, content.data(), static_cast<std::uint32_t>(content.size()), attributes,
                 failure))
    return false;
  // Swapped in as a run commits a file, in two renames (a read-only file is not replaced in one
  // step); a failure puts the old file back.
  bool had = FileSystem::exists(path);
  if (!commitStep(had ? replacedStep : createdStep, path, false, failure)) {
    if (had) FileSystem::moveFile(backup, path);
    FileSystem::removeFile(staged);
    return false;
  }
  if (had) FileSystem::removeFile(backup);
  return true;
}

bool placeJournal(const Text& journalPath, std::string_view journal, Text& failure) {
  // No journal is there: the start rolled back or finished the last one before this run.
  return replaceWholeFile(journalPath, journal, 0, failure);
}

bool markJournalDone(const Text& journalPath, Text& failure) {
  // "DONE" and its line end in one write: a line cut short does not end a journal.
  static constexpr char line[] = {'D', 'O', 'N', 'E', '\r', '\n'};
  static_assert(std::string_view(line, sizeof line - 2) == doneLine);
  return FileSystem::appendAndFlush(journalPath, line, sizeof line, failure);
}

Recovery recoverInterruptedRun(std::string_view lwFolder, std::string_view pbFolder, Text* kept) {
  if (lwFolder.empty()) return Recovery::nothingLeft;
  Text journalPath(lwFolder);
  journalPath.append(fileName);
  Text staged;
  stagedName(staged, journalPath);
  // A journal that never came into place: nothing was changed yet.
  FileSystem::removeFile(staged);
  if (!FileSystem::exists(journalPath)) return Recovery::nothingLeft;
  Text journal;
  std::uint32_t error = 0;
  if (!FileSystem::readWholeFile(journalPath, journal, error)) return Recovery::notYet;
  JournalContent content;
  if (!readJournal(journal, content)) {
    // Cut short or written by something else: what it names is not known, so nothing of it is
    // touched, and it is kept for whoever wants to look; the run goes on without it.
    Text aside;
    if (!keepAside(journalPath, lwFolder, aside)) return Recovery::notYet;
    if (kept) kept->assign(aside.view());
    return Recovery::keptAside;
  }
  Steps steps;
  steps.links.pbFolder = pbFolder;
  steps.links.lwFolder = lwFolder;
  if (!steps.load(journal, content.steps)) return Recovery::notYet;
  bool ended = content.done ? finish(steps, journalPath) : rollBack(steps, journalPath);
  return ended ? Recovery::nothingLeft : Recovery::notYet;
}
