// lwpack unpack: the tree of a pack below a folder, all of it or nothing.
//
// Every check that can be made runs before the first write: the pack is not damaged; every path
// keeps to the installation folder (the pack's own bytes, pack/windows_names.h); every name
// converts from the code page and is, as converted, a plain name of this system (not empty, "."
// or "..", no '/' and no zero byte) within the file system's limits on name and path length; no
// symbolic link already inside DIR lies on a path; and nothing in DIR stands in the way (a file
// where a folder goes, a folder where a file goes). Only then is anything written, as the
// installer's runs write (app/transaction/transaction.h): a journal in DIR, every file staged
// beside its target, committed by renames with the replaced file kept as its backup, "DONE", then
// the backups and the journal removed. What fails on the way (a full disk, a file size limit) is
// rolled back from the journal: files put back, folders made here removed, DIR too when it was
// made here. DIR is left as it was. An unpack that was cut off (killed) is rolled back or
// finished by the next unpack into the same DIR before it does anything else.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/transaction/transaction.h"
#include "pack/encode/code_page.h"
#include "pack/windows_names.h"
#include "runtime/failure_text.h"
#include "tools/lwpack/commands.h"
#include "tools/lwpack/pack_input.h"

namespace fs = std::filesystem;

namespace {
const char* const unpackUsage =
    "usage: lwpack unpack PACK DIR [--codepage N]\n"
    "Writes the folders and files of PACK below DIR, names converted from the code page to\n"
    "UTF-8. Refuses a damaged pack and any path that would leave DIR before writing anything;\n"
    "a failure later on is undone, so DIR is left as it was. PACK may be a finished installer.\n";

// A converted name that this system would not take as one plain name of a folder.
const char* hostNameProblem(const std::string& name) {
  if (name.empty()) return "converted name is empty";
  if (name == "." || name == "..") return "converted name is . or ..";
  if (name.find('/') != std::string::npos) return "converted name holds a /";
  if (name.find('\0') != std::string::npos) return "converted name holds a zero byte";
  return nullptr;
}

struct Limits {
  std::size_t name = NAME_MAX;
  std::size_t path = PATH_MAX;
};

// The limits of the file system DIR is on (or will be on: its nearest existing ancestor's).
Limits limitsAt(const fs::path& root) {
  Limits limits;
  std::error_code ec;
  fs::path at = fs::absolute(root, ec);
  while (!at.empty() && !fs::exists(at, ec) && at != at.parent_path()) at = at.parent_path();
  long name = pathconf(at.c_str(), _PC_NAME_MAX);
  long path = pathconf(at.c_str(), _PC_PATH_MAX);
  if (name > 0) limits.name = static_cast<std::size_t>(name);
  if (path > 0) limits.path = static_cast<std::size_t>(path);
  return limits;
}

struct Planned {
  fs::path relative;
  bool folder = false;
  const CheckedRecord* record = nullptr;
};

// The pack path as host components, converted and checked; why is set when it is refused.
std::optional<fs::path> hostPath(std::string_view packPath, int codePage, const Limits& limits,
                                 std::string& why) {
  fs::path out;
  for (std::size_t start = 0; start < packPath.size();) {
    std::size_t end = packPath.find('\\', start);
    if (end == std::string_view::npos) end = packPath.size();
    std::optional<std::string> part =
        CodePage::toUtf8(packPath.substr(start, end - start), codePage);
    if (!part) {
      why = "name is not text of code page " + std::to_string(codePage);
      return std::nullopt;
    }
    if (const char* bad = hostNameProblem(*part)) {
      why = bad;
      return std::nullopt;
    }
    if (part->size() > limits.name) {
      why = "name is " + std::to_string(part->size()) + " bytes in UTF-8, more than the " +
            std::to_string(limits.name) + " the file system takes";
      return std::nullopt;
    }
    out /= *part;
    start = end + 1;
  }
  return out;
}

// What is already at the places the pack writes to, before anything is written.
std::string inTheWay(const fs::path& root, const Planned& p) {
  fs::path at = root;
  std::size_t count = 0, parts = 0;
  for (auto it = p.relative.begin(); it != p.relative.end(); ++it) ++parts;
  for (const fs::path& part : p.relative) {
    at /= part;
    ++count;
    std::error_code ec;
    fs::file_status st = fs::symlink_status(at, ec);
    if (!fs::exists(st)) return {};  // nothing below a missing folder either
    if (fs::is_symlink(st)) return at.string() + ": refusing to write through a symbolic link";
    bool last = count == parts;
    if ((!last || p.folder) && !fs::is_directory(st))
      return at.string() + ": is in the way of a folder of the pack";
    if (last && !p.folder && !fs::is_regular_file(st))
      return at.string() + ": is in the way of a file of the pack";
  }
  return {};
}

// The folders of root that are not there yet, outermost first (made before the journal, which
// lies in root).
std::vector<fs::path> missingFolders(const fs::path& root) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = fs::absolute(root, ec); !at.empty() && !fs::exists(fs::symlink_status(at, ec));
       at = at.parent_path()) {
    missing.insert(missing.begin(), at);
    if (at == at.parent_path()) break;
  }
  return missing;
}

