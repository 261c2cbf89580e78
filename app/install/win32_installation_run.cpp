#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "app/install/after_install.h"
#include "app/install/install_record.h"
#include "app/install/installation_run.h"
#include "app/program/installer_state.h"
#include "app/program/messages.h"
#include "app/program/run_log.h"
#include "app/purebasic/api_list.h"
#include "app/purebasic/settings_file.h"
#include "app/purebasic/tools_menu.h"
#include "app/transaction/journal.h"
#include "app/transaction/plan_rules.h"
#include "app/transaction/transaction.h"
#include "pack/block_decoder.h"
#include "pack/pack_file.h"
#include "pack/payload.h"
#include "pack/payload_seal.h"
#include "runtime/file_channels.h"
#include "runtime/file_system.h"
#include "runtime/path_parts.h"
#include "runtime/program_folder.h"
#include "runtime/system_library.h"
#include "runtime/wide_path.h"
#include "runtime/window_layer.h"

namespace InstallationRun {

Text installedRecord;

namespace {
using namespace InstallJournal;

// The message perform gives back: the one text that outlives a run, since the caller reads it
// after the run's own texts are gone.
Text failureMessage;

// Room kept free on every volume beyond what the files take, and the allocation unit assumed
// where the system does not tell it.
constexpr std::uint64_t spaceMargin = 1u << 20;
constexpr std::uint32_t defaultCluster = 4096;
constexpr std::uint32_t maxCluster = 0x80000000u;

bool windowMode() {
  return installer.autoInstall == 0;
}

// fileSizeOf of a text the run holds, the view of it made here rather than at every call.
__attribute__((noinline)) std::int64_t sizeOfFile(const Text& path) {
  return fileSizeOf(path.view());
}

// One file the run puts in place. Its content is in memory (a decoded entry or a settings file,
// owned; a stored entry, borrowed from the payload), or, for a helper library the pack does not
// hold, the file of its name in the helper folder.
struct Planned {
  const std::uint8_t* data;  // owned (std::free) unless borrowed
  // A compressed entry's block in the payload, until decodeEntries has decoded it into data.
  const std::uint8_t* block;
  std::uint32_t blockSize;
  bool copied;    // copied from the helper folder
  bool borrowed;  // a stored entry's bytes in the payload itself, never freed
  std::uint32_t size;
  std::uint32_t crc;  // of a file the record lists, taken once the file is staged
  char kind;  // createdStep, replacedStep, removedStep; 0 when a later record of the name won
  // Read-only only by the run's own making (APILIST.TXT): such a file may be replaced.
  std::uint32_t attributes;
  bool inNewFolder;  // its folder is one the run creates: nothing of that name is there
  bool inStaged;     // written into a staged folder ("S"), placed with it: no rename of its own
  bool targetReadOnly;
  bool listed;     // in the installation record, with its size and CRC
  bool unchanged;  // there already with exactly these bytes: left as it is (kind 0)
};

// Everything the run will write, known and checked before the first byte is.
struct Plan {
  TextList targets;
  Planned* items = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;
  TextList folders;  // to create, parents first
  // Their journal steps, one byte each: a folder whose parent is there (or is lwFolder) is
  // created whole under its staged name, with everything inside it ("S"); the folders inside it,
  // and lwFolder and its missing parents, which hold the journal, are created as they are ("D").
  Text folderKinds;
  std::size_t lwFolders = 0;     // how many of them lwFolder and its missing parents are
  std::size_t lastStaged = 0;    // the "S" folder found last (stagedPathOf)
  bool lwPlanned = false;        // lwFolder's own folders are planned
  TextList helpFiles;            // the pack's help files, relative to lwFolder
  std::size_t settingsFrom = 0;  // the settings files, which the record knows by name, from here
  bool mainProgram = false;
  // The parent folder asked last, and whether the run creates it: files come grouped by folder,
  // and a file in a folder the run creates is new without asking the system.
  Text lastParent;
  bool lastParentNew = false;
  // The installation record, the last file planned: the length of its text up to the file lines
  // (which its planned text keeps), and the older installation's record whose left-overs it
  // carries.
  std::size_t recordItem = 0;
  std::size_t recordHeadSize = 0;
  Text olderRecord;
  ToolsFile tools;  // read once, for its new content and for the record's lines about it
  // What failed, in the text that the caller of the run gave: each step gives false, and its
  // caller gives it back.
  Text& failure;

  explicit Plan(Text& failureText) : failure(failureText) {}
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  ~Plan() {
    for (std::size_t i = 0; i < count; ++i)
      if (!items[i].borrowed) std::free(const_cast<std::uint8_t*>(items[i].data));
    std::free(items);
  }

  // The failure of one call, with the system's text of code; false.
  bool fail(const char* action, const Text& path, DWORD code) {
    describeSystemFailure(failure, action, path, code);
    return false;
  }
  bool outOfMemory() {
    return fail(msg::writeFileAction, installer.lwFolder, ERROR_NOT_ENOUGH_MEMORY);
  }

