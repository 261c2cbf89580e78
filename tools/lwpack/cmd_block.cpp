#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "pack/block_bound.h"
#include "pack/block_decoder.h"
#include "pack/block_encoder.h"
#include "tools/lwpack/commands.h"

namespace {
const char* const encodeUsage =
    "usage: lwpack encode IN OUT [--fast|--best]\n"
    "Writes one JC block holding the bytes of the file IN, with its checksum.\n"
    "  --best  optimal parse, the smallest block (the default)\n"
    "  --fast  lazy parse, for quick builds\n";
const char* const decodeUsage =
    "usage: lwpack decode IN OUT\n"
    "Decodes the JC block in the file IN and writes its bytes to OUT. Exits with 0 when the block\n"
    "decoded cleanly (end code inside the block, as many bytes as its header says, checksum\n"
    "absent or matching), otherwise tells why and exits with 1 without writing OUT.\n";

const char* statusText(DecodeStatus s) {
  switch (s) {
    case DecodeStatus::ok: return "ok";
    case DecodeStatus::missingBuffer: return "no buffer";
    case DecodeStatus::badTag: return "not a JC block (no \"JC\" tag or shorter than its header)";
    case DecodeStatus::truncated: return "the stream ends before its end code";
    case DecodeStatus::overflow: return "the stream writes more bytes than the header's size";
    case DecodeStatus::badDistance: return "a copy reaches before the first byte";
    case DecodeStatus::badLiteral: return "a literal comes before any width code";
    case DecodeStatus::badDistanceBits: return "a distance width of 0 or over 31";
    case DecodeStatus::badGamma: return "a number that does not fit 32 bits";
    case DecodeStatus::checksumMismatch: return "the checksum does not match";
  }
  return "unknown";
}

// Splits IN OUT and the options; returns 0, or the exit code of a usage error or --help.
int positional(Args args, const char* usage, const char*& in, const char*& out, EncodeLevel* level,
               bool& help) {
  help = false;
  in = out = nullptr;
  for (const char* arg : args) {
    std::string_view a = arg;
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      help = true;
      return 0;
    }
    if (level && a == "--fast") {
      *level = EncodeLevel::fast;
    } else if (level && a == "--best") {
      *level = EncodeLevel::best;
    } else if (!a.empty() && a[0] != '-' && !in) {
      in = arg;
    } else if (!a.empty() && a[0] != '-' && !out) {
      out = arg;
    } else {
      std::fprintf(stderr, "lwpack: unexpected argument '%s'\n", arg);
      std::fputs(usage, stderr);
      return 2;
    }
  }
  if (!in || !out) {
    std::fputs(usage, stderr);
    return 2;
  }
  return 0;
}
}  // namespace

int cmdEncode(Args args) {
  const char *in, *out;
  bool help;
  EncodeLevel level = EncodeLevel::best;
  if (int code = positional(args, encodeUsage, in, out, &level, help); code || help) return code;
  std::vector<unsigned char> data;
  if (!readWholeFile(in, "input", data)) return 3;
  if (data.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "lwpack encode: %s is larger than a block can hold (4 GiB)\n", in);
    return 1;
  }
  std::vector<std::uint8_t> block = encodeBlock(data, level);
  return writeWholeFile(out, block.data(), block.size()) ? 0 : 3;
}

int cmdDecode(Args args) {
  const char *in, *out;
  bool help;
  if (int code = positional(args, decodeUsage, in, out, nullptr, help); code || help) return code;
  std::vector<unsigned char> block;
  if (!readWholeFile(in, "block", block)) return 3;
  if (block.size() < 10 || block[0] != 'J' || block[1] != 'C') {
    std::fprintf(stderr, "lwpack decode: %s: %s\n", in, statusText(DecodeStatus::badTag));
    return 1;
  }
  const std::uint32_t size = blockUnpackedSize(block.data(), block.size());
  const std::uint32_t bound = blockOutputBound(block.size());
  if (size > bound) {
    std::fprintf(stderr,
                 "lwpack decode: %s: the header's size of %u bytes is more than the block's %zu "
                 "bytes can decode to (at most %u)\n",
                 in, size, block.size(), bound);
    return 1;
  }
  // Zeroed pages from calloc cost nothing until the decoder writes them, so a block that claims
  // much and stops early costs little; one spare byte keeps an empty block's address valid.
  std::unique_ptr<std::uint8_t, void (*)(void*)> data(
      static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size) + 1, 1)), std::free);
  if (!data) {
    std::fprintf(stderr, "lwpack decode: %s: not enough memory for the %u bytes of the block\n", in,
                 size);
    return 1;
  }
  DecodeResult r =
      BlockDecompressor::decodeBlockChecked(block.data(), block.size(), data.get(), size);
  if (r.status != DecodeStatus::ok) {
    std::fprintf(stderr, "lwpack decode: %s: %s (%u of %u bytes decoded)\n", in,
                 statusText(r.status), r.written, size);
    return 1;
  }
  if (r.written != size) {
    std::fprintf(stderr, "lwpack decode: %s: the end code comes after %u of %u bytes\n", in,
                 r.written, size);
    return 1;
  }
  return writeWholeFile(out, data.get(), size) ? 0 : 3;
}