// The system's text of a failure of the transaction (runtime/failure_text.h): what follows its
// first line.
std::string systemText(const Text& failure) {
  std::string text(failure.view());
  std::size_t cut = text.find('\n');
  return cut == std::string::npos ? std::string() : text.substr(cut + 1);
}

// The plan as the transaction's steps, its journal in root: the folders to make (root's own
// missing ones first, parents before children), then every file, new or replacing. Each step's
// path is absolute (a journal is taken up by the next start, from wherever it runs); messages name
// it as below DIR as given.
struct Step {
  char kind;
  std::string path;
  std::string shown;
  const Planned* file;  // for "N" and "R"
};
struct Steps {
  std::vector<Step> list;
  std::vector<std::size_t> folders;  // the "D" steps, in order
  std::size_t rootFolders = 0;       // how many of them root and its missing parents are
  void folder(const fs::path& path, const fs::path& shown) {
    std::string text = path.string() + "/";
    for (std::size_t f : folders)
      if (list[f].path == text) return;
    folders.push_back(list.size());
    list.push_back({InstallJournal::folderStep, text, shown.string(), nullptr});
  }
};

// Every record of the pack as a path below root, or its refusal printed (false when any is
// refused): checked before anything is written.
bool planUnpack(const PackArgs& a, const PackCheck& check, const fs::path& root,
                std::vector<Planned>& plan) {
  const Limits limits = limitsAt(root);
  bool refused = false;
  auto refuse = [&](const std::string& path, const std::string& why) {
    std::fprintf(stderr, "lwpack unpack: %s: %s: %s\n", a.pack, path.c_str(), why.c_str());
    refused = true;
  };
  for (const CheckedRecord& r : check.records) {
    std::string_view p = r.path;
    bool folder = r.kind == PackRecordKind::folder;
    if (folder && !p.empty() && p.back() == '\\') p.remove_suffix(1);
    std::string why;
    std::optional<fs::path> host;
    if (const char* bad = PackNames::pathProblem(p)) {
      refuse(r.path, bad);
    } else if (!(host = hostPath(p, a.codePage, limits, why))) {
      refuse(r.path, why);
    } else if ((root / *host).string().size() >= limits.path) {
      refuse(r.path, "path is longer than the file system takes");
    } else {
      plan.push_back({*host, folder, &r});
      if (std::string way = inTheWay(root, plan.back()); !way.empty()) refuse(r.path, way);
    }
  }
  return !refused;
}

Steps stepsOf(const fs::path& root, const std::vector<Planned>& plan) {
  Steps steps;
  std::error_code ec;
  for (const fs::path& f : missingFolders(root)) steps.folder(f, f);
  steps.rootFolders = steps.folders.size();
  const fs::path base = fs::absolute(root);
  for (const Planned& p : plan) {
    // A folder without its folder record (a warning before) is made all the same.
    fs::path at = base, shown = root;
    for (const fs::path& part : p.folder ? p.relative : p.relative.parent_path()) {
      at /= part;
      shown /= part;
      if (!fs::is_directory(fs::symlink_status(at, ec))) steps.folder(at, shown);
    }
    if (p.folder) continue;
    const fs::path target = base / p.relative;
    bool replaces = fs::exists(fs::symlink_status(target, ec));
    steps.list.push_back({replaces ? InstallJournal::replacedStep : InstallJournal::createdStep,
                          target.string(), (root / p.relative).string(), &p});
  }
  return steps;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "lwpack unpack: %s; nothing was unpacked\n", what.c_str());
  return 3;
}

