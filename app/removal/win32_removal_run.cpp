#include <windows.h>

#include "app/install/install_record.h"
#include "app/install/installation_run.h"
#include "app/program/installer_state.h"
#include "app/program/messages.h"
#include "app/program/run_log.h"
#include "app/removal/removal_plan.h"
#include "app/removal/removal_run.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "pack/payload_seal.h"
#include "runtime/file_system.h"
#include "runtime/wide_path.h"

namespace {
using namespace InstallJournal;
using RemovalPlan::FileState;

// A record that cannot be used: nothing is removed, and the text says so.
void refuse(Text& out, std::string_view action, std::string_view path) {
  out.assign(action);
  out.append(' ');
  out.append(path);
  out.append(". ");
  out.append(msg::nothingRemoved);
}

// Whether the file is there, and its size and CRC-32, read in pieces. False when a file that is
// there cannot be read: nothing may be decided about it.
// A file that is a link, or one on the way to it (freeOfLinks), is not looked at: linkEnd says
// where the link is.
bool stateOf(const Text& path, LinkWalk& links, FileState& state, Text& failure) {
  state = FileState{};
  Text link;
  if (!links.freeOfLinks(path, link)) {
    state.linkEnd = link.size();
    return true;
  }
  enterFolderFor(path);
  DWORD attributes = attributesAt(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    state.linkEnd = path.size();
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      state.linkEnd)
    return true;
  HANDLE h = openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!h) {
    describeLastFailure(failure, msg::readFileAction, path);
    return false;
  }
  static std::uint8_t buffer[32768];
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    SetLastError(0);
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      describeSystemFailure(failure, msg::readFileAction, path, lastErrorOr(ERROR_READ_FAULT));
      ok = false;
      break;
    }
    crc = crc32Update(crc, buffer, got);
    size += got;
    // A read of a file that gives less than was asked for has reached its end.
    if (got < sizeof buffer) break;
  }
  CloseHandle(h);
  state.exists = true;
  state.size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
  state.crc = crc;
  return ok;
}

// Every file below folder (which ends with a backslash), full paths; the links (to a file or a
// folder) are listed apart, and what lies behind them is nobody's business here.
void filesBelow(const Text& folder, TextList& out, TextList& links) {
  Text pattern(folder);
  pattern.append("*.*");
  enterFolderFor(folder);
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string_view name(data.cFileName);
    if (name == "." || name == "..") continue;
    Text path(folder);
    path.append(name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      links.append(path);
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      path.append('\\');
      filesBelow(path, out, links);
    } else {
      out.append(path);
    }
  } while (FindNextFileA(h, &data));
  FindClose(h);
}

// The renames of the journal's steps, in its order; any failure stops them (the caller rolls
// back). A read-only file (the API list) is renamed as it is, so that a rollback gives it back
// with its attributes; its backup is made writable only when it is deleted.
bool renameToBackups(const RemovalPlan::Plan& plan, Text& failure) {
  for (std::size_t i = 0; i < plan.remove.size(); ++i) {
    if (!commitStep(removedStep, plan.remove[i], false, failure)) return false;
    RunLog::line("removed:", plan.remove[i]);
  }
  if (plan.tools == RemovalPlan::ToolsChange::none) return true;
  bool rewrite = plan.tools == RemovalPlan::ToolsChange::rewrite;
  // The IDE may start meanwhile: where it can, the file is replaced without a missing instant.
  if (!commitStep(rewrite ? replacedStep : removedStep, plan.toolsFile, true, failure))
    return false;
  RunLog::line(rewrite ? "unregistered:" : "removed:", plan.toolsFile);
  return true;
}