  // A file to write, new until checkTargets finds it there; null when out of memory (the failure
  // set).
  Planned* add(const Text& target) {
    if (count == capacity) {
      std::size_t want = capacity ? capacity * 2 : 64;
      auto* grown = static_cast<Planned*>(std::realloc(items, want * sizeof(Planned)));
      if (!grown) {
        outOfMemory();
        return nullptr;
      }
      items = grown;
      capacity = want;
    }
    if (!targets.append(target)) {
      outOfMemory();
      return nullptr;
    }
    Planned& p = items[count++];
    p = Planned{};
    p.kind = createdStep;
    return &p;
  }
};

// A folder path ends with its backslash. The folder and its missing parents are planned, each
// once; fileSizeOf tells a folder that is there. created, when given, is set when the run creates
// the folder (planned now or before).
bool planFolder(Plan& plan, std::string_view folder, bool* created = nullptr) {
  if (folder.empty() || fileSizeOf(folder) == FileSize::folder) return true;
  if (created) *created = true;
  std::size_t cut = lastBackslash(folder.substr(0, folder.size() - 1));
  bool parentNew = false;
  std::string_view parent = folder.substr(0, cut + 1);
  if (cut != std::string_view::npos && !planFolder(plan, parent, &parentNew)) return false;
  for (std::size_t i = 0; i < plan.folders.size(); ++i)
    if (sameFileName(plan.folders[i].view(), folder)) return true;
  // Every folder after lwFolder's own is staged or lies in a staged one: it is made under a path
  // longer by the staged suffix first.
  if (folder.size() + (plan.lwPlanned ? sizeof stagedSuffix - 1 : 0) > folderLimit) {
    describeFailure(plan.failure, msg::pathTooLongAction, folder, {});
    return false;
  }
  // lwFolder's own folders are planned first, before lwFolders is counted.
  bool whole = plan.lwPlanned && (!parentNew || sameFileName(parent, installer.lwFolder.view()));
  return (plan.folders.append(folder) &&
          plan.folderKinds.append(whole ? stagedFolderStep : folderStep)) ||
         plan.outOfMemory();
}

// The path of target (a file or folder inside a staged folder of the plan) while its folder is
// staged; false for one outside every staged folder. Files and folders come grouped, so the
// staged folder found last is asked first.
bool stagedPathOf(Plan& plan, std::string_view target, Text& path) {
  for (std::size_t k = 0, n = plan.folders.size(); k <= n; ++k) {
    std::size_t i = k == 0 ? plan.lastStaged : k - 1;
    if (i >= n || plan.folderKinds[i] != stagedFolderStep || !inFolder(target, plan.folders[i]))
      continue;
    plan.lastStaged = i;
    inStagedFolder(path, target, plan.folders[i]);
    return true;
  }
  return false;
}

bool planParentOf(Plan& plan, const Text& target) {
  std::string_view path = target;
  std::size_t cut = lastBackslash(path);
  if (cut == std::string_view::npos) return true;
  std::string_view parent = path.substr(0, cut + 1);
  if (plan.lastParent.view() != parent) {
    bool isNew = false;
    if (!planFolder(plan, parent, &isNew)) return false;
    plan.lastParent.assign(parent);
    plan.lastParentNew = isNew;
  }
  return true;
}

// A file whose folder is planned with it (made when missing).
Planned* planInFolder(Plan& plan, const Text& target) {
  if (!planParentOf(plan, target)) return nullptr;
  Planned* p = plan.add(target);
  if (p) p->inNewFolder = plan.lastParentNew;
  return p;
}

// A file the run composed (a settings file, the record): its text copied into the plan.
bool holdCopy(Plan& plan, Planned* p, std::string_view content) {
  if (!p) return false;
  auto* copy = static_cast<std::uint8_t*>(std::malloc(content.size()));
  if (!copy) return plan.outOfMemory();
  std::memcpy(copy, content.data(), content.size());
  p->data = copy;
  p->size = static_cast<std::uint32_t>(content.size());
  return true;
}

// The pack, walked where it lies: every record decoded, every name checked. Not inlined into
// planPack: the reader is reached through one pointer rather than at its fixed address each time.
__attribute__((noinline)) bool planRecords(Plan& plan, PackReader& reader) {
  PackRecordWalker walker(reader, true);
  for (;;) {
    PackRecord record = walker.next();
    if (record.kind == PackRecordKind::end) break;
    if (!isSafePackPath(record.path)) {
      describeFailure(plan.failure, msg::badNameAction, record.path, {});
      return false;
    }
    Text path = inLwFolder(record.path);
    if (record.kind == PackRecordKind::folder) {
      endFolderText(path);
      if (!planFolder(plan, path)) return false;
      continue;
    }
    Planned* p = planInFolder(plan, path);
    if (!p) return false;
    p->size = record.size;
    if (record.blockSize) {
      // Decoded after the walk, with the others (decodeEntries), into memory of its own.
      p->data = static_cast<std::uint8_t*>(std::malloc(record.size ? record.size : 1));
      if (!p->data) return plan.outOfMemory();
      p->block = record.data;
      p->blockSize = record.blockSize;
    } else if (reader.lastEntry().compressed) {
      // A decoded entry's bytes are taken over from the pack reader as they are, without a copy.
      p->data = reader.takeLastEntry();
      if (!p->data) return plan.outOfMemory();
    } else {
      // A stored entry's bytes are written from where they lie in the installer's read-only data
      // (the reader's view of the payload), without a copy.
      p->data = record.data;
      p->borrowed = true;
    }
    // Offered as a language as the pack lists it, before it is written.
    if (isHelpFile(record.path)) {
      installer.helpLanguages.append(record.path);
      plan.helpFiles.append(record.path);
    }
    if (record.path == mainProgram) plan.mainProgram = true;
  }
  if (!reader.failed()) return true;
  // The fixed message, and the reader's finding on a line of its own.
  plan.failure.assign(msg::invalidPack);
  plan.failure.append('\n');
  plan.failure.append(packStatusText(reader.status()));
  return false;
}

// The compressed entries of items [from, to), decoded into their memory; clean unless one of them
// does not decode cleanly.
struct Decodes {
  Plan* plan;
  std::size_t from, to;
  bool clean;
  volatile LONG finished;  // set last by a thread, which then no longer touches this

