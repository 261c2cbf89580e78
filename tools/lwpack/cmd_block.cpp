#include <cstdio>

#include "tools/lwpack/commands.h"

// Placeholder until the block commands land.
int cmdEncode(Args) {
  std::fprintf(stderr, "lwpack encode: not available yet\n");
  return 2;
}
int cmdDecode(Args) {
  std::fprintf(stderr, "lwpack decode: not available yet\n");
  return 2;
}
