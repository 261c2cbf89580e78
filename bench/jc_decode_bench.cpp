// Decode speed only: JC's decoder against zlib's inflate on a folder of files, in this process,
// interleaved file by file so that both see the same load of the machine. Each file is encoded
// once at the best level (and deflated at zlib -9); then ROUNDS rounds each decode every file
// with both, and the ratio of the round's totals is reported as the median over the rounds.
// Usage: bench_jc_decode_bench DIR [ROUNDS] [fast|best]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack/block_decoder.h"
#include "pack/encode/block_encoder.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Entry {
  Bytes data, block, deflated;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [ROUNDS] [fast|best]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  const EncodeLevel level =
      argc > 3 && std::strcmp(argv[3], "fast") == 0 ? EncodeLevel::fast : EncodeLevel::best;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(argv[1]))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<Entry> entries;
  std::size_t total = 0;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    Entry e;
    e.data.assign(std::istreambuf_iterator<char>(in), {});
    e.block = encodeBlock(e.data, level);
    uLongf size = compressBound(e.data.size());
    e.deflated.resize(size);
    compress2(e.deflated.data(), &size, e.data.data(), e.data.size(), 9);
    e.deflated.resize(size);
    total += e.data.size();
    entries.push_back(std::move(e));
  }
  Bytes out(1 << 20);
  for (const Entry& e : entries) out.resize(std::max(out.size(), e.data.size() + 1));
  std::vector<double> jc, zl, ratio;
  for (int r = 0; r < rounds; ++r) {
    double tj = 0, tz = 0;
    for (const Entry& e : entries) {
      auto t0 = Clock::now();
      std::uint32_t n =
          BlockDecompressor::decodeBlock(e.block.data(), e.block.size(), out.data(), e.data.size());
      auto t1 = Clock::now();
      if (n != e.data.size() || std::memcmp(out.data(), e.data.data(), n) != 0) {
        std::fprintf(stderr, "round trip failed\n");
        return 1;
      }
      uLongf size = out.size();
      auto t2 = Clock::now();
      int z = uncompress(out.data(), &size, e.deflated.data(), e.deflated.size());
      auto t3 = Clock::now();
      if (z != Z_OK || size != e.data.size()) {
        std::fprintf(stderr, "inflate failed\n");
        return 1;
      }
      tj += seconds(t0, t1);
      tz += seconds(t2, t3);
    }
    jc.push_back(tj);
    zl.push_back(tz);
    ratio.push_back(tz / tj);
  }
  std::printf("%zu files, %zu bytes, %d rounds (%s level blocks)\n", entries.size(), total, rounds,
              level == EncodeLevel::fast ? "fast" : "best");
  std::printf("  jc decode     %8.1f MB/s (median round)\n", total / median(jc) / 1e6);
  std::printf("  zlib inflate  %8.1f MB/s (median round)\n", total / median(zl) / 1e6);
  std::printf("  jc / zlib     %8.2f x  (median of the rounds' ratios; min %.2f, max %.2f)\n",
              median(ratio), *std::min_element(ratio.begin(), ratio.end()),
              *std::max_element(ratio.begin(), ratio.end()));
  return 0;
}