// The steps written, staged, committed and finished as the installer's runs are: the journal
// first, in folder (root, ending with its separator), which is made for it when missing; a
// failure after it rolls every step back.
int writeSteps(const fs::path& root, const std::string& folder, const Steps& steps) {
  Text journal, failure;
  InstallJournal::startJournal(journal);
  for (const Step& s : steps.list) InstallJournal::appendStep(journal, s.kind, s.path);
  const Text journalPath(folder + InstallJournal::fileName);
  std::error_code ec;
  for (std::size_t made = 0; made < steps.rootFolders; ++made) {
    const Step& s = steps.list[steps.folders[made]];
    if (fs::create_directory(s.path, ec) || !ec) continue;
    std::string what = "cannot create " + s.shown + ": " + ec.message();
    while (made-- > 0) fs::remove(steps.list[steps.folders[made]].path, ec);
    return fail(what);
  }
  if (!fs::is_directory(root, ec))
    return fail("cannot create " + root.string() + ": is not a folder");
  if (!placeJournal(journalPath, journal.view(), failure)) {
    for (std::size_t made = steps.rootFolders; made-- > 0;)
      fs::remove(steps.list[steps.folders[made]].path, ec);
    return fail("cannot write " + std::string(journalPath.view()) + ": " + systemText(failure));
  }
  auto undo = [&](const std::string& what) {
    if (recoverInterruptedRun(folder) == Recovery::notYet)
      std::fprintf(stderr,
                   "lwpack unpack: %s: not every step could be undone yet; the next unpack "
                   "into it finishes that\n",
                   folder.c_str());
    return fail(what);
  };
  for (std::size_t i = steps.rootFolders; i < steps.folders.size(); ++i) {
    const Step& s = steps.list[steps.folders[i]];
    if (!fs::create_directory(s.path, ec) && ec)
      return undo("cannot create " + s.shown + ": " + ec.message());
  }
  for (const Step& s : steps.list) {
    if (!s.file) continue;
    const std::vector<std::uint8_t>& data = s.file->record->data;
    if (!stageFile(Text(s.path), data.data(), static_cast<std::uint32_t>(data.size()), 0, failure))
      return undo("cannot write " + s.shown + ": " + systemText(failure));
  }
  for (const Step& s : steps.list) {
    if (!s.file || commitStep(s.kind, Text(s.path), true, failure)) continue;
    // The old file's rename to its backup failed (no backup is there), or the staged one's into
    // place.
    Text backup;
    InstallJournal::backupName(backup, s.path);
    bool replacing = s.kind == InstallJournal::replacedStep && !FileSystem::exists(backup);
    return undo((replacing ? "cannot replace " : "cannot write ") + s.shown + ": " +
                systemText(failure));
  }
  if (!markJournalDone(journalPath, failure))
    return undo("cannot write " + std::string(journalPath.view()) + ": " + systemText(failure));
  // Done: the replaced files and the journal go.
  recoverInterruptedRun(folder);
  return 0;
}

}  // namespace

int cmdUnpack(Args args) {
  if (wantsHelp(args)) {
    std::fputs(unpackUsage, stdout);
    return 0;
  }
  PackArgs a;
  if (int code = parsePackArgs("unpack", unpackUsage, args, true, a)) return code;
  PackInput input;
  if (int code = loadPackInput("unpack", a.pack, a.codePage, input)) return code;
  PackCheck check = checkPackInput(input, true, a.codePage);
  if (check.damaged) {
    printProblems("unpack", a.pack, check);
    return 1;
  }
  const fs::path root = a.dir;
  std::vector<Planned> plan;
  if (!planUnpack(a, check, root, plan)) return 1;
  for (const std::string& p : check.problems)
    std::fprintf(stderr, "lwpack unpack: warning: %s: %s\n", a.pack, p.c_str());

  // The transaction's failure texts end where lwpack's message goes on.
  failureEnding = {};
  // An unpack of an earlier start that was cut off in DIR is rolled back or finished first.
  const std::string folder = fs::absolute(root).string() + "/";
  Text kept;
  Recovery earlier = recoverInterruptedRun(folder, {}, &kept);
  if (earlier == Recovery::notYet) {
    std::fprintf(stderr, "lwpack unpack: %s: an unpack cut off there cannot be undone yet\n",
                 root.c_str());
    return 3;
  }
  if (earlier == Recovery::keptAside)
    std::fprintf(stderr,
                 "lwpack unpack: warning: a journal that could not be read was kept as %s\n",
                 kept.c_str());
  return writeSteps(root, folder, stepsOf(root, plan));
}
