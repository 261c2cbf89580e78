// The installer's block decoder under Wine: the decoder of this tree, compiled and linked as the
// installer's (its objects' flags, one unit of link-time optimisation), against a peer decoder
// in the same program when the build has one (LIBWEAVE_BENCH_PEER: another revision's
// pack/block_decoder.cpp under renamed symbols, as bench/installer-decode sets it up). Every
// block DIR\*.jc (lwpack encode) is read into memory; each of ROUNDS rounds decodes them one by
// one with both decoders, which goes first alternating from round to round, so that both see the
// same load of the machine. Both must decode every block to its unpackedSize and the same bytes.
// Prints MB/s (10^6 bytes of decoded data per second) of each as the median of the rounds, and
// the median of the rounds' ratios.
// Usage: bench_installer_decode ROUNDS DIR
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pack/block_decoder.h"

#ifdef LW_BENCH_PEER
namespace PeerBlockDecompressor {
std::uint32_t decodeBlock(const std::uint8_t* source, std::size_t sourceSize,
                          std::uint8_t* destination, std::size_t destinationSize);
}
#endif

namespace {
using Bytes = std::vector<std::uint8_t>;
using Decode = std::uint32_t (*)(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t);

struct Block {
  std::string name;
  Bytes bytes;
  std::uint32_t unpackedSize;
};

bool readFile(const std::string& path, Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

double now() {
  static LARGE_INTEGER frequency;
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Contender {
  const char* name;
  Decode decode;
  Bytes out;
  std::vector<double> seconds;  // per round
};

// Decodes one block and checks the result; the time of the decode alone.
double timedDecode(Contender& c, const Block& b) {
  const double t0 = now();
  const std::uint32_t n = c.decode(b.bytes.data(), b.bytes.size(), c.out.data(), b.unpackedSize);
  const double t1 = now();
  if (n != b.unpackedSize) {
    std::fprintf(stderr, "%s: %s decoded to %u bytes, not %u\n", c.name, b.name.c_str(),
                 static_cast<unsigned>(n), static_cast<unsigned>(b.unpackedSize));
    std::exit(1);
  }
  return t1 - t0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROUNDS DIR\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const std::string dir = argv[2];
  std::vector<Block> blocks;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\*.jc").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      Block b{found.cFileName, {}, 0};
      if (!readFile(dir + "\\" + b.name, b.bytes)) {
        std::fprintf(stderr, "cannot read %s\n", b.name.c_str());
        return 1;
      }
      b.unpackedSize = blockUnpackedSize(b.bytes.data(), b.bytes.size());
      blocks.push_back(std::move(b));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  if (blocks.empty() || rounds < 1) {
    std::fprintf(stderr, "no blocks %s\\*.jc, or no rounds\n", dir.c_str());
    return 1;
  }
  std::sort(blocks.begin(), blocks.end(),
            [](const Block& a, const Block& b) { return a.name < b.name; });
  std::size_t total = 0, largest = 1;
  for (const Block& b : blocks) {
    total += b.unpackedSize;
    largest = std::max<std::size_t>(largest, b.unpackedSize);
  }

  std::vector<Contender> contenders;
  contenders.push_back({"this tree", &BlockDecompressor::decodeBlock, Bytes(largest), {}});
#ifdef LW_BENCH_PEER
  contenders.push_back({"peer", &PeerBlockDecompressor::decodeBlock, Bytes(largest), {}});
#endif
  // The destinations' pages touched once before the rounds, and the decoders checked against
  // each other.
  for (const Block& b : blocks) {
    for (Contender& c : contenders) timedDecode(c, b);
    for (Contender& c : contenders)
      if (std::memcmp(c.out.data(), contenders[0].out.data(), b.unpackedSize) != 0) {
        std::fprintf(stderr, "%s: %s decodes to other bytes\n", c.name, b.name.c_str());
        return 1;
      }
  }

  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    for (Contender& c : contenders) c.seconds.push_back(0);
    for (const Block& b : blocks)
      for (std::size_t i = 0; i < contenders.size(); ++i) {
        Contender& c = contenders[r % 2 ? contenders.size() - 1 - i : i];
        c.seconds.back() += timedDecode(c, b);
      }
    if (contenders.size() > 1)
      ratios.push_back(contenders[1].seconds.back() / contenders[0].seconds.back());
  }

  std::printf("%u blocks, %u bytes decoded, %d rounds\n", static_cast<unsigned>(blocks.size()),
              static_cast<unsigned>(total), rounds);
  for (const Contender& c : contenders) {
    std::vector<double> speeds;
    for (double s : c.seconds) speeds.push_back(total / s / 1e6);
    std::printf("%-10s median %7.1f MB/s  (min %.1f, max %.1f)\n", c.name, median(speeds),
                *std::min_element(speeds.begin(), speeds.end()),
                *std::max_element(speeds.begin(), speeds.end()));
  }
  if (!ratios.empty())
    std::printf("this tree / peer: median %.3f x  (min %.3f, max %.3f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
