#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>) && __has_include(<fcntl.h>)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define LWPACK_MAPPED_FILES 1
#endif

#include "pack/block_bound.h"
#include "pack/block_decoder.h"
#include "pack/encode/block_encoder.h"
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

namespace {

// Checks a decode's result; prints why it failed and returns false.
bool decodedCleanly(const char* in, const DecodeResult& r, std::uint32_t size) {
  if (r.status != DecodeStatus::ok) {
    std::fprintf(stderr, "lwpack decode: %s: %s (%u of %u bytes decoded)\n", in,
                 statusText(r.status), r.written, size);
    return false;
  }
  if (r.written != size) {
    std::fprintf(stderr, "lwpack decode: %s: the end code comes after %u of %u bytes\n", in,
                 r.written, size);
    return false;
  }
  return true;
}

// A header may claim any size; no more is allocated than the block's words can produce.
bool withinBound(const char* in, std::uint32_t size, std::size_t blockSize) {
  const std::uint32_t bound = blockOutputBound(blockSize);
  if (size <= bound) return true;
  std::fprintf(stderr,
               "lwpack decode: %s: the header's size of %u bytes is more than the block's %zu "
               "bytes can decode to (at most %u)\n",
               in, size, blockSize, bound);
  return false;
}

void badTag(const char* in) {
  std::fprintf(stderr, "lwpack decode: %s: %s\n", in, statusText(DecodeStatus::badTag));
}

// The portable path: the block read whole, the bytes decoded into memory and written out.
int decodeThroughMemory(const char* in, const char* out) {
  std::vector<unsigned char> block;
  if (!readWholeFile(in, "block", block)) return 3;
  if (block.size() < 10 || block[0] != 'J' || block[1] != 'C') {
    badTag(in);
    return 1;
  }
  const std::uint32_t size = blockUnpackedSize(block.data(), block.size());
  if (!withinBound(in, size, block.size())) return 1;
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
  if (!decodedCleanly(in, r, size)) return 1;
  return writeWholeFile(out, data.get(), size) ? 0 : 3;
}

#ifdef LWPACK_MAPPED_FILES
// Where the system maps files, the time outside the decode loop is cut down: the block is read
// through a read-only mapping of its file (no copy), and the bytes are decoded into anonymous
// memory mapped for the purpose, with huge pages asked for (a 4 KiB page fault per 4 KiB of
// output costs more than zeroing the pages; nothing here zeroes them a second time). The bytes
// are then written under a temporary name and renamed, as every command writes its output, and
// only when the block decoded cleanly.
class Mapping {
 public:
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_) munmap(data_, size_);
    if (fd_ >= 0) close(fd_);
  }
  // False for anything but a regular file, which is not opened then (a pipe's writer would see
  // its one reader go away).
  bool mapFile(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fd_ = open(path, O_RDONLY);
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size_ = static_cast<std::size_t>(st.st_size);
    // Read in order, so the system's read-ahead maps the pages in as they are reached.
    return map(PROT_READ, MAP_PRIVATE, fd_);
  }
  bool mapMemory(std::size_t size) {
    size_ = size;
    if (!map(PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1)) return false;
#ifdef MADV_HUGEPAGE
    if (data_) madvise(data_, size_, MADV_HUGEPAGE);  // only advice: small pages work as well
#endif
    return true;
  }
  std::uint8_t* data() {
    return static_cast<std::uint8_t*>(data_);
  }
  std::size_t size() const {
    return size_;
  }

 private:
  bool map(int protection, int flags, int fd) {
    if (size_ == 0) return true;
    void* p = mmap(nullptr, size_, protection, flags, fd, 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    return true;
  }
  int fd_ = -1;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Returns the exit code, or -1 when IN cannot be mapped (not a regular file, or missing), which
// the portable path then handles and reports.
int decodeThroughMappings(const char* in, const char* out) {
  Mapping block;
  if (!block.mapFile(in)) return -1;
  const std::uint8_t* source = block.data();
  if (block.size() < 10 || source[0] != 'J' || source[1] != 'C') {
    badTag(in);
    return 1;
  }
  const std::uint32_t size = blockUnpackedSize(source, block.size());
  if (!withinBound(in, size, block.size())) return 1;
  Mapping bytes;
  if (!bytes.mapMemory(size)) {
    // As on the portable path: a block may claim what no memory holds, and is refused as bad.
    std::fprintf(stderr, "lwpack decode: %s: not enough memory for the %u bytes of the block\n", in,
                 size);
    return 1;
  }
  std::uint8_t spare = 0;  // a valid address for an empty block
  std::uint8_t* destination = size ? bytes.data() : &spare;
  const DecodeResult r =
      BlockDecompressor::decodeBlockChecked(source, block.size(), destination, size);
  if (!decodedCleanly(in, r, size)) return 1;
  return writeWholeFile(out, destination, size) ? 0 : 3;
}
#endif

}  // namespace

int cmdDecode(Args args) {
  const char *in, *out;
  bool help;
  if (int code = positional(args, decodeUsage, in, out, nullptr, help); code || help) return code;
#ifdef LWPACK_MAPPED_FILES
  if (int code = decodeThroughMappings(in, out); code >= 0) return code;
#endif
  return decodeThroughMemory(in, out);
}