  void run() {
    clean = false;
    for (std::size_t i = from; i < to; ++i) {
      Planned& p = plan->items[i];
      if (!p.block) continue;
      DecodeStatus status;
      if (!decodePackEntry(p.block, p.blockSize, const_cast<std::uint8_t*>(p.data), p.size, status))
        return;
      p.block = nullptr;
    }
    clean = true;
  }
};

DWORD WINAPI decodeOnThread(void* context) {
  auto* d = static_cast<Decodes*>(context);
  d->run();
  InterlockedExchange(&d->finished, 1);
  return 0;
}

// Every compressed entry of the pack, decoded before anything is written. With more than one
// processor the later half of the bytes is decoded on a second thread while this one decodes the
// first: the decoding is most of the run's own time. A damaged entry fails the pack as the reader
// would have (badBlock).
bool decodeEntries(Plan& plan) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < plan.count; ++i)
    if (plan.items[i].block) total += plan.items[i].size;
  std::size_t split = plan.count;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  if (system.dwNumberOfProcessors > 1) {
    std::uint64_t first = 0;
    for (split = 0; split < plan.count && first * 2 < total; ++split)
      if (plan.items[split].block) first += plan.items[split].size;
  }
  BlockDecompressor::prepareTables();  // before a second thread decodes
  Decodes later{&plan, split, plan.count, false, 0};
  DWORD id = 0;
  HANDLE thread =
      split < plan.count ? CreateThread(nullptr, 0, decodeOnThread, &later, 0, &id) : nullptr;
  Decodes earlier{&plan, 0, thread ? split : plan.count, false, 0};
  earlier.run();
  if (thread) {
    // Waited for in steps of a millisecond, as the flushes are (stageFiles).
    while (!later.finished) Sleep(1);
    CloseHandle(thread);
  }
  if (earlier.clean && (!thread || later.clean)) return true;
  plan.failure.assign(msg::invalidPack);
  plan.failure.append('\n');
  plan.failure.append(packStatusText(PackStatus::badBlock));
  return false;
}

// Not inlined into installPlanned, where it and stageFiles would take more room.
__attribute__((noinline)) bool planPack(Plan& plan, const InstallPayload& payload) {
  MemorySource memory{payload.packBytes, payload.packLength, 0};
  PackFile::openSource(memoryByteSource(memory));
  bool ok = planRecords(plan, PackFile::reader());
  PackFile::close();
  return ok && decodeEntries(plan);
}

bool startsWithFolder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && sameFileName(path.substr(0, folder.size()), folder);
}

// A helper library's copy in PureBasic's folders, its folder planned; null on failure.
Planned* planHelperCopy(Plan& plan, std::string_view name) {
  Text copy(installer.pbFolder);
  copy.append(helperTargetFolder(name));
  copy.append(name);
  return planInFolder(plan, copy);
}

// The helper libraries go to PureBasic's folders (made when missing): those of the pack from
// memory, and those the helper folder already holds besides (an earlier version's, the user's)
// copied from there.
bool planHelperLibraries(Plan& plan) {
  Text helper = inLwFolder(helperFolder);
  std::size_t packFiles = plan.count;
  for (std::size_t i = 0; i < packFiles; ++i) {
    std::string_view target = plan.targets[i];
    if (!startsWithFolder(target, helper)) continue;
    std::string_view name = target.substr(helper.size());
    if (name.find('\\') != std::string_view::npos) continue;  // a subfolder is not copied
    Planned* p = planHelperCopy(plan, name);
    if (!p) return false;
    // The pack's bytes, borrowed as a stored entry's are.
    p->data = plan.items[i].data;
    p->borrowed = true;
    p->size = plan.items[i].size;
  }
  if (sizeOfFile(helper) != FileSize::folder || !examineFolder(0, helper, {})) return true;
  for (int kind; (kind = nextFolderEntry()) != FolderEntry::end;) {
    Text name = folderEntryName();
    if (kind != FolderEntry::file || name.empty()) continue;
    Text source(helper);
    source.append(name);
    bool inPack = false;
    for (std::size_t i = 0; i < packFiles && !inPack; ++i)
      inPack = sameFileName(plan.targets[i], source);
    if (inPack) continue;
    Planned* p = planHelperCopy(plan, name);
    if (!p) return false;
    p->copied = true;
    std::int64_t size = sizeOfFile(source);
    p->size = size > 0 ? static_cast<std::uint32_t>(size) : 0;
  }
  return true;
}