bool gather(std::string_view lwFolder, std::string_view pbFolder, const Text& record,
            RemovalPlan::Plan& plan, std::string_view spared, Text& failure) {
  // Below its own folder and PureBasic's as the record names it.
  LinkWalk walk{pbFolder, lwFolder, {}};
  TextList recorded, below, links;
  RemovalPlan::recordedFiles(record, recorded);
  std::size_t n = recorded.size();
  auto* states =
      static_cast<FileState*>(HeapAlloc(GetProcessHeap(), 0, (n ? n : 1) * sizeof(FileState)));
  if (!states) {
    describeSystemFailure(failure, msg::readFileAction, lwFolder, ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; i < n && ok; ++i) ok = stateOf(recorded[i], walk, states[i], failure);
  Text folder(lwFolder);
  if (ok) filesBelow(folder, below, links);
  // The tools file the registration edited, as the record names it.
  Text toolsPath(InstallRecord::lastText(record, InstallRecord::toolsFileLine)), tools;
  enterFolderFor(toolsPath);
  bool toolsExists =
      !toolsPath.empty() && attributesAt(toolsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  std::uint32_t error = 0;
  if (ok && toolsExists && !FileSystem::readWholeFile(toolsPath, tools, error)) {
    describeSystemFailure(failure, msg::readFileAction, toolsPath, error);
    ok = false;
  }
  if (ok) {
    RemovalPlan::Facts facts;
    facts.lwFolder = lwFolder;
    facts.record = record;
    facts.states = std::span<const FileState>(states, n);
    facts.filesBelow = &below;
    facts.linksBelow = &links;
    facts.toolsExists = toolsExists;
    facts.toolsBytes = tools;
    facts.spared = spared;
    RemovalPlan::planRemoval(facts, plan);
  }
  HeapFree(GetProcessHeap(), 0, states);
  return ok;
}

// The list of kept files, written under its staged name; the commit renames it into place.
bool stageKeptList(const Text& path, const TextList& kept, Text& failure) {
  Text list;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    list.append(kept[i]);
    list.append("\r\n");
  }
  return stageFile(path, list.c_str(), static_cast<std::uint32_t>(list.size()), 0, failure);
}

// The record of the installation in lwFolder, read once a run or removal cut off earlier is
// finished or undone (the record then tells the truth), with PureBasic's folder as it names it:
// below that folder the recovery's steps go through no link (the record is there before and after
// any run's commit). False with the failure when there is none or it cannot be used.
bool readRecordAfterRecovery(std::string_view lwFolder, Text& record, Text& pbFolder,
                             Text& failure) {
  Text recordPath(lwFolder);
  recordPath.append(InstallRecord::fileName);
  std::uint32_t error = 0;
  FileSystem::readWholeFile(recordPath, record, error);
  pbFolder.assign(InstallRecord::lastText(record, InstallRecord::pbFolderLine));
  if (!recoverReportingKept(lwFolder, pbFolder)) {
    describeFailure(failure, msg::recoveryAction, lwFolder, {});
    return false;
  }
  enterFolderFor(recordPath);
  if (GetFileAttributesA(recordPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    refuse(failure, msg::noRecordAction, lwFolder);
    return false;
  }
  if (!FileSystem::readWholeFile(recordPath, record, error)) {
    describeSystemFailure(failure, msg::readFileAction, recordPath, error);
    return false;
  }
  if (!InstallRecord::readRecord(record)) {
    refuse(failure, msg::damagedRecordAction, recordPath);
    return false;
  }
  pbFolder.assign(InstallRecord::lastText(record, InstallRecord::pbFolderLine));
  return true;
}

// The removal's journal: every file that goes, the tools file, the list of kept files (listPath,
// when keepList) and the folders that are then empty, lwFolder only when no list keeps it.
void removalJournal(Text& journal, const RemovalPlan::Plan& plan, std::string_view lwFolder,
                    bool keepList, const Text& listPath) {
  startJournal(journal);
  for (std::size_t i = 0; i < plan.remove.size(); ++i)
    appendStep(journal, removedStep, plan.remove[i]);
  if (plan.tools == RemovalPlan::ToolsChange::remove)
    appendStep(journal, removedStep, plan.toolsFile);
  if (plan.tools == RemovalPlan::ToolsChange::rewrite)
    appendStep(journal, replacedStep, plan.toolsFile);
  if (keepList) appendStep(journal, createdStep, listPath);
  for (std::size_t i = 0; i < plan.folders.size(); ++i)
    if (!keepList || !sameFileName(plan.folders[i].view(), lwFolder))
      appendStep(journal, emptiedStep, plan.folders[i]);
}

}  // namespace

void performRemoval(std::string_view lwFolder, RemovalOutcome& outcome, std::string_view spared) {
  outcome.exitCode = failedRemovalExitCode;
  outcome.message.clear();
  outcome.keptFiles.clear();
  Text& failure = outcome.message;
  Text record, pbFolder;
  if (!readRecordAfterRecovery(lwFolder, record, pbFolder, failure)) return;
  RemovalPlan::Plan plan;
  if (!gather(lwFolder, pbFolder, record, plan, spared, failure)) return;
  bool rewrite = plan.tools == RemovalPlan::ToolsChange::rewrite;
  // Unattended, the kept files are listed in a file in lwFolder, which then stays.
  bool keepList = installer.autoInstall && plan.kept.size() > 0;
  Text journalPath(lwFolder), journal, listPath(lwFolder);
  journalPath.append(fileName);
  listPath.append(RemovalPlan::keptListName);
  removalJournal(journal, plan, lwFolder, keepList, listPath);
  Text count;
  count.appendNumber(static_cast<std::int64_t>(plan.remove.size()));
  RunLog::line("step: everything checked; writing the journal, then removing files:", count);

  if (!placeJournal(journalPath, journal, failure)) return;
  // From here on every step is in the journal: a failure rolls back all of them.
  bool ok =
      (!rewrite || stageFile(plan.toolsFile, plan.toolsContent.c_str(),
                             static_cast<std::uint32_t>(plan.toolsContent.size()), 0, failure)) &&
      (!keepList || stageKeptList(listPath, plan.kept, failure)) &&
      renameToBackups(plan, failure) &&
      (!keepList || commitStep(createdStep, listPath, false, failure)) &&
      markJournalDone(journalPath, failure);
  if (!ok) {
    RunLog::line("step: rolling back after:", failure);
    if (recoverInterruptedRun(lwFolder, pbFolder) == Recovery::notYet)
      RunLog::line("step: the rollback is incomplete; the next start finishes it");
    return;
  }
  RunLog::line("step: every file removed; deleting the backups, the empty folders and the journal");
  // The journal says done: backups and folders go, then it.
  recoverInterruptedRun(lwFolder, pbFolder);
  for (std::size_t i = 0; i < plan.kept.size(); ++i) {
    RunLog::line("kept:", plan.kept[i]);
    outcome.keptFiles.append(plan.kept[i]);
  }
  outcome.exitCode = removedExitCode;
  RemovalPlan::removalText(outcome.message, lwFolder, outcome.keptFiles);
  RunLog::line("step: removal complete");
}
