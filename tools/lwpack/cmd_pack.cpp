#include <cstdio>

#include "tools/lwpack/commands.h"

// Placeholder until the pack commands land.
static int notYet(const char* name) {
  std::fprintf(stderr, "lwpack %s: not available yet\n", name);
  return 2;
}
int cmdPack(Args) { return notYet("pack"); }
int cmdList(Args) { return notYet("list"); }
int cmdVerify(Args) { return notYet("verify"); }
int cmdUnpack(Args) { return notYet("unpack"); }

bool countFileRecords(const std::vector<unsigned char>& pack, std::uint32_t& count) {
  count = 0;
  if (pack.empty()) return true;
  std::fprintf(stderr, "lwpack: reading packs is not available yet\n");
  return false;
}