bool planSettingsFiles(Plan& plan) {
  plan.settingsFrom = plan.count;
  Text content;
  ToolsFileChange tools = toolsFileContent(plan.tools, content, plan.failure);
  if (tools == ToolsFileChange::failed) return false;
  if (tools == ToolsFileChange::changed && !holdCopy(plan, plan.add(plan.tools.path), content))
    return false;
  Text path;
  settingsFilePath(path);
  settingsFileContent(content);
  if (!holdCopy(plan, plan.add(path), content)) return false;
  apiListPath(path);
  apiListContent(content);
  if (!holdCopy(plan, plan.add(path), content)) return false;
  Planned& list = plan.items[plan.count - 1];
  list.attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  return true;
}

// A name the pack holds twice is written once, with the later content, as writing it twice did.
bool dropRepeatedTargets(Plan& plan) {
  auto drop = [](void* context, std::size_t i) { static_cast<Plan*>(context)->items[i].kind = 0; };
  return PlanRules::repeatedTargets(plan.targets, drop, &plan) || plan.outOfMemory();
}

// What the run puts where, for removing the add-on again: the folders it creates, every file it
// writes from the pack (below lwFolder, and copied into PureBasic's folders) with its size and
// CRC, the tools file and its entry's command, and from an older installation's record the
// folders and the tools file it created and the files that this version no longer has. Written with
// the run's other files, so it is in place exactly when the installation is. The CRCs are taken
// while the disk flushes the staged files; the text is planned first with the same length.
// appendRecordFiles appends to the record's head its file lines, the older record's left-overs and
// the closing check.
void appendRecordFiles(const Plan& plan, Text& record) {
  using namespace InstallRecord;
  for (std::size_t i = 0; i < plan.recordItem; ++i) {
    const Planned& p = plan.items[i];
    if (!p.listed) continue;
    const Text& target = plan.targets[i];
    char kind = startsWithFolder(target, installer.lwFolder) ? fileLine : helperLine;
    appendFile(record, kind, p.size, p.crc, target);
  }
  carryLeftOvers(record, plan.olderRecord);
  sealRecord(record);
}

bool planRecord(Plan& plan) {
  using namespace InstallRecord;
  Text path = inLwFolder(InstallRecord::fileName);
  const Text& tools = plan.tools.path;
  std::uint32_t error = 0;
  FileSystem::readWholeFile(path, plan.olderRecord,
                            error);  // empty when there is none (or none to read)
  Text head;
  startRecord(head);
  appendText(head, versionLine, installer.versionText);
  appendText(head, pbFolderLine, installer.pbFolder);
  appendText(head, toolsFileLine, tools);
  appendText(head, commandLine, plan.tools.command);
  if (!plan.tools.exists) appendText(head, toolsCreatedLine, {});
  // What the earlier runs created comes first: those folders are parents of this run's.
  if (!plan.olderRecord.empty()) carryCreated(head, plan.olderRecord.view());
  for (std::size_t i = 0; i < plan.folders.size(); ++i)
    appendTextOnce(head, folderLine, plan.folders[i]);
  for (std::size_t i = 0; i < plan.count; ++i) {
    Planned& p = plan.items[i];
    const Text& target = plan.targets[i];
    if (sameFileName(target, path)) p.kind = 0;  // the pack's own file of that name gives way
    // A file of the pack with a settings file's name gave way to it (dropRepeatedTargets); the
    // tools file, planned only when it changes, is never listed.
    p.listed = !(p.kind == 0 || p.kind == removedStep || p.copied || i >= plan.settingsFrom ||
                 sameFileName(target, tools));
  }
  plan.recordItem = plan.count;
  plan.recordHeadSize = head.size();
  appendRecordFiles(plan, head);
  return holdCopy(plan, planInFolder(plan, path), head);
}

// "The folder <path> is a link to another place. Installation failed." (or "The file ...").
bool refuseLink(Text& failure, const char* start, std::string_view path) {
  failure.assign(start);
  failure.append(shownPath(path));
  failure.append(msg::linkMiddle);
  failure.append(msg::installationFailed);
  return false;
}

// The run's look for links: below PureBasic's folder and the installation folder, unless that is
// the default one, which the run chose by itself (namedLength).
LinkWalk runLinks() {
  std::string_view named = installer.lwFolder;
  if (isDefaultFolder(named, installer.pbFolder)) named = {};
  return LinkWalk{installer.pbFolder, named, {}};
}

