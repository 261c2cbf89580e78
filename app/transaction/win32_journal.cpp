#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "app/program/error_box.h"
#include "app/program/failure_text.h"
#include "app/program/messages.h"
#include "app/program/run_log.h"
#include "app/transaction/journal.h"
#include "runtime/path_parts.h"
#include "runtime/program_folder.h"
#include "runtime/wide_path.h"

using namespace InstallJournal;

namespace {

// Deletes a file, a read-only one as well: its attributes cleared first.
__attribute__((noinline)) bool dropFile(const Text& path) {
  setAttributesAt(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return deleteFileAt(path.c_str()) != 0;
}

// Whether a call's error says that its path names nothing that could be there: no such file or
// folder, a name or path that cannot exist (characters a file name cannot hold, a path past the
// limit, a file where a folder is named). A drive or share that does not answer is not one of
// them: it may come back with the file on it, and its steps wait for it.
bool namesNothing(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return true;
    default: return false;
  }
}

// Deletes a file; one that is not there, or cannot be there, counts as removed. Without asking
// first, since every question about a name costs the system a walk of its folder; a read-only one
// (a backup of APILIST.TXT) is made writable on refusal.
bool removeFile(const Text& path) {
  if (deleteFileAt(path.c_str())) return true;
  if (namesNothing(GetLastError())) return true;
  return dropFile(path);
}

bool exists(const Text& path) {
  return attributesAt(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The steps in journal order, so that a rollback can walk them backwards; the folders the user
// named, below which a link on a step's way has come since its run (passedOver).
struct Steps {
  JournalStep* items = nullptr;
  std::size_t count = 0;
  LinkWalk links;
  ~Steps() { std::free(items); }
  bool passedOver(const JournalStep& s) {
    Text link;
    if (links.freeOfLinks(s.path, link)) return false;
    RunLog::line("passed over, its way leads through a link:", s.path);
    return true;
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
    removeFile(name);
  }
  // The folders a removal empties go once their files have, deepest first as listed; the one
  // that holds the journal goes after it.
  removeEmptiedFolders(steps);
  if (!removeFile(journalPath)) return false;
  removeEmptiedFolders(steps);
  return true;
}

bool rollBack(Steps& steps, const Text& journalPath) {
  bool ok = true;
  Text target, other;  // other: the staged name, then the backup name
  for (std::size_t i = steps.count; i-- > 0;) {
    const JournalStep& s = steps.items[i];
    if (s.kind == folderStep || s.kind == emptiedStep || steps.passedOver(s)) continue;
    target.assign(s.path);
    stagedName(other, s.path);
    ok = removeFile(other) && ok;
    if (s.kind == createdStep) {
      ok = removeFile(target) && ok;
      continue;
    }
    backupName(other, s.path);
    if (exists(other) && (!removeFile(target) || !moveFileAt(other.c_str(), target.c_str())))
      ok = false;
  }
  if (!ok || !removeFile(journalPath)) return false;
  // Folders last, deepest first; one that holds anything (the user's files) stays.
  for (std::size_t i = steps.count; i-- > 0;) {
    if (steps.items[i].kind == folderStep && !steps.passedOver(steps.items[i]))
      removeRealFolder(steps.items[i].path);
  }
  return true;
}

// path renamed to the first free one of base, base + "2" ... base + "99"; false when none is free
// or the rename fails. to gets the new name.
bool renameToFree(const Text& path, std::string_view base, Text& to) {
  for (int n = 1; n < 100; ++n) {
    to.assign(base);
    if (n > 1) to.appendNumber(n);
    if (exists(to)) continue;
    return moveFileAt(path.c_str(), to.c_str()) != 0;
  }
  return false;
}

}  // namespace

bool keepInTheWay(const Text& path) {
  Text base(path.view().substr(0, path.size() - (sizeof backupSuffix - 1)));
  base.append(keptBackupSuffix);
  Text kept;
  return renameToFree(path, base, kept);
}

namespace {
// A file renamed to its backup name (its folder is the working one when the path is relative).
bool moveToBackup(const Text& path, const Text& backup, Text& failure) {
  SetLastError(0);
  bool moved = moveFileAt(path.c_str(), backup.c_str()) != 0;
  if (!moved && GetLastError() == ERROR_ALREADY_EXISTS && keepInTheWay(backup)) {
    SetLastError(0);
    moved = moveFileAt(path.c_str(), backup.c_str()) != 0;
  }
  if (!moved) describeLastFailure(failure, msg::replaceFileAction, path);
  return moved;
}

// The old file given its backup name as a second name (a hard link), so that the staged one can
// replace it in one step; false when that way is not open here.
bool linkBackup(const Text& target, const Text& backup) {
  SetLastError(0);
  bool linked = linkFileAt(backup.c_str(), target.c_str()) != 0;
  if (!linked && GetLastError() == ERROR_ALREADY_EXISTS && keepInTheWay(backup))
    linked = linkFileAt(backup.c_str(), target.c_str()) != 0;
  return linked;
}
}  // namespace

bool commitStep(char kind, const Text& target, bool oneStep, Text& failure) {
  Text staged, backup;
  stagedName(staged, target);
  backupName(backup, target);
  enterFolderFor(target);
  bool linked = kind == replacedStep && oneStep && linkBackup(target, backup);
  if (!linked && kind != createdStep && !moveToBackup(target, backup, failure)) return false;
  if (kind == removedStep) return true;
  SetLastError(0);
  // Where the link could be made, MoveFileEx is there too (Windows 2000 and later).
  if (moveFileAt(staged.c_str(), target.c_str(), linked ? MOVEFILE_REPLACE_EXISTING : 0))
    return true;
  describeLastFailure(failure, msg::moveFileAction, target);
  return false;
}

bool isLink(const Text& path) {
  DWORD attributes = attributesAt(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool LinkWalk::freeOfLinks(std::string_view path, Text& link) {
  std::size_t from = namedLength(path, pbFolder, lwFolder);
  std::string_view folder = path.substr(0, lastBackslash(path) + 1);
  // Outside the named folders: the user's own.
  if (from == 0 || sameFileName(folder, checked.view())) return true;
  enterFolderFor(path);
  for (std::size_t i = from; i < folder.size(); ++i) {
    // A two-byte character's second byte may be the backslash's (runtime/path_parts.h); the paths
    // walked here lie in the named folders, which are never held in UTF-8.
    if (codePageLeadBytes[static_cast<unsigned char>(folder[i])]) {
      ++i;
      continue;
    }
    if (folder[i] != '\\') continue;
    link.assign(folder.substr(0, i));
    if (isLink(link)) return false;
  }
  checked.assign(folder);
  return true;
}

void removeRealFolder(std::string_view folder) {
  Text path(folder.substr(0, folder.size() - endsWithBackslash(folder)));
  enterFolderFor(path);
  if (!isLink(path)) RemoveDirectoryA(path.c_str());
}

void enterFolderFor(std::string_view path) {
  bool absolute = (path.size() >= 3 && path[1] == ':' && path[2] == '\\') ||
                  (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
  if (!absolute) enterProgramFolder();
}

void enterFolderFor(const Text& path) {
  enterFolderFor(path.view());
}

void* openFile(const Text& path, std::uint32_t access, std::uint32_t share,
               std::uint32_t disposition) {
  SetLastError(0);
  HANDLE h = createFileAt(path.c_str(), access, share, disposition);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void systemErrorText(Text& out, std::uint32_t code) {
  out.clear();
  if (code == 0) return;
  if (!appendSystemText(out, code)) {
    out.assign("Error ");
    out.appendNumber(code);
    out.append('.');
    return;
  }
  out.assign(withoutLineEnds(out));
}

void describeSystemFailure(Text& out, const char* action, std::string_view path,
                           std::uint32_t code) {
  Text system;
  systemErrorText(system, code);
  describeFailure(out, action, shownPath(path), system);
}

__attribute__((noinline)) std::uint32_t lastErrorOr(std::uint32_t fallback) {
  DWORD code = GetLastError();
  return code ? code : fallback;
}

__attribute__((noinline)) void describeLastFailure(Text& out, const char* action,
                                                   std::string_view path) {
  describeSystemFailure(out, action, path, lastErrorOr(ERROR_ACCESS_DENIED));
}

void describeLastFailure(Text& out, const char* action, const Text& path) {
  describeLastFailure(out, action, path.view());
}

bool readWholeFile(const Text& path, Text& out, std::uint32_t& error) {
  out.clear();
  enterFolderFor(path);
  HANDLE h = openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!h) {
    error = lastErrorOr(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Read straight into the text, which then takes the bytes where they lie.
  DWORD size = GetFileSize(h, nullptr);
  bool room = size != INVALID_FILE_SIZE && out.reserve(size);
  DWORD got = 0;
  bool ok = room && (size == 0 || (ReadFile(h, out.data(), size, &got, nullptr) && got == size));
  error = ok ? 0 : lastErrorOr(room ? ERROR_READ_FAULT : ERROR_NOT_ENOUGH_MEMORY);
  CloseHandle(h);
  if (ok)
    out.assign(std::string_view(out.data(), size));
  else
    out.clear();
  return ok;
}

void* openAndWrite(const Text& path, std::string_view shown, const void* data, std::uint32_t size,
                   Text& failure, bool append) {
  enterFolderFor(path);
  HANDLE h = openFile(path, GENERIC_WRITE, 0, append ? OPEN_EXISTING : CREATE_NEW);
  if (!h && !append && GetLastError() == ERROR_FILE_EXISTS && keepInTheWay(path))
    h = openFile(path, GENERIC_WRITE, 0, CREATE_NEW);
  if (!h) {
    describeLastFailure(failure, append ? msg::writeFileAction : msg::createFileAction, shown);
    return nullptr;
  }
  DWORD done = 0;
  SetLastError(0);
  if ((append && SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) ||
      (size && (!WriteFile(h, data, size, &done, nullptr) || done != size))) {
    DWORD code = lastErrorOr(ERROR_DISK_FULL);
    CloseHandle(h);
    describeSystemFailure(failure, msg::writeFileAction, shown, code);
    return nullptr;
  }
  return h;
}

bool flushAndClose(void* handle, const Text& path, std::string_view shown, std::uint32_t attributes,
                   Text& failure) {
  HANDLE h = static_cast<HANDLE>(handle);
  SetLastError(0);
  if (!FlushFileBuffers(h)) {
    DWORD code = lastErrorOr(ERROR_WRITE_FAULT);
    CloseHandle(h);
    describeSystemFailure(failure, msg::writeFileAction, shown, code);
    return false;
  }
  SetLastError(0);
  if (!CloseHandle(h)) {
    describeSystemFailure(failure, msg::writeFileAction, shown, lastErrorOr(ERROR_WRITE_FAULT));
    return false;
  }
  if (!attributes) return true;
  enterFolderFor(path);
  if (!setAttributesAt(path.c_str(), attributes)) {
    describeLastFailure(failure, msg::writeFileAction, shown);
    return false;
  }
  return true;
}

void closeUnflushed(void* handle) {
  CloseHandle(static_cast<HANDLE>(handle));
}

bool writeWholeFileAs(const Text& path, std::string_view shown, const void* data,
                      std::uint32_t size, std::uint32_t attributes, Text& failure) {
  void* h = openAndWrite(path, shown, data, size, failure);
  return h && flushAndClose(h, path, shown, attributes, failure);
}

bool replaceWholeFile(const Text& path, std::string_view content, std::uint32_t attributes,
                      Text& failure) {
  Text staged, backup;
  stagedName(staged, path);
  backupName(backup, path);
  if (!writeWholeFileAs(staged, path, content.data(), static_cast<std::uint32_t>(content.size()),
                        attributes, failure)) {
    removeFile(staged);
    return false;
  }
  // Swapped in as a run commits a file, in two renames (a read-only file is not replaced in one
  // step); a failure puts the old file back.
  enterFolderFor(path);
  bool had = exists(path);
  if (!commitStep(had ? replacedStep : createdStep, path, false, failure)) {
    if (had) moveFileAt(backup.c_str(), path.c_str());
    removeFile(staged);
    return false;
  }
  if (had) removeFile(backup);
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
  void* h = openAndWrite(journalPath, journalPath, line, sizeof line, failure, true);
  return h && flushAndClose(h, journalPath, journalPath, 0, failure);
}

// A journal that cannot be understood, renamed to the first free one of keptJournalName and its
// numbered forms; false when that cannot be done.
bool keepAside(const Text& journalPath, std::string_view lwFolder, Text& kept) {
  Text base(lwFolder);
  base.append(keptJournalName);
  return renameToFree(journalPath, base, kept);
}

Recovery recoverInterruptedRun(std::string_view lwFolder, std::string_view pbFolder, Text* kept) {
  if (lwFolder.empty()) return Recovery::nothingLeft;
  Text journalPath(lwFolder);
  journalPath.append(fileName);
  Text staged;
  stagedName(staged, journalPath);
  enterFolderFor(journalPath);
  // A journal that never came into place: nothing was changed yet.
  removeFile(staged);
  if (!exists(journalPath)) return Recovery::nothingLeft;
  Text journal;
  std::uint32_t error = 0;
  if (!readWholeFile(journalPath, journal, error)) return Recovery::notYet;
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

bool recoverReportingKept(std::string_view lwFolder, std::string_view pbFolder) {
  Text kept;
  Recovery recovery = recoverInterruptedRun(lwFolder, pbFolder, &kept);
  if (recovery == Recovery::keptAside) {
    Text message(msg::keptJournalText);
    message.append(' ');
    message.append(kept);
    message.append('.');
    reportNotice(message);
  }
  return recovery != Recovery::notYet;
}
