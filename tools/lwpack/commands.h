// lwpack: the add-on author's tool. One function per subcommand; each takes the arguments after
// the subcommand's name, prints its own usage for --help and returns the process exit code:
//   0  success
//   1  the input is bad (a damaged block or pack, a file that cannot go into a pack, ...)
//   2  usage error (unknown option, missing argument)
//   3  an input or output file cannot be read or written
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pack/encode/pack_check.h"
#include "pack/encode/pack_writer.h"

using Args = std::span<char* const>;

int cmdEncode(Args args);   // lwpack encode IN OUT [--fast|--best]
int cmdDecode(Args args);   // lwpack decode IN OUT
int cmdPack(Args args);     // lwpack pack DIR -o OUT [--fast|--best] [--jobs N] [--codepage N]
int cmdList(Args args);     // lwpack list PACK [--codepage N]  (PACK may be an installer)
int cmdVerify(Args args);   // lwpack verify PACK [--codepage N]
int cmdUnpack(Args args);   // lwpack unpack PACK DIR [--codepage N]
int cmdPayload(Args args);  // lwpack payload (--version TEXT | --version-file FILE)
                            //   [--location URL]... (--pack FILE|DIR)
                            //   -o OUT [--fast|--best] [--jobs N] [--codepage N]
int cmdSeal(Args args);     // lwpack seal PAYLOAD -o OUT

// The arguments of a command that takes one input and "-o OUT" (seal): true with both
// set; otherwise false and exitCode says how the command ends (0 after --help printed usage,
// 2 after a usage error, with usage on stderr).
bool readInputAndOutput(Args args, const char* command, const char* usage, const char*& in,
                        const char*& out, int& exitCode);

// Shared by the commands: whole-file reads and writes that report errors on stderr.
bool readWholeFile(const char* path, std::string_view what, std::vector<unsigned char>& out);
// Writes to a temporary name beside path and renames, so a failed run leaves no output file.
bool writeWholeFile(const char* path, const unsigned char* data, std::size_t size);

// From the pack commands: the number of file records of a pack image (for the payload's file
// count), false with a message when the pack is damaged; and packing a folder in memory.
bool countFileRecords(const std::vector<unsigned char>& pack, std::uint32_t& count);
// The options pack and payload share (--fast, --best, --jobs N, --codepage N): takes the one at
// args[i] and returns true, or false when args[i] is none of them; error is set to 2 when it is
// one of them but its value is missing or bad.
bool takePackOption(Args args, std::size_t& i, PackOptions& options, int& error);
// A failed pack or payload leaves no output file: an earlier file of that name is removed, so
// that a build never goes on with a stale pack.
void discardOutput(const char* out);
// Packs dir in memory; prints every problem naming its path and returns the exit code.
int packFolder(const char* command, const char* dir, const PackOptions& options,
               std::vector<unsigned char>& pack);

// The commands that read a pack (list, verify, unpack): PACK [DIR] [--codepage N].
struct PackArgs {
  const char* pack = nullptr;
  const char* dir = nullptr;
  int codePage = 1252;
};
// Returns 0 or the exit code of a usage error (an unsupported code page is one, named).
int parsePackArgs(const char* command, const char* usage, Args args, bool needDir, PackArgs& out);
bool wantsHelp(Args args);
// Prints the usage on stderr (after the unexpected argument, when there is one); returns 2.
int usageError(const char* command, const char* usage, const char* arg);
void printProblems(const char* command, const char* pack, const PackCheck& check);
