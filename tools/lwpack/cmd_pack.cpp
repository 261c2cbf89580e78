// lwpack pack, list, verify and unpack: packs of add-on trees.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "pack/host_codepage.h"
#include "pack/host_pack_check.h"
#include "pack/host_pack_writer.h"
#include "tools/lwpack/commands.h"

namespace fs = std::filesystem;

namespace {
const char* const packUsage =
    "usage: lwpack pack DIR -o OUT [--fast|--best] [--jobs N] [--codepage N]\n"
    "Packs the tree DIR: a folder record for every folder (parents first), then a file record\n"
    "for every file, names as backslash paths relative to DIR in byte order. Each entry is a JC\n"
    "block when that is shorter, stored otherwise. The same tree always gives the same bytes.\n"
    "  --fast, --best  encoder effort (default --best)\n"
    "  --jobs N        encoding threads (default: one per hardware thread)\n"
    "  --codepage N    Windows ANSI code page of the names (default 1252; 437 and 850 built in,\n"
    "                  others through the C library's iconv)\n";
const char* const listUsage =
    "usage: lwpack list PACK [--codepage N]\n"
    "Lists the records of PACK: kind, unpacked size, stored size, stored or JC, checksum state\n"
    "(ok, none, bad, - for stored entries) and path.\n";
const char* const verifyUsage =
    "usage: lwpack verify PACK\n"
    "Exit 0 only when every entry decodes cleanly and the records are well formed.\n";
const char* const unpackUsage =
    "usage: lwpack unpack PACK DIR [--codepage N]\n"
    "Writes the folders and files of PACK below DIR. Refuses a damaged pack and any path that\n"
    "would leave DIR, before writing anything.\n";

bool wantsHelp(Args args) {
  for (const char* a : args)
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return true;
  return false;
}

int usageError(const char* command, const char* usage, const char* arg) {
  if (arg) std::fprintf(stderr, "lwpack %s: unexpected argument '%s'\n", command, arg);
  std::fputs(usage, stderr);
  return 2;
}

bool parseNumber(const char* text, long min, long max, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= min && value <= max;
}

// Progress on stderr only when it is a terminal, so logs and build output stay clean.
struct Progress {
  bool on = isatty(STDERR_FILENO) != 0;
  int lastPercent = -1;
  void operator()(std::size_t done, std::size_t total) {
    int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent == lastPercent) return;
    lastPercent = percent;
    std::fprintf(stderr, "\rlwpack: encoding entries %zu/%zu (%d%%)", done, total, percent);
    if (done == total) std::fputc('\n', stderr);
  }
};

std::string shown(const std::string& packName, int codePage) {
  std::optional<std::string> utf8 = CodePage::toUtf8(packName, codePage);
  return utf8 ? *utf8 : packName;
}

const char* checksumState(const PackEntryInfo& e) {
  if (!e.compressed) return "-";
  if (e.blockChecksum == 0) return "none";
  return e.decode == DecodeStatus::checksumMismatch ? "bad" : "ok";
}

void printProblems(const char* command, const char* pack, const PackCheck& check) {
  for (const std::string& p : check.problems)
    std::fprintf(stderr, "lwpack %s: %s: %s\n", command, pack, p.c_str());
}

struct PackArgs {
  const char* pack = nullptr;
  const char* dir = nullptr;
  int codePage = CodePage::defaultCodePage;
};

// PACK [DIR] [--codepage N]; returns 0 or the exit code of a usage error.
int parsePackArgs(const char* command, const char* usage, Args args, bool needDir, PackArgs& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    long n;
    if (a == "--codepage" && i + 1 < args.size()) {
      if (!parseNumber(args[++i], 1, 65535, n) || !CodePage::supported(static_cast<int>(n))) {
        std::fprintf(stderr, "lwpack %s: code page %s is not supported\n", command, args[i]);
        return 2;
      }
      out.codePage = static_cast<int>(n);
    } else if (!a.empty() && a[0] != '-' && !out.pack) {
      out.pack = args[i];
    } else if (!a.empty() && a[0] != '-' && needDir && !out.dir) {
      out.dir = args[i];
    } else {
      return usageError(command, usage, args[i]);
    }
  }
  if (!out.pack || (needDir && !out.dir)) return usageError(command, usage, nullptr);
  return 0;
}

