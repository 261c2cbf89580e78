#include <cstdio>
#include <cstring>

#include "tools/lwpack/commands.h"

namespace {
struct Command {
  const char* name;
  int (*run)(Args);
  const char* summary;
};

constexpr Command commands[] = {
    {"pack", cmdPack, "pack DIR -o OUT [--fast|--best] [--jobs N] [--codepage N]"},
    {"list", cmdList, "list PACK [--codepage N]      (PACK: a pack or a LibWeaveSetup.exe)"},
    {"verify", cmdVerify, "verify PACK [--codepage N]"},
    {"unpack", cmdUnpack, "unpack PACK DIR [--codepage N]"},
    {"payload", cmdPayload,
     "payload (--version TEXT | --version-file FILE) [--location URL]... (--pack FILE | DIR)\n"
     "         -o OUT"},
    {"seal", cmdSeal, "seal PAYLOAD -o OUT"},
    {"encode", cmdEncode, "encode IN OUT [--fast|--best]"},
    {"decode", cmdDecode, "decode IN OUT"},
};

void usage(std::FILE* to) {
  std::fprintf(to, "usage: lwpack COMMAND [ARGS]   (lwpack COMMAND --help for details)\n");
  for (const Command& c : commands) std::fprintf(to, "  lwpack %s\n", c.summary);
  std::fprintf(to,
               "exit codes: 0 success, 1 bad input data, 2 usage error, 3 file cannot be read or "
               "written\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    usage(stdout);
    return 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("lwpack 1.0\n");
    return 0;
  }
  // For "lwpack seal P -o OUT" argc is 5 and the command gets 3 arguments. The check above ensures
  // argc is at least 2, so the subtraction cannot go below 0.
  for (const Command& c : commands)
    if (!std::strcmp(argv[1], c.name))
      return c.run(Args(argv + 2, static_cast<std::size_t>(argc - 2)));
  std::fprintf(stderr, "lwpack: unknown command '%s'\n", argv[1]);
  usage(stderr);
  return 2;
}
