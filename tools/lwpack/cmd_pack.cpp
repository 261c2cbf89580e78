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

#include "pack/encode/code_page.h"
#include "pack/encode/pack_check.h"
#include "pack/encode/pack_writer.h"
#include "tools/lwpack/commands.h"
#include "tools/lwpack/pack_input.h"

namespace fs = std::filesystem;

namespace {
// Goes to stdout when help is asked for and to stderr through usageError after a bad or missing
// argument.
const char* const packUsage =
    "usage: lwpack pack DIR -o OUT [--fast|--best] [--jobs N] [--codepage N]\n"
    "Packs the tree DIR: a folder record for every folder (parents first), then a file record\n"
    "for every file, names as backslash paths relative to DIR in byte order. Each entry is a JC\n"
    "block when that is shorter, stored otherwise. The same tree always gives the same bytes.\n"
    "  --fast, --best  encoder effort (default --best)\n"
    "  --jobs N        encoding threads (default: one per hardware thread)\n"
    "  --codepage N    Windows ANSI code page of the names (default 1252; 437 and 850 built in,\n"
    "                  other single-byte pages with ASCII in 0x00-0x7F through iconv)\n"
    "Refuses names Windows cannot hold: paths over 200 bytes, case twins, device names, ...\n";
const char* const listUsage =
    "usage: lwpack list PACK [--codepage N]\n"
    "Lists the records of PACK: kind, unpacked size, stored size, stored or JC, checksum state\n"
    "(ok, none, bad, - for stored entries) and path. PACK may be a finished installer\n"
    "(LibWeaveSetup.exe, signed or not): its payload's version, locations and file count come\n"
    "first, then the records of its pack.\n";
const char* const verifyUsage =
    "usage: lwpack verify PACK [--codepage N]\n"
    "Exit 0 only when every entry decodes cleanly and the records are well formed, with names\n"
    "Windows can hold. PACK may be a finished installer: a payload that does not match its seal\n"
    "is a damaged installer.\n";
}  // namespace

// Looks through the whole list before a command parses anything, so --help wins wherever it
// stands, even after an argument that would be refused or in the place of an option's value.
bool wantsHelp(Args args) {
  for (const char* a : args)
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return true;
  return false;
}

// Gives back 2, the exit code of a wrong command line, so a caller can report and return in one
// statement. A null arg means that something is missing rather than unexpected, and then the usage
// is printed alone.
int usageError(const char* command, const char* usage, const char* arg) {
  if (arg) std::fprintf(stderr, "lwpack %s: unexpected argument '%s'\n", command, arg);
  std::fputs(usage, stderr);
  return 2;
}

namespace {
// Accepts decimal text only when all of it is a number from min to max. "8x" fails because end
// stops at the x, and "" fails because end never leaves text. value is written even when the
// result is false.
bool parseNumber(const char* text, long min, long max, long& value) {
  char* end = nullptr;
  // strtol reports an overflow only through errno and never clears it, so an earlier error would
  // otherwise be taken for one of this number.
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= min && value <= max;
}

// Progress on stderr only when it is a terminal, so logs and build output stay clean.
struct Progress {
  bool on = isatty(STDERR_FILENO) != 0;
  // No real percentage is -1, so the first call prints.
  int lastPercent = -1;
  void operator()(std::size_t done, std::size_t total) {
    // Rounds down, so 100 is reached only when done equals total: 999 of 1000 gives 99. The
    // newline below is therefore not lost to the check for an unchanged percentage, which skips
    // the calls that would redraw the same figure. A total of 0 counts as 100.
    int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent == lastPercent) return;
    lastPercent = percent;
    std::fprintf(stderr, "\rlwpack: encoding entries %zu/%zu (%d%%)", done, total, percent);
    if (done == total) std::fputc('\n', stderr);
  }
};

// The order of the tests matters: a stored entry has no block, so its checksum is not looked at,
// and a checksum field of 0 means that the block carries none.
const char* checksumState(const PackEntryInfo& e) {
  if (!e.compressed) return "-";
  if (e.blockChecksum == 0) return "none";
  return e.decode == DecodeStatus::checksumMismatch ? "bad" : "ok";
}

}  // namespace

void printProblems(const char* command, const char* pack, const PackCheck& check) {
  for (const std::string& p : check.problems)
    std::fprintf(stderr, "lwpack %s: %s: %s\n", command, pack, p.c_str());
}