// No folder on the way to path (a file, or a folder with itself) that the run reaches by itself
// is a link (freeOfLinks); the failure when one is.
bool reachesNoLink(std::string_view path, LinkWalk& links, Text& failure) {
  Text link;
  return links.freeOfLinks(path, link) || refuseLink(failure, msg::folderStart, link);
}

// Whether the open file h holds exactly the bytes planned for it (a file of the pack or a setting
// the run composed, with no attributes of the run's making), read in pieces.
bool holdsPlanned(HANDLE h, const Planned& p) {
  static std::uint8_t piece[32768];
  DWORD high = 0;
  if (p.copied || p.attributes || GetFileSize(h, &high) != p.size || high) return false;
  for (std::uint32_t at = 0; at < p.size;) {
    DWORD want = p.size - at < sizeof piece ? p.size - at : sizeof piece, got = 0;
    if (!ReadFile(h, piece, want, &got, nullptr) || got != want ||
        std::memcmp(piece, p.data + at, want) != 0)
      return false;
    at += want;
  }
  return true;
}

// Each file to be replaced must be free to take: not read-only (unless the run made it so) and
// not held open by another program; nothing is reached through a link (the tools file itself
// aside: it is only ever replaced, never written through). Asked now, before anything is written.
bool checkTargets(Plan& plan) {
  LinkWalk links = runLinks();
  Text own;
  for (std::size_t i = 0; i < plan.folders.size(); ++i)
    if (!reachesNoLink(plan.folders[i], links, plan.failure)) return false;
  // PureBasic's own folders that a run writes into, whether this pack needs them or not: the
  // helper libraries' and the help folder, where the help file chosen goes once the run is done.
  for (const char* folder : {residentsFolder, userLibrariesFolder, AfterInstall::helpTarget}) {
    own.assign(installer.pbFolder);
    own.append(folder);
    if (!reachesNoLink(own, links, plan.failure)) return false;
  }
  for (std::size_t i = 0; i < plan.count; ++i) {
    Planned& p = plan.items[i];
    if (p.kind == 0) continue;
    const Text& target = plan.targets[i];
    if (target.size() + sizeof stagedSuffix - 1 > pathLimit) {
      describeFailure(plan.failure, msg::pathTooLongAction, target, {});
      return false;
    }
    if (!reachesNoLink(target, links, plan.failure)) return false;
    if (p.inNewFolder) continue;  // created
    enterFolderFor(target);
    DWORD attributes = attributesAt(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // created
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !sameFileName(target, plan.tools.path))
      return refuseLink(plan.failure, msg::fileStart, target);
    if (p.kind == createdStep) p.kind = replacedStep;
    p.targetReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(p.attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      plan.fail(msg::replaceFileAction, target, ERROR_ACCESS_DENIED);
      return false;
    }
    HANDLE h = openFile(target, GENERIC_READ, 0, OPEN_EXISTING);
    if (!h) {
      describeLastFailure(plan.failure, msg::replaceFileAction, target);
      return false;
    }
    // A file that holds exactly the new bytes is left as it is: no step of the run touches it,
    // and the record lists it as the run's file.
    if (p.kind == replacedStep && i != plan.recordItem && holdsPlanned(h, p)) {
      p.kind = 0;
      p.unchanged = true;
      if (p.listed) p.crc = crc32Update(0, p.data, p.size);
    }
    CloseHandle(h);
  }
  return true;
}

// The old manager's file goes, as it always has, but kept as a backup until the run has succeeded.
bool planOldManager(Plan& plan) {
  Text old = inLwFolder(oldManagerFile);
  if (sizeOfFile(old) < 0) return true;
  for (std::size_t i = 0; i < plan.count; ++i)
    if (plan.items[i].kind && sameFileName(plan.targets[i], old)) return true;
  Planned* p = plan.add(old);
  if (!p) return false;
  p->kind = removedStep;
  return true;
}

// Free space. Each target belongs to the nearest folder of it that exists, and its volume to the
// volumes of PlanRules (app/transaction/plan_rules.h).
using PlanRules::Volume;

using DiskFreeSpaceExCall = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                          PULARGE_INTEGER);

// The nearest folder of path that exists (a part of path), empty when none does.
std::string_view existingFolderOf(std::string_view path) {
  std::string_view folder = path;
  for (;;) {
    std::size_t cut = lastBackslash(folder.substr(0, folder.size() ? folder.size() - 1 : 0));
    if (cut == std::string_view::npos) return {};
    folder = folder.substr(0, cut + 1);
    if (fileSizeOf(folder) == FileSize::folder) return folder;
  }
}