// Refuses to write through a symbolic link that is already inside the target folder.
bool throughLink(const fs::path& root, const fs::path& relative) {
  fs::path at = root;
  for (const fs::path& part : relative) {
    at /= part;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
  }
  return false;
}

// A pack path as host path components, converted back to UTF-8.
std::optional<fs::path> hostPath(std::string_view packPath, int codePage) {
  fs::path out;
  std::size_t start = 0;
  while (start < packPath.size()) {
    std::size_t end = packPath.find('\\', start);
    if (end == std::string_view::npos) end = packPath.size();
    std::optional<std::string> part =
        CodePage::toUtf8(packPath.substr(start, end - start), codePage);
    if (!part) return std::nullopt;
    out /= *part;
    start = end + 1;
  }
  return out;
}
}  // namespace

void discardOutput(const char* out) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(out, ec)) && fs::remove(out, ec))
    std::fprintf(stderr, "lwpack: removed the earlier %s\n", out);
}

bool takePackOption(Args args, std::size_t& i, PackOptions& options, int& error) {
  std::string_view a = args[i];
  long n;
  if (a == "--fast") {
    options.level = EncodeLevel::fast;
  } else if (a == "--best") {
    options.level = EncodeLevel::best;
  } else if (a == "--jobs" || a == "--codepage") {
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "lwpack: %s needs a number\n", args[i]);
      error = 2;
      return true;
    }
    const char* value = args[++i];
    if (a == "--jobs") {
      if (!parseNumber(value, 1, 1024, n)) {
        std::fprintf(stderr, "lwpack: --jobs %s: give a number from 1 to 1024\n", value);
        error = 2;
        return true;
      }
      options.jobs = static_cast<unsigned>(n);
    } else {
      if (!parseNumber(value, 1, 65535, n) || !CodePage::supported(static_cast<int>(n))) {
        std::fprintf(stderr, "lwpack: code page %s is not supported\n", value);
        error = 2;
        return true;
      }
      options.codePage = static_cast<int>(n);
    }
  } else {
    return false;
  }
  return true;
}

int packFolder(const char* command, const char* dir, const PackOptions& options,
               std::vector<unsigned char>& pack) {
  std::vector<PackItem> items;
  std::vector<PackProblem> problems;
  if (!PackWriter::scanTree(dir, options, items, problems)) {
    int code = 1;
    for (const PackProblem& p : problems) {
      std::fprintf(stderr, "lwpack %s: %s: %s\n", command, p.path.c_str(), p.message.c_str());
      if (p.kind == PackProblemKind::unreadable) code = 3;
    }
    return code;
  }
  PackOptions run = options;
  Progress progress;
  if (progress.on) run.progress = std::ref(progress);
  pack = PackWriter::writePack(items, run);
  return 0;
}

int cmdPack(Args args) {
  if (wantsHelp(args)) {
    std::fputs(packUsage, stdout);
    return 0;
  }
  PackOptions options;
  const char* dir = nullptr;
  const char* out = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    int error = 0;
    if (takePackOption(args, i, options, error)) {
      if (error) return error;
    } else if (a == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (!a.empty() && a[0] != '-' && !dir) {
      dir = args[i];
    } else {
      return usageError("pack", packUsage, args[i]);
    }
  }
  if (!dir || !out) return usageError("pack", packUsage, nullptr);
  std::vector<unsigned char> pack;
  if (int code = packFolder("pack", dir, options, pack)) {
    discardOutput(out);
    return code;
  }
  return writeWholeFile(out, pack.data(), pack.size()) ? 0 : 3;
}

int cmdList(Args args) {
  if (wantsHelp(args)) {
    std::fputs(listUsage, stdout);
    return 0;
  }
  PackArgs a;
  if (int code = parsePackArgs("list", listUsage, args, false, a)) return code;
  std::vector<unsigned char> bytes;
  if (!readWholeFile(a.pack, "pack", bytes)) return 3;
  PackCheck check = PackCheck::run(bytes, false);
  std::printf("%-6s %10s %10s %-6s %-8s %s\n", "kind", "unpacked", "stored", "method", "checksum",
              "path");
  std::uint64_t unpacked = 0;
  std::uint32_t folders = 0;
  for (const CheckedRecord& r : check.records) {
    bool folder = r.kind == PackRecordKind::folder;
    folders += folder;
    if (!folder) unpacked += r.entry.unpackedSize;
    std::printf("%-6s %10" PRIu32 " %10" PRIu32 " %-6s %-8s %s\n", folder ? "folder" : "file",
                r.entry.unpackedSize, r.entry.packedSize, r.entry.compressed ? "JC" : "stored",
                checksumState(r.entry), shown(r.path, a.codePage).c_str());
  }
  std::printf("%" PRIu32 " folders, %" PRIu32 " files, %" PRIu64
              " bytes of files, %zu bytes of pack\n",
              folders, check.fileCount, unpacked, bytes.size());
  printProblems("list", a.pack, check);
  return check.good() ? 0 : 1;
}