// The first bare argument is the pack and a second one is the folder, taken only with needDir.
// Returns 0 or the exit code, and out may be partly filled after an error. A --codepage with
// nothing after it falls through to the usage error.
int parsePackArgs(const char* command, const char* usage, Args args, bool needDir, PackArgs& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    long n;
    if (a == "--codepage" && i + 1 < args.size()) {
      // The range check comes first and keeps the cast to int lossless. i now stands on the value,
      // so the message below names that and not the option.
      if (!parseNumber(args[++i], 1, 65535, n) || !CodePage::supported(static_cast<int>(n))) {
        std::fprintf(stderr, "lwpack %s: %s\n", command,
                     CodePage::unsupportedText(args[i]).c_str());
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

// For a failed run: an earlier output left in place could pass for the result of this one. Only a
// regular file is removed; symlink_status does not follow links, so a link or a device such as
// /dev/null stays. The error_code forms keep a missing file from throwing.
void discardOutput(const char* out) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(out, ec)) && fs::remove(out, ec))
    std::fprintf(stderr, "lwpack: removed the earlier %s\n", out);
}

// True means the argument was one of these options, even if its value was bad, so the caller must
// set error to 0 before the call and test it afterwards. i ends on the option's value, ready for
// the caller's own increment. False leaves i and options as they were for the caller to try its
// own arguments.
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
    // a still views the option's name after i moves on, so the test below can tell the two options
    // apart.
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
        std::fprintf(stderr, "lwpack: %s\n", CodePage::unsupportedText(value).c_str());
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

// Scans the whole tree before encoding, and returns 0 or an exit code; pack is assigned only on
// success.
int packFolder(const char* command, const char* dir, const PackOptions& options,
               std::vector<unsigned char>& pack) {
  std::vector<PackItem> items;
  std::vector<PackProblem> problems;
  if (!PackWriter::scanTree(dir, options, items, problems)) {
    int code = 1;
    for (const PackProblem& p : problems) {
      std::fprintf(stderr, "lwpack %s: %s: %s\n", command, p.path.c_str(), p.message.c_str());
      // One unreadable path makes the code 3 wherever it stands in the list; with other problems
      // alone it stays 1.
      if (p.kind == PackProblemKind::unreadable) code = 3;
    }
    return code;
  }
  // A copy, because the progress callback refers to a local object and must not outlive this call
  // in the caller's options.
  PackOptions run = options;
  Progress progress;
  // Passed by reference so that lastPercent is kept in one object.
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
    // Tried first; what it does not know is then matched against -o and DIR.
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
    // Reached only after a failed scan: a usage error returns earlier and leaves an existing
    // output alone.
    discardOutput(out);
    return code;
  }
  return writeWholeFile(out, pack.data(), pack.size()) ? 0 : 3;
}

// Prints the table even for a pack with problems, then the problems on stderr, and lets the exit
// code tell: 0 for a good pack, 1 otherwise.
int cmdList(Args args) {
  if (wantsHelp(args)) {
    std::fputs(listUsage, stdout);
    return 0;
  }
  PackArgs a;
  if (int code = parsePackArgs("list", listUsage, args, false, a)) return code;
  PackInput input;
  if (int code = loadPackInput("list", a.pack, a.codePage, input)) return code;
  PackCheck check = checkPackInput(input, false, a.codePage);
  std::printf("%-6s %10s %10s %-6s %-8s %s\n", "kind", "unpacked", "stored", "method", "checksum",
              "path");
  // 64 bits, since the sum of many 32-bit sizes can pass 4 GiB.
  std::uint64_t unpacked = 0;
  std::uint32_t folders = 0;
  for (const CheckedRecord& r : check.records) {
    bool folder = r.kind == PackRecordKind::folder;
    // Adds 1 for a folder and 0 for a file.
    folders += folder;
    if (!folder) unpacked += r.entry.unpackedSize;
    std::printf("%-6s %10" PRIu32 " %10" PRIu32 " %-6s %-8s %s\n", folder ? "folder" : "file",
                r.entry.unpackedSize, r.entry.packedSize, r.entry.compressed ? "JC" : "stored",
                checksumState(r.entry), shownText(r.path, a.codePage).c_str());
  }
  std::printf("%" PRIu32 " folders, %" PRIu32 " files, %" PRIu64
              " bytes of files, %zu bytes of pack\n",
              folders, check.fileCount, unpacked, input.pack.size());
  printProblems("list", a.pack, check);
  return check.good() ? 0 : 1;
}

// Makes the same check as cmdList but prints only the problems, or one line on stdout when the
// pack is good.
int cmdVerify(Args args) {
  if (wantsHelp(args)) {
    std::fputs(verifyUsage, stdout);
    return 0;
  }
  PackArgs a;
  if (int code = parsePackArgs("verify", verifyUsage, args, false, a)) return code;
  PackInput input;
  if (int code = loadPackInput("verify", a.pack, a.codePage, input)) return code;
  PackCheck check = checkPackInput(input, false, a.codePage);
  printProblems("verify", a.pack, check);
  if (!check.good()) return 1;
  std::printf("%s: good, %zu records, %" PRIu32 " files\n", a.pack, check.records.size(),
              check.fileCount);
  return 0;
}

// Fails only on a damaged pack; problems that do not set damaged are neither printed nor counted
// as failure here. count is set in both cases.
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
