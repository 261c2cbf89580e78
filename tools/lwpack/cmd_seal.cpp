/*
 * Reads a whole payload and writes only its seal to OUT; the payload itself is neither changed nor
 * copied there.
 */
#include <cstdio>

#include "pack/payload_seal.h"
#include "tools/lwpack/commands.h"

namespace {
const char* const usageText =
    "usage: lwpack seal PAYLOAD -o OUT\n"
    "Writes the 16-byte seal of a laid-out payload (\"LWSEAL01\", its length and CRC-32), which\n"
    "the installer build places directly before the payload. Any bytes are sealed as they are.\n";
}

int cmdSeal(Args args) {
  const char* in;
  const char* out;
  int exitCode;
  if (!readInputAndOutput(args, "seal", usageText, in, out, exitCode)) return exitCode;
  std::vector<unsigned char> payload;
  if (!readWholeFile(in, "payload", payload)) return 3;
  // Makes the cast below lossless: 4294967295 bytes still pass, while one more would be cut to a
  // length of 0.
  if (payload.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "lwpack seal: %s is larger than 4 GiB\n", in);
    return 1;
  }
  std::uint8_t seal[PayloadSeal::size];
  writePayloadSeal(seal, payload.data(), static_cast<std::uint32_t>(payload.size()));
  return writeWholeFile(out, seal, sizeof seal) ? 0 : 3;
}