// The free and total bytes of a folder's volume and its cluster size; false when the system
// tells neither.
bool measure(std::string_view folder, Volume& v, std::uint32_t& cluster) {
  Text root, path(folder);
  volumeRoot(root, withoutMark(folder));  // a drive's or a share's root is ASCII
  DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
  bool known = false;
  cluster = defaultCluster;
  enterProgramFolder();
  if (!root.empty() &&
      GetDiskFreeSpaceA(root.c_str(), &sectors, &bytes, &freeClusters, &clusters)) {
    // No file system has clusters of 2 GiB; a report of more is taken as that much.
    std::uint64_t size = std::uint64_t(sectors) * bytes;
    if (size > maxCluster) size = maxCluster;
    if (size) cluster = static_cast<std::uint32_t>(size);
    v.freeBytes = std::uint64_t(freeClusters) * cluster;
    v.totalBytes = std::uint64_t(clusters) * cluster;
    known = true;
  }
  auto ex = reinterpret_cast<DiskFreeSpaceExCall>(
      reinterpret_cast<void*>(kernelFunction("GetDiskFreeSpaceExA")));
  ULARGE_INTEGER available, total, totalFree;
  if (ex && ex(path.c_str(), &available, &total, &totalFree)) {
    v.freeBytes = available.QuadPart;
    v.totalBytes = total.QuadPart;
    known = true;
  }
  return known;
}

bool checkFreeSpace(Plan& plan, const Text& journalPath, std::uint32_t journalBytes) {
  // A volume for each file at most, and the journal's.
  PlanRules::Volumes volumes(plan.count + 1);
  if (!volumes.items) return plan.outOfMemory();
  std::string_view lastParent;
  Volume* current = nullptr;
  std::uint32_t cluster = defaultCluster;
  for (std::size_t i = 0; i <= plan.count; ++i) {
    // The journal is written into lwFolder; it counts as one more file there.
    bool journal = i == plan.count;
    const Planned* p = journal ? nullptr : &plan.items[i];
    if (p && (p->kind == 0 || p->kind == removedStep)) continue;
    std::string_view path = journal ? journalPath.view() : plan.targets[i].view();
    // Targets come grouped by folder: the volume of the previous one's folder is asked once.
    std::string_view parent = path.substr(0, lastBackslash(path) + 1);
    if (i == 0 || parent != lastParent) {
      lastParent = parent;
      current = nullptr;
      std::string_view folder = existingFolderOf(path);
      Volume found;
      if (folder.empty() || !measure(folder, found, cluster)) continue;
      current = volumes.of(found.freeBytes, found.totalBytes, i);
    }
    if (current)
      current->needed += PlanRules::bytesOnVolume(journal ? journalBytes : p->size, cluster);
  }
  const Volume* full = volumes.shortOf(spaceMargin);
  if (!full) return true;
  std::size_t first = full->firstItem;
  Text detail;
  detail.appendNumber(static_cast<std::int64_t>(full->needed + spaceMargin));
  detail.append(" bytes needed, ");
  detail.appendNumber(static_cast<std::int64_t>(full->freeBytes));
  detail.append(" bytes free.");
  describeFailure(plan.failure, msg::diskSpaceAction,
                  existingFolderOf(first == plan.count ? journalPath : plan.targets[first]),
                  detail);
  return false;
}

// The folders, lwFolder's own first (the journal lies in it), created one level at a time: a
// staged folder ("S") under its staged name, the folders inside it there. Each is looked at once
// more for links right before, with its folders (and once more before the first file is written
// into it, which also covers one that has come meanwhile: stageFiles).
bool createFolders(Plan& plan, std::size_t from, std::size_t to) {
  LinkWalk links = runLinks();
  Text path;
  for (std::size_t i = from; i < to; ++i) {
    const Text& folder = plan.folders[i];
    // A folder inside a staged one is made there.
    bool whole = plan.folderKinds[i] == stagedFolderStep;
    if (whole || !stagedPathOf(plan, folder, path)) path.assign(folder.view());
    if (!reachesNoLink(path, links, plan.failure)) return false;
    if (whole) {
      if (!stageFolder(folder, plan.failure)) return false;
      continue;
    }
    FileSystem::Outcome made = FileSystem::createFolder(path);
    if (made == FileSystem::Outcome::done ||
        (made == FileSystem::Outcome::taken && sizeOfFile(path) == FileSize::folder))
      continue;
    if (made == FileSystem::Outcome::taken) SetLastError(ERROR_ALREADY_EXISTS);  // a file
    FileSystem::describeLastFailure(plan.failure, msg::createFolderAction, folder);
    return false;
  }
  return true;
}

// A flush waits for the disk, and the writing of the next file need not wait with it: a second
// thread flushes and closes the staged files in the order they are written, while this one goes
// on writing. Every file is created, written, flushed and closed without error before any
// rename: the renames wait for the last flush. Where no thread can be started, each file is
// flushed right after it is written.
struct Flushes {
  const Plan* plan = nullptr;
  void** handles = nullptr;  // in the order written; null after the last one
  std::size_t* items = nullptr;
  HANDLE ready = nullptr;  // one count per handle given, one more for the end
  bool failed = false;
  Text failure;  // of the first flush that failed; the handles after it are only closed
  volatile LONG finished = 0;  // set last by the thread, which then no longer touches this

