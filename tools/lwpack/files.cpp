/*
 * Moves whole files between disk and memory for the subcommands and parses the command line of
 * those that take one input and -o OUT. Failures are reported on stderr here, so a caller only has
 * to turn a false result into its exit code.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lwpack/commands.h"

bool readWholeFile(const char* path, std::string_view what, std::vector<unsigned char>& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "lwpack: cannot open %.*s %s: %s\n", static_cast<int>(what.size()),
                 what.data(), path, std::strerror(errno));
    return false;
  }
  // Cleared only once the file is open: a failed open leaves out as it was, while a read error
  // leaves the bytes read so far.
  out.clear();
  unsigned char buffer[65536];
  std::size_t n;
  // fread returns 0 at the end of the file and on an error alike, so ferror decides afterwards
  // which it was.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "lwpack: cannot read %s\n", path);
  return ok;
}

bool writeWholeFile(const char* path, const unsigned char* data, std::size_t size) {
  std::string temp = std::string(path) + ".lwpack-tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "lwpack: cannot create %s: %s\n", path, std::strerror(errno));
    return false;
  }
  // An empty file needs no fwrite, so data may be null when size is 0.
  bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
  // Closing flushes buffered bytes, so a full disk may show only here. fclose stands first so that
  // it runs even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(temp.c_str(), path) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "lwpack: cannot write %s: %s\n", path, std::strerror(errno));
    std::remove(temp.c_str());
  }
  return ok;
}

bool readInputAndOutput(Args args, const char* command, const char* usage, const char*& in,
                        const char*& out, int& exitCode) {
  in = nullptr;
  out = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      exitCode = 0;
      return false;
    } else if (a == "-o" && i + 1 < args.size()) {
      // A repeated -o replaces the earlier one. As the last argument it has no value and is
      // reported as unexpected, as a second input is.
      out = args[++i];
    } else if (!a.empty() && a[0] != '-' && !in) {
      in = args[i];
    } else {
      std::fprintf(stderr, "lwpack %s: unexpected argument '%s'\n", command, args[i]);
      std::fputs(usage, stderr);
      exitCode = 2;
      return false;
    }
  }
  if (!in || !out) {
    std::fputs(usage, stderr);
    exitCode = 2;
    return false;
  }
  return true;
}
