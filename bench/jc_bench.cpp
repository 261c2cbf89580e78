// JC blocks against zlib, xz and zstd on a folder of files, each file compressed on its own as
// the pack does. Prints per file and in total: sizes, decode speed of JC and of zlib's inflate
// measured in this process, encode speed of both JC levels and the encoder's peak memory, then
// the ratios of the project's goals.
// Usage: bench_jc_bench DIR   (bench/make-corpus assembles the usual corpus)
// The replaced global allocation functions pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <lzma.h>
#include <malloc.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "pack/block_decoder.h"
#include "pack/encode/block_encoder.h"

// Heap accounting for the encoder's peak memory.
namespace {
std::size_t heapNow = 0, heapPeak = 0;
}
void* operator new(std::size_t size) {
  // A request for zero bytes still has to yield a distinct non-null pointer, hence the one byte.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  // Counts the usable size, not the requested one, because delete can ask for the same figure
  // again and so subtract exactly what was added.
  heapNow += malloc_usable_size(p);
  heapPeak = std::max(heapPeak, heapNow);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  heapNow -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  // The size passed in is ignored, so both forms of delete keep the count alike.
  operator delete(p);
}

namespace {
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

Bytes zlibCompress(const Bytes& in, int level) {
  uLongf size = compressBound(in.size());
  Bytes out(size);
  // size goes in as the buffer's capacity and comes back as the compressed length, to which the
  // buffer is then cut.
  compress2(out.data(), &size, in.data(), in.size(), level);
  out.resize(size);
  return out;
}

std::size_t xzSize(const Bytes& in) {
  Bytes out(lzma_stream_buffer_bound(in.size()));
  std::size_t pos = 0;
  // Without an integrity check no checksum bytes are added to the xz size. pos starts at 0 and
  // ends as the number of bytes written.
  lzma_easy_buffer_encode(6, LZMA_CHECK_NONE, nullptr, in.data(), in.size(), out.data(), &pos,
                          out.size());
  return pos;
}

std::size_t zstdSize(const Bytes& in) {
  Bytes out(ZSTD_compressBound(in.size()));
  return ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 19);
}

// Runs f repeatedly for at least 0.2 s and at least 3 times; returns the seconds of the fastest
// run, which is the least disturbed by other work on the machine.
template <class F>
double timeRepeated(F&& f) {
  int runs = 0;
  double fastest = 1e30;
  auto start = Clock::now();
  do {
    auto t0 = Clock::now();
    f();
    fastest = std::min(fastest, seconds(t0, Clock::now()));
    // Both limits must be met: a 0.05 s run is repeated a fourth time, since three make only 0.15
    // s, while a 1 s run stops after three.
    ++runs;
  } while (runs < 3 || seconds(start, Clock::now()) < 0.2);
  return fastest;
}

// Sizes and peaks are in bytes, times in seconds; speeds are worked out only when printed. The
// same type holds one file's figures and the totals.
struct Row {
  std::string name;
  std::size_t original = 0, fast = 0, best = 0, zlib9 = 0, zlib6 = 0, xz = 0, zstd = 0;
  double jcDecode = 0, zlibDecode = 0, fastEncode = 0, bestEncode = 0, zlib6Encode = 0,
         xzEncode = 0;  // s
  std::size_t peakFast = 0, peakBest = 0;
};

double mbps(std::size_t bytes, double secs) {
  // Decimal megabytes: 50,000,000 bytes in 0.25 s give 200. A time of zero prints as 0 instead of
  // dividing by it.
  return secs > 0 ? bytes / secs / 1e6 : 0;
}