  void flush(std::size_t k) {
    const Text& target = plan->targets[items[k]];
    if (failed) {
      FileSystem::closeUnflushed(handles[k]);
      return;
    }
    failed = !finishStaged(handles[k], target, plan->items[items[k]].attributes, failure);
  }
};

DWORD WINAPI flushInOrder(void* context) {
  auto* f = static_cast<Flushes*>(context);
  for (std::size_t k = 0;; ++k) {
    WaitForSingleObject(f->ready, INFINITE);
    if (!f->handles[k]) {
      InterlockedExchange(&f->finished, 1);
      return 0;
    }
    f->flush(k);
  }
}

// The record's text once every CRC it lists is known: the length planned, every CRC being eight
// digits.
void completeRecord(Plan& plan) {
  Planned& p = plan.items[plan.recordItem];
  Text record(std::string_view(reinterpret_cast<const char*>(p.data), plan.recordHeadSize));
  appendRecordFiles(plan, record);
  if (record.size() == p.size)
    std::memcpy(const_cast<std::uint8_t*>(p.data), record.c_str(), p.size);
}

// Not inlined into installPlanned (see planPack).
__attribute__((noinline)) bool stageFiles(Plan& plan) {
  Flushes f;
  f.plan = &plan;
  // The handles and their items in one block, the items after the handles.
  f.handles =
      static_cast<void**>(std::malloc((plan.count + 1) * (sizeof(void*) + sizeof(std::size_t))));
  if (!f.handles) return plan.outOfMemory();
  f.items = reinterpret_cast<std::size_t*>(f.handles + plan.count + 1);
  f.ready = CreateSemaphoreA(nullptr, 0, static_cast<LONG>(plan.count + 1), nullptr);
  DWORD id = 0;
  HANDLE thread = f.ready ? CreateThread(nullptr, 0, flushInOrder, &f, 0, &id) : nullptr;
  std::size_t given = 0;
  bool written = true;
  Text source;  // of a helper library's copy
  Text staged;  // a file's path inside a staged folder
  LinkWalk links = runLinks();
  for (std::size_t i = 0; i < plan.count; ++i) {
    Planned& p = plan.items[i];
    if (p.kind == 0 || p.kind == removedStep) continue;
    if (i == plan.recordItem) completeRecord(plan);
    const Text& target = plan.targets[i];
    // A file in a staged folder is written there under its own name.
    p.inStaged = p.inNewFolder && stagedPathOf(plan, target, staged);
    // Each folder looked at once more for links before the first file is written into it.
    written = reachesNoLink(p.inStaged ? staged.view() : target.view(), links, plan.failure);
    if (!written) break;
    void* handle = nullptr;
    if (p.copied) {
      source.assign(inLwFolder(helperFolder));
      source.append(target.view().substr(lastBackslash(target) + 1));
    }
    if (!stageFile(target, p.data, p.size, 0, plan.failure, &handle, p.copied ? &source : nullptr,
                   p.inStaged ? &staged : nullptr))
      handle = nullptr;
    written = handle != nullptr;
    if (!written) break;
    f.handles[given] = handle;
    f.items[given] = i;
    if (thread)
      ReleaseSemaphore(f.ready, 1, nullptr);
    else
      f.flush(given);
    ++given;
    // Its bytes were just copied to the system and are still in the cache.
    if (p.listed) p.crc = crc32Update(0, p.data, p.size);
  }
  f.handles[given] = nullptr;
  if (thread) {
    ReleaseSemaphore(f.ready, 1, nullptr);
    // Waited for in steps of a millisecond, not on the thread: a wait on a handle that is not
    // signalled yet costs the system more calls than one that is, and the run's own calls then
    // stay the same from run to run whatever the disk does (the fault tests kill the run at a
    // chosen one of them).
    while (!f.finished) Sleep(1);
    CloseHandle(thread);
  }
  if (f.ready) CloseHandle(f.ready);
  std::free(f.handles);
  if (written && f.failed) plan.failure.assign(f.failure.view());
  return written && !f.failed;
}

bool commitFiles(Plan& plan) {
  // The staged folders first, each with every file inside it in one rename.
  for (std::size_t i = plan.lwFolders; i < plan.folders.size(); ++i)
    if (plan.folderKinds[i] == stagedFolderStep &&
        !commitStagedFolder(plan.folders[i], plan.failure))
      return false;
  for (std::size_t i = 0; i < plan.count; ++i) {
    const Planned& p = plan.items[i];
    if (p.unchanged) RunLog::line("unchanged:", plan.targets[i]);
    if (p.kind == 0) continue;
    // A read-only file (the API list) cannot be replaced in place; it is renamed.
    if (!p.inStaged && !commitStep(p.kind, plan.targets[i], !p.targetReadOnly, plan.failure))
      return false;
    RunLog::line(p.kind == removedStep ? "removed:" : "placed:", plan.targets[i]);
  }
  return true;
}