int cmdVerify(Args args) {
  if (wantsHelp(args)) {
    std::fputs(verifyUsage, stdout);
    return 0;
  }
  PackArgs a;
  if (int code = parsePackArgs("verify", verifyUsage, args, false, a)) return code;
  std::vector<unsigned char> bytes;
  if (!readWholeFile(a.pack, "pack", bytes)) return 3;
  PackCheck check = PackCheck::run(bytes, false);
  printProblems("verify", a.pack, check);
  if (!check.good()) return 1;
  std::printf("%s: good, %zu records, %" PRIu32 " files\n", a.pack, check.records.size(),
              check.fileCount);
  return 0;
}

int cmdUnpack(Args args) {
  if (wantsHelp(args)) {
    std::fputs(unpackUsage, stdout);
    return 0;
  }
  PackArgs a;
  if (int code = parsePackArgs("unpack", unpackUsage, args, true, a)) return code;
  std::vector<unsigned char> bytes;
  if (!readWholeFile(a.pack, "pack", bytes)) return 3;
  PackCheck check = PackCheck::run(bytes, true);
  if (check.damaged) {
    printProblems("unpack", a.pack, check);
    return 1;
  }
  // Every path is checked before anything is written, so a refused pack writes nothing.
  std::vector<fs::path> paths;
  bool refused = false;
  for (const CheckedRecord& r : check.records) {
    std::string_view p = r.path;
    if (r.kind == PackRecordKind::folder && !p.empty() && p.back() == '\\') p.remove_suffix(1);
    std::optional<fs::path> host;
    if (const char* why = PackNames::pathProblem(p)) {
      std::fprintf(stderr, "lwpack unpack: %s: %s: %s\n", a.pack, r.path.c_str(), why);
      refused = true;
    } else if (!(host = hostPath(p, a.codePage))) {
      std::fprintf(stderr, "lwpack unpack: %s: %s: name is not text of code page %d\n", a.pack,
                   r.path.c_str(), a.codePage);
      refused = true;
    } else {
      paths.push_back(*host);
    }
  }
  if (refused) return 1;
  for (const std::string& p : check.problems)
    std::fprintf(stderr, "lwpack unpack: warning: %s: %s\n", a.pack, p.c_str());

  fs::path root = a.dir;
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec || !fs::is_directory(root)) {
    std::fprintf(stderr, "lwpack unpack: cannot create %s: %s\n", a.dir, ec.message().c_str());
    return 3;
  }
  for (std::size_t i = 0; i < check.records.size(); ++i) {
    const CheckedRecord& r = check.records[i];
    fs::path target = root / paths[i];
    if (throughLink(root, paths[i])) {
      std::fprintf(stderr, "lwpack unpack: %s: refusing to write through a symbolic link\n",
                   target.c_str());
      return 1;
    }
    if (r.kind == PackRecordKind::folder) {
      fs::create_directories(target, ec);
      if (ec) {
        std::fprintf(stderr, "lwpack unpack: cannot create %s: %s\n", target.c_str(),
                     ec.message().c_str());
        return 3;
      }
      continue;
    }
    fs::create_directories(target.parent_path(), ec);
    std::FILE* f = std::fopen(target.c_str(), "wb");
    bool ok =
        f && (r.data.empty() || std::fwrite(r.data.data(), 1, r.data.size(), f) == r.data.size());
    if (f) ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
      std::fprintf(stderr, "lwpack unpack: cannot write %s: %s\n", target.c_str(),
                   std::strerror(errno));
      return 3;
    }
  }
  return 0;
}

bool countFileRecords(const std::vector<unsigned char>& pack, std::uint32_t& count) {
  PackCheck check = PackCheck::run(pack, false);
  count = check.fileCount;
  if (check.damaged) {
    for (const std::string& p : check.problems)
      std::fprintf(stderr, "lwpack: pack: %s\n", p.c_str());
    return false;
  }
  return true;
}
