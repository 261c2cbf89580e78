// Random valid JC token streams for the decoder's tests: every kind of token (literals of both
// widths, zero bytes, one-byte copies, short, long and repeat matches at every distance width and
// width-field size, raw runs), drawn from the generator given, with the bytes they decode to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pack/jc_format.h"
#include "tests/host/jc_stream.h"

// n bytes of a fixed seed.
inline std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// tokens tokens (and the end code), out getting the bytes they decode to.
inline JcStream randomStream(std::mt19937& rng, std::vector<std::uint8_t>& out, int tokens) {
  JcStream s;
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  int width = 0, distanceBits = 8;
  std::uint8_t base = 0;
  std::uint64_t last = 1;
  auto copy = [&](std::uint64_t distance, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
  };
  for (int t = 0; t < tokens; ++t) {
    switch (pick(10)) {
      case 0:
        width = pick(2) ? 8 : 7;
        base = width == 8 ? 0 : static_cast<std::uint8_t>(rng());
        width == 8 ? s.width8() : s.width7(base);
        break;
      case 1:
      case 2:
        if (width) {
          const std::uint32_t v = pick(1u << width);
          s.literal(v, width);
          out.push_back(static_cast<std::uint8_t>(v + base));
        }
        break;
      case 3:
        s.zeroByte();
        out.push_back(0);
        break;
      case 4:
        if (!out.empty()) {
          const std::uint32_t d = 1 + pick(std::min<std::uint32_t>(14, out.size()));
          s.oneByteCopy(d);
          copy(d, 1);
        }
        break;
      case 5:
        if (!out.empty()) {
          const std::uint32_t d = 1 + pick(std::min<std::uint32_t>(127, out.size()));
          const std::uint32_t length = 2 + pick(4);
          s.shortMatch(d, length);
          copy(d, length);
          last = d;
        }
        break;
      case 6:
        if (!out.empty()) {
          std::uint64_t d = 1 + pick(static_cast<std::uint32_t>(out.size()));
          // Near ones too, whose copies overlap the bytes they write.
          if (pick(4) == 0) d = std::min<std::uint64_t>(out.size(), 1 + pick(8));
          const std::uint64_t g = 2 + (pick(3) == 0 ? pick(3000) : pick(20));
          s.longMatch(d, distanceBits, g);
          copy(d, g + JcFormat::lengthBonus(d));
          last = d;
        }
        break;
      case 7:
        if (last <= out.size()) {
          const std::uint64_t length = 2 + (pick(3) == 0 ? pick(1000) : pick(10));
          s.repeatMatch(length);
          copy(last, length);
        }
        break;
      case 8:
        if (pick(3) == 0) {
          const std::vector<std::uint8_t> raw =
              randomBytes(256 * (1 + pick(3)), static_cast<std::uint32_t>(rng()));
          s.rawRuns(raw);
          out.insert(out.end(), raw.begin(), raw.end());
        }
        break;
      case 9:
        // Every width, in a field of any size that holds it.
        distanceBits = 1 + pick(pick(2) ? 31 : 14);
        s.distanceBits(distanceBits < 16   ? 1 + pick(3)
                       : distanceBits < 32 ? 2 + pick(2)
                                           : 3,
                       distanceBits);
        break;
    }
  }
  return s;
}