// Everything the plan writes, checked; then the journal, the staged files, the renames. false
// when anything failed, plan.failure saying what.
// Not inlined into install: the plan is reached through one pointer, and the frame keeps its few
// other places near at hand.
__attribute__((noinline)) bool installPlanned(Plan& plan, const InstallPayload& payload) {
  if (!planFolder(plan, installer.lwFolder)) return false;
  plan.lwFolders = plan.folders.size();
  plan.lwPlanned = true;
  if (!planPack(plan, payload)) return false;
  if (!plan.mainProgram) {
    plan.failure.assign(msg::invalidPack);
    return false;
  }
  if (!planHelperLibraries(plan) || !planOldManager(plan) || !planSettingsFiles(plan) ||
      !dropRepeatedTargets(plan) || !planRecord(plan) || !checkTargets(plan))
    return false;

  Text journalPath = inLwFolder(fileName);
  Text journal;
  startJournal(journal);
  for (std::size_t i = 0; i < plan.folders.size(); ++i)
    appendStep(journal, plan.folderKinds[i], plan.folders[i]);
  for (std::size_t i = 0; i < plan.count; ++i)
    if (plan.items[i].kind) appendStep(journal, plan.items[i].kind, plan.targets[i]);
  if (!checkFreeSpace(plan, journalPath, journal.size() + 8)) return false;
  Text files;
  files.appendNumber(static_cast<std::int64_t>(plan.count));
  RunLog::line("step: everything checked; writing the journal, then staging and placing files:",
               files);

  // From here on every step is in the journal: a failure rolls back all of them.
  if (!createFolders(plan, 0, plan.lwFolders) ||
      !placeJournal(journalPath, journal, plan.failure)) {
    for (std::size_t i = plan.lwFolders; i-- > 0;) RemoveDirectoryA(plan.folders[i].c_str());
    return false;
  }
  bool ok = createFolders(plan, plan.lwFolders, plan.folders.size()) && stageFiles(plan) &&
            commitFiles(plan) && markJournalDone(journalPath, plan.failure);
  if (!ok) {
    RunLog::line("step: rolling back after:", plan.failure);
    if (recoverInterruptedRun(installer.lwFolder, installer.pbFolder) == Recovery::notYet)
      RunLog::line("step: the rollback is incomplete; the next start finishes it");
    return false;
  }
  RunLog::line("step: every file in place; removing the backups and the journal");
  // The journal says done: backups go, then it.
  recoverInterruptedRun(installer.lwFolder, installer.pbFolder);
  const Planned& record = plan.items[plan.recordItem];
  installedRecord.assign(std::string_view(reinterpret_cast<const char*>(record.data), record.size));
  installer.mainProgramWritten = 1;
  keepWrittenHelpFiles(installer.helpLanguages, plan.helpFiles);
  return true;
}

// Null on success, else the failure's text.
const char* install(const InstallPayload& payload) {
  Plan plan(failureMessage);
  return installPlanned(plan, payload) ? nullptr : failureMessage.c_str();
}
}  // namespace

const char* perform(const std::uint8_t* seal, const std::uint8_t* payloadStart,
                    const std::uint8_t* packEnd) {
  installer.mainProgramWritten = 0;
  endFolderText(installer.pbFolder);
  endFolderText(installer.lwFolder);

  RunLog::line("step: checking the installer's data");
  // The whole payload against its seal before anything else.
  std::size_t length = static_cast<std::size_t>(packEnd - payloadStart);
  if (!seal ||
      sealedPayloadSize(seal, PayloadSeal::size + length) != static_cast<std::int64_t>(length) ||
      crc32Update(0, payloadStart, length) != payloadSealCrc(seal))
    return msg::damagedInstaller;
  InstallPayload payload = readInstallPayload(payloadStart, packEnd);
  installer.versionText.assign(payload.versionText);

  if (windowMode()) {
    removeControl(installButton);
    removeControl(cancelButton);
    createLabel(statusLabel, statusX, statusY, statusWidth, statusHeight, "");
  }

  for (const Text* folder : {&installer.pbFolder, &installer.lwFolder}) {
    if (!outsideCodePage(*folder)) continue;
    failureMessage.assign(msg::folderStart);
    failureMessage.append(shownPath(*folder));
    failureMessage.append(msg::outsideCodePageMiddle);
    failureMessage.append(msg::installationFailed);
    return failureMessage.c_str();
  }
  if (sizeOfFile(installer.pbFolder) != FileSize::folder) return msg::pbFolderMissing;
  if (windowMode()) setControlText(statusLabel, installingText);

  // A run cut off earlier in this folder is rolled back or finished first.
  if (!recoverReportingKept(installer.lwFolder, installer.pbFolder)) {
    describeFailure(failureMessage, msg::recoveryAction, installer.lwFolder, {});
    return failureMessage.c_str();
  }

  RunLog::line("step: checking the pack and the target folders");
  const char* failure = install(payload);
  if (!failure) RunLog::line("step: installation complete");
  if (windowMode()) removeControl(statusLabel);
  return failure;
}

}  // namespace InstallationRun
