// lwpack unpack: the tree of a pack below a folder, all of it or nothing.
//
// Every check that can be made runs before the first write: the pack is not damaged; every path
// keeps to the installation folder (the pack's own bytes, pack/windows_names.h); every name
// converts from the code page and is, as converted, a plain name of this system (not empty, "."
// or "..", no '/' and no zero byte) within the file system's limits on name and path length; no
// symbolic link already inside DIR lies on a path; and nothing in DIR stands in the way (a file
// where a folder goes, a folder where a file goes). Only then are the files written, into a
// staging folder inside DIR under a name that neither DIR nor the pack has at its top, and moved
// into place, a replaced file into the staging folder until all are in place. What fails on the way
// (a full disk, a file size limit) is undone in reverse: files moved back, folders made here
// removed, DIR too when it was made here. DIR is left as it was.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pack/encode/code_page.h"
#include "pack/windows_names.h"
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

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& data, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && (data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size());
  int error = errno;
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) why = std::strerror(error);
  return ok;
}

// The changes made to the file system so far, undone in reverse on a failure: files moved back
// (a replaced one from the staging folder), folders made here removed, the staging folder with
// all it holds removed once nothing in it is needed.
struct Undo {
  struct Step {
    fs::path target;
    fs::path backup;         // a replaced file, kept in the staging folder
    bool wholeTree = false;  // the staging folder
  };
  std::vector<Step> steps;

  void rollBack() {
    std::error_code ec;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      if (it->wholeTree) {
        fs::remove_all(it->target, ec);
        continue;
      }
      fs::remove(it->target, ec);  // a folder made here is empty again by now
      if (!it->backup.empty()) fs::rename(it->backup, it->target, ec);
    }
    steps.clear();
  }
};

// A name for the staging folder that is neither in DIR nor at the top of the pack's tree.
std::string stagingName(const fs::path& root, const std::vector<Planned>& plan) {
  const std::string base = ".lwpack-unpack-" + std::to_string(getpid());
  for (int n = 0;; ++n) {
    std::string name = n ? base + "-" + std::to_string(n) : base;
    bool taken = fs::exists(fs::symlink_status(root / name));
    for (const Planned& p : plan)
      taken = taken || WindowsNames::sameWindowsName(p.relative.begin()->string(), name);
    if (!taken) return name;
  }
}

// Makes root and its missing parents; each made one goes into undo.
bool makeRoot(const fs::path& root, Undo& undo, std::string& why) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = fs::absolute(root, ec); !at.empty() && !fs::exists(at, ec);
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!fs::create_directory(*it, ec) && ec) {
      why = it->string() + ": " + ec.message();
      return false;
    }
    undo.steps.push_back({*it, {}});
  }
  if (!fs::is_directory(root, ec)) {
    why = root.string() + ": is not a folder";
    return false;
  }
  return true;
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
  const Limits limits = limitsAt(root);
  std::vector<Planned> plan;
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
  if (refused) return 1;
  for (const std::string& p : check.problems)
    std::fprintf(stderr, "lwpack unpack: warning: %s: %s\n", a.pack, p.c_str());

  Undo undo;
  std::string why;
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "lwpack unpack: %s; nothing was unpacked\n", what.c_str());
    undo.rollBack();
    return 3;
  };
  if (!makeRoot(root, undo, why)) return fail("cannot create " + why);
  const fs::path stage = root / stagingName(root, plan);
  std::error_code ec;
  if (!fs::create_directory(stage, ec)) return fail("cannot create " + stage.string());
  undo.steps.push_back({stage, {}, true});

  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].folder) continue;
    fs::path staged = stage / std::to_string(i);
    if (!writeFile(staged, plan[i].record->data, why))
      return fail("cannot write " + (root / plan[i].relative).string() + ": " + why);
  }
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const fs::path target = root / plan[i].relative;
    if (plan[i].folder) {
      if (fs::is_directory(fs::symlink_status(target, ec))) continue;
      if (!fs::create_directory(target, ec))
        return fail("cannot create " + target.string() + ": " + ec.message());
      undo.steps.push_back({target, {}});
      continue;
    }
    // A folder without its folder record (a warning above) is made here all the same.
    for (fs::path at = root, parts = plan[i].relative.parent_path(); const fs::path& part : parts) {
      at /= part;
      if (fs::is_directory(fs::symlink_status(at, ec))) continue;
      if (!fs::create_directory(at, ec))
        return fail("cannot create " + at.string() + ": " + ec.message());
      undo.steps.push_back({at, {}});
    }
    Undo::Step step{target, {}};
    if (fs::exists(fs::symlink_status(target, ec))) {
      step.backup = stage / ("replaced-" + std::to_string(i));
      fs::rename(target, step.backup, ec);
      if (ec) return fail("cannot replace " + target.string() + ": " + ec.message());
    }
    fs::rename(stage / std::to_string(i), target, ec);
    if (ec) {
      if (!step.backup.empty()) fs::rename(step.backup, target, ec);
      return fail("cannot write " + target.string() + ": " + ec.message());
    }
    undo.steps.push_back(step);
  }
  fs::remove_all(stage, ec);  // with the files that were replaced
  return 0;
}