void printRow(const Row& r) {
  std::printf("%-28s %10zu %10zu %10zu %10zu %10zu %10zu %10zu %8.1f %8.1f %7.1f %7.2f %6.1f\n",
              r.name.c_str(), r.original, r.fast, r.best, r.zlib6, r.zlib9, r.xz, r.zstd,
              mbps(r.original, r.jcDecode), mbps(r.original, r.zlibDecode),
              mbps(r.original, r.fastEncode), mbps(r.original, r.bestEncode),
              r.original ? static_cast<double>(r.peakBest) / r.original : 0.0);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(argv[1]))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory iteration has no fixed order; sorting keeps the rows comparable between runs.
  std::sort(files.begin(), files.end());

  std::printf("%-28s %10s %10s %10s %10s %10s %10s %10s %8s %8s %7s %7s %6s\n", "file", "size",
              "jc-fast", "jc-best", "zlib-6", "zlib-9", "xz-6", "zstd-19", "jc MB/s", "zlib MB/s",
              "fast", "best", "B/B");
  std::vector<Row> rows;
  Row total;
  total.name = "TOTAL";
  std::size_t worstPeak = 0;
  double worstOverhead = 0;  // peak minus 16 bytes per input byte, the goal's fixed allowance
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), {});
    Row r;
    r.name = std::filesystem::relative(path, argv[1]).string();
    r.original = data.size();

    // The peak restarts from what is live now, so subtracting before leaves only what the encoder
    // adds, without the file's data.
    heapPeak = heapNow;
    std::size_t before = heapNow;
    auto t0 = Clock::now();
    Bytes fast = encodeBlock(data, EncodeLevel::fast);
    auto t1 = Clock::now();
    r.peakFast = heapPeak - before - fast.capacity();
    // The fast block is still alive, but it is part of the new baseline and does not weigh on the
    // best level's peak.
    heapPeak = heapNow;
    before = heapNow;
    auto t2 = Clock::now();
    Bytes best = encodeBlock(data, EncodeLevel::best);
    auto t3 = Clock::now();
    // The returned block stays in this figure, so the B/B column includes the output's own memory.
    r.peakBest = heapPeak - before;
    r.fastEncode = seconds(t0, t1);
    r.bestEncode = seconds(t2, t3);
    r.fast = fast.size();
    r.best = best.size();

    // Level 9 is not timed; its result is kept as the input for the inflate measurement below.
    Bytes z9 = zlibCompress(data, 9);
    r.zlib9 = z9.size();
    auto t4 = Clock::now();
    r.zlib6 = zlibCompress(data, 6).size();
    r.zlib6Encode = seconds(t4, Clock::now());
    auto t5 = Clock::now();
    r.xz = xzSize(data);
    r.xzEncode = seconds(t5, Clock::now());
    r.zstd = zstdSize(data);

    // The extra byte keeps the buffer non-empty for an empty file.
    Bytes out(data.size() + 1);
    // Both blocks are checked before any decode is timed, so the timed calls can ignore the
    // decoder's result. A mismatch ends the whole run with 1.
    for (const Bytes* block : {&fast, &best}) {
      std::uint32_t n =
          BlockDecompressor::decodeBlock(block->data(), block->size(), out.data(), data.size());
      if (n != data.size() || !std::equal(data.begin(), data.end(), out.begin())) {
        std::fprintf(stderr, "%s: round trip failed\n", r.name.c_str());
        return 1;
      }
    }
    r.jcDecode = timeRepeated(
        [&] { BlockDecompressor::decodeBlock(best.data(), best.size(), out.data(), data.size()); });
    r.zlibDecode = timeRepeated([&] {
      // Set anew in each run, because uncompress overwrites it with the decoded length.
      uLongf size = out.size();
      uncompress(out.data(), &size, z9.data(), z9.size());
    });
    printRow(r);
    // Shows each finished row at once, even when the output goes to a pipe or file.
    std::fflush(stdout);

    // Times are summed like sizes, so the total speed is weighted by bytes: 10 MB in 0.1 s and 90
    // MB in 0.3 s give 250 MB/s, not the mean of 100 and 300.
    total.original += r.original;
    total.fast += r.fast;
    total.best += r.best;
    total.zlib9 += r.zlib9;
    total.zlib6 += r.zlib6;
    total.xz += r.xz;
    total.zstd += r.zstd;
    total.jcDecode += r.jcDecode;
    total.zlibDecode += r.zlibDecode;
    total.fastEncode += r.fastEncode;
    total.bestEncode += r.bestEncode;
    total.zlib6Encode += r.zlib6Encode;
    total.xzEncode += r.xzEncode;
    // A maximum, not a sum: the files are encoded one after another, so their peaks do not add up.
    total.peakBest = std::max(total.peakBest, r.peakBest);
    if (r.peakBest > worstPeak) worstPeak = r.peakBest;
    // A 1 MiB file with a 20 MiB peak leaves 4 MiB beyond the allowance. Starting from 0, the
    // figure stays 0 when every file keeps within it.
    worstOverhead = std::max(
        worstOverhead, static_cast<double>(r.peakBest) - 16.0 * static_cast<double>(r.original));
  }
  printRow(total);

  // Memory is shown in binary MiB, unlike the speeds, which use 10^6 bytes.
  const double mb = 1024.0 * 1024.0;
  std::printf("\ngoals (ratio, goal):\n");
  std::printf("  best size / zlib-9 size           %.3f  (<= 0.88)\n",
              static_cast<double>(total.best) / total.zlib9);
  // Both decoders produce the same bytes, so the speed ratio is the inverse ratio of times: 3.0 s
  // for zlib against 1.2 s for JC gives 2.50.
  std::printf("  jc decode / zlib inflate speed    %.2f  (>= 2.0)\n",
              total.zlibDecode / total.jcDecode);
  std::printf(
      "  best encode / xz -6 speed         %.2f  (>= 1.0 per core: see bench/encode-vs-peers; "
      "this is wall-clock of the best level's two threads)\n",
      total.xzEncode / total.bestEncode);
  std::printf(
      "  fast encode / zlib -6 speed       %.2f  (>= 1.0 against gzip -6: see "
      "bench/encode-vs-peers); %.1f against %.1f MB/s\n",
      total.zlib6Encode / total.fastEncode, mbps(total.original, total.fastEncode),
      mbps(total.original, total.zlib6Encode));
  std::printf("  fast size / zlib-6 size           %.3f  (<= 1.00)\n",
              static_cast<double>(total.fast) / total.zlib6);
  std::printf(
      "  encoder peak memory               %.1f MiB at most; beyond 16 bytes per input "
      "byte at most %.1f MiB  (<= 256 MiB)\n",
      worstPeak / mb, worstOverhead / mb);
  // The goals are only printed: a missed one does not change the exit code.
  return 0;
}
