/*
 * Reads a whole linked program, has compactProgram rewrite it in memory and writes the result to
 * OUT, so nothing is left to read from PROGRAM once the write starts and both may be the same
 * path.
 */
#include <cstdio>
#include <filesystem>

#include <system_error>

#include "pack/host_program_headers.h"
#include "tools/lwpack/commands.h"

namespace {
const char* const usageText =
    "usage: lwpack headers PROGRAM -o OUT\n"
    "Rewrites a linked 32-bit Windows program with its PE headers directly after a 64-byte\n"
    "DOS header (whose DOS program only exits), each writable section's file data ended after\n"
    "its last non-zero byte (the loader fills the rest with zeros) and the sections moved down\n"
    "to follow the headers; nothing else changes but the import directory's size and the\n"
    "checksum. OUT may be PROGRAM itself. A file that is not laid out as the linker writes it\n"
    "(a certificate, an overlay, a symbol table, a debug directory, ...) is refused: run this\n"
    "before signing.\n";
}

int cmdHeaders(Args args) {
  const char* in;
  const char* out;
  int exitCode;
  if (!readInputAndOutput(args, "headers", usageText, in, out, exitCode)) return exitCode;
  std::vector<unsigned char> program;
  if (!readWholeFile(in, "program", program)) return 3;
  CompactedProgram result = compactProgram(program);
  // A non-empty problem means the program was refused: exit code 1, with OUT not yet touched. Read
  // and write failures give 3.
  if (!result.problem.empty()) {
    std::fprintf(stderr, "lwpack headers: %s: %s\n", in, result.problem.c_str());
    return 1;
  }
  // The output keeps the program's permissions: the build writes it in place, and it stays
  // executable where the file system says so.
  std::error_code error;
  // Taken before the write, which may replace this very file. If the query fails, error stays set
  // and the step after the write leaves the permissions alone.
  const auto permissions = std::filesystem::status(in, error).permissions();
  if (!writeWholeFile(out, result.program.data(), result.program.size())) return 3;
  if (!error) std::filesystem::permissions(out, permissions, error);
  return 0;
}
