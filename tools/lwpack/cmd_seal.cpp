#include <cstdio>
#include <string_view>

#include "pack/payload_seal.h"
#include "tools/lwpack/commands.h"

namespace {
const char* const usageText =
    "usage: lwpack seal PAYLOAD -o OUT\n"
    "Writes the 16-byte seal of a laid-out payload (\"LWSEAL01\", its length and CRC-32), which\n"
    "the installer build places directly before the payload. Any bytes are sealed as they are.\n";
}

int cmdSeal(Args args) {
  const char* in = nullptr;
  const char* out = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usageText, stdout);
      return 0;
    } else if (a == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (!a.empty() && a[0] != '-' && !in) {
      in = args[i];
    } else {
      std::fprintf(stderr, "lwpack seal: unexpected argument '%s'\n", args[i]);
      std::fputs(usageText, stderr);
      return 2;
    }
  }
  if (!in || !out) {
    std::fputs(usageText, stderr);
    return 2;
  }
  std::vector<unsigned char> payload;
  if (!readWholeFile(in, "payload", payload)) return 3;
  if (payload.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "lwpack seal: %s is larger than 4 GiB\n", in);
    return 1;
  }
  std::uint8_t seal[PayloadSeal::size];
  writePayloadSeal(seal, payload.data(), static_cast<std::uint32_t>(payload.size()));
  return writeWholeFile(out, seal, sizeof seal) ? 0 : 3;
}
