#include "pack/encode/jc_widths.h"

#include <limits>

namespace JcEncoder {

namespace {
// A width code as the programme counts it: 10 bits for width 8 and 18 for width 7 with its
// base, one bit more than the code takes (9 and 17). The saved blocks of tests/golden/jc were
// chosen with these figures.
inline std::uint32_t modeSwitchBits(int mode) {
  return mode == 0 ? 10 : 18;
}
}  // namespace

LiteralsAndDistances literalsAndDistances(std::span<const std::uint8_t> data,
                                          std::span<const Token> tokens, std::size_t start) {
  LiteralsAndDistances out;
  std::size_t pos = start;
  for (const Token& t : tokens) {
    if (t.kind == Kind::literal) out.literals.push_back(data[pos]);
    if (t.kind == Kind::longMatch) out.distances.push_back(t.distance);
    pos += t.length;
  }
  return out;
}

// For each literal (in order), the mode to use; a change of mode means a width code before it.
std::vector<std::uint8_t> chooseLiteralModes(const std::vector<std::uint8_t>& literals) {
  const std::size_t n = literals.size();
  std::vector<std::uint8_t> modes(n);
  if (n == 0) return modes;
  constexpr std::uint32_t inf = std::numeric_limits<std::uint32_t>::max() / 2;
  // Back pointers: for each literal and mode, the mode of the previous literal.
  std::vector<std::array<std::uint8_t, modeCount>> from(n);
  std::array<std::uint32_t, modeCount> cost{}, next{};
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t best = inf;
    int bestMode = 0;
    if (i > 0)
      for (int m = 0; m < modeCount; ++m)
        if (cost[m] < best) best = cost[m], bestMode = m;
    for (int m = 0; m < modeCount; ++m) {
      if (!fitsMode(m, literals[i])) {
        next[m] = inf;
        continue;
      }
      std::uint32_t stay = i > 0 ? cost[m] : inf;
      std::uint32_t change = (i > 0 ? best : 0) + modeSwitchBits(m);
      if (stay <= change) {
        next[m] = stay;
        from[i][m] = static_cast<std::uint8_t>(m);
      } else {
        next[m] = change;
        from[i][m] = static_cast<std::uint8_t>(bestMode);
      }
      next[m] += m == 0 ? 9 : 8;
    }
    cost = next;
  }
  int m = 0;
  for (int k = 1; k < modeCount; ++k)
    if (cost[k] < cost[m]) m = k;
  for (std::size_t i = n; i-- > 0;) {
    modes[i] = static_cast<std::uint8_t>(m);
    m = from[i][m];
  }
  return modes;
}

// The distanceBits in force at each long match (in order) that minimises their distance bits
// and the distance-width changes between them; every block starts at 8.
//
// Costs are kept relative to the cheapest width of the step before, so they stay small (a width
// that falls behind by more than a change costs is changed to, so none is more than some 100
// bits above the cheapest). The widths are taken four at a time in vectors of 32-bit lanes (the
// last vector's two extra lanes are kept unreachable); a step records which widths stayed, as a
// mask, and the cheapest width it changed from.
std::vector<std::uint8_t> chooseDistanceWidths(const std::vector<std::uint32_t>& distances) {
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  using FloatLanes = float __attribute__((vector_size(16)));
  constexpr int lowest = 1, highest = 22, widths = highest - lowest + 1;
  constexpr int groups = (widths + 3) / 4;
  static_assert(groups * 4 <= 32);
  // Far above any reachable cost, and still below 2^26 so that cost * 32 + width fits.
  constexpr std::int32_t unreachable = 1 << 25;
  const std::size_t n = distances.size();
  std::vector<std::uint8_t> chosen(n);
  if (n == 0) return chosen;
  std::vector<std::uint32_t> stayed(n);
  std::vector<std::uint8_t> changedFrom(n);
  Lanes cost[groups], change[groups], width[groups], lane[groups], laneBit[groups], real[groups];
  FloatLanes scale[groups];
  for (int g = 0; g < groups; ++g)
    for (int l = 0; l < 4; ++l) {
      const int w = 4 * g + l;
      const bool isReal = w < widths;
      width[g][l] = w + lowest;
      lane[g][l] = w;
      laneBit[g][l] = static_cast<std::int32_t>(1u << w);
      real[g][l] = isReal ? -1 : 0;
      change[g][l] =
          isReal ? static_cast<std::int32_t>(distanceWidthChangeBits(w + lowest)) : unreachable;
      cost[g][l] = w == 8 - lowest ? 0 : unreachable;
      scale[g][l] = 1.0f / static_cast<float>(1u << (w + lowest));
    }
  int cheapest = 8 - lowest;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t base = cost[cheapest / 4][cheapest % 4];
    const std::uint32_t d = distances[i];
    // A long match's distance bits at every width: 2 + 2 * floor(log2((d >> w) + 3)) + w. Below
    // 2^24, d >> w is exact in single precision and the logarithm is the float's exponent.
    Lanes bits[groups];
    if (d < (1u << 24)) {
      const float f = static_cast<float>(d);
      for (int g = 0; g < groups; ++g) {
        const Lanes v = __builtin_convertvector(f * scale[g], Lanes) + 3;
        const FloatLanes fv = __builtin_convertvector(v, FloatLanes);
        Lanes exponent;
        __builtin_memcpy(&exponent, &fv, sizeof exponent);
        bits[g] = 2 + width[g] + 2 * ((exponent >> 23) - 127);
      }
    } else {
      for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 4; ++l)
          bits[g][l] = static_cast<std::int32_t>(
              longDistanceBits(d, static_cast<std::uint32_t>(width[g][l])));
    }
    // Without branches: which width wins varies from match to match.
    Lanes stayMask{}, key = unreachable << 5 | lane[0];
    for (int g = 0; g < groups; ++g) {
      const Lanes stayCost = cost[g] - base;  // unreachable stays far above any change
      const Lanes stay = stayCost <= change[g];
      const Lanes next = ((stay & stayCost) | (~stay & change[g])) + bits[g];
      cost[g] = (next & real[g]) | (unreachable & ~real[g]);
      stayMask |= stay & laneBit[g];
      // The first of the cheapest: the smallest of cost * 32 + width.
      const Lanes k = cost[g] << 5 | lane[g];
      key = k < key ? k : key;
    }
    stayed[i] = static_cast<std::uint32_t>(stayMask[0] | stayMask[1] | stayMask[2] | stayMask[3]);
    changedFrom[i] = static_cast<std::uint8_t>(cheapest);
    const std::int32_t best = std::min(std::min(key[0], key[1]), std::min(key[2], key[3]));
    cheapest = best & 31;
  }
  int w = cheapest;
  for (std::size_t i = n; i-- > 0;) {
    chosen[i] = static_cast<std::uint8_t>(w + lowest);
    w = stayed[i] >> w & 1 ? w : changedFrom[i];
  }
  return chosen;
}

// Prices for the optimal parse, per position, taken from the tokens of an earlier parse that
// cover data from `start`: the bits of a literal (8 where the byte fits the 128-value window in
// force around it, else 9) and the distanceBits in force (that of the next long match).
void guideFrom(std::span<const std::uint8_t> data, std::span<const Token> tokens, std::size_t start,
               std::uint8_t* literalPrices, std::uint8_t* widths) {
  const LiteralsAndDistances chosen = literalsAndDistances(data, tokens, start);
  std::size_t pos = start;
  for (const Token& t : tokens) pos += t.length;
  const std::size_t end = pos;
  const std::vector<std::uint8_t> modes = chooseLiteralModes(chosen.literals);
  // Between two literals either one's window may be in force.
  int before = modes.empty() ? 0 : modes[0];
  std::size_t literal = 0;
  pos = start;
  for (const Token& t : tokens) {
    const int after = literal < modes.size() ? modes[literal] : before;
    for (std::size_t j = pos; j < pos + t.length; ++j)
      literalPrices[j] =
          (before && fitsMode(before, data[j])) || (after && fitsMode(after, data[j])) ? 8 : 9;
    if (t.kind == Kind::literal) before = modes[literal++];
    pos += t.length;
  }
  const std::vector<std::uint8_t> widthAt = chooseDistanceWidths(chosen.distances);
  std::size_t match = widthAt.size();
  std::uint8_t width = match ? widthAt[match - 1] : 8;
  pos = end;
  for (std::size_t t = tokens.size(); t-- > 0;) {
    if (tokens[t].kind == Kind::longMatch) width = widthAt[--match];
    for (std::size_t j = pos - tokens[t].length; j < pos; ++j) widths[j] = width;
    pos -= tokens[t].length;
  }
}

// The quick choice of the fast level: the preferred mode where the literal fits, else width 8.
std::vector<std::uint8_t> quickLiteralModes(const std::vector<std::uint8_t>& literals,
                                            const std::uint8_t* cheap) {
  int preferred = 0;
  for (int m = 1; m < modeCount && !preferred; ++m)
    if (cheap[(m - 1) * baseStep] && cheap[((m - 1) * baseStep + 127) & 255]) preferred = m;
  std::vector<std::uint8_t> modes(literals.size());
  for (std::size_t i = 0; i < literals.size(); ++i)
    modes[i] = static_cast<std::uint8_t>(fitsMode(preferred, literals[i]) ? preferred : 0);
  return modes;
}

// The literal bytes that a pre-pass found mostly inside one 128-value window get the 8-bit
// price in the parse; the exact widths are chosen when the block is written.
std::array<std::uint8_t, 256> cheapLiterals(const std::vector<std::uint32_t>& histogram) {
  std::array<std::uint8_t, 256> cheap{};
  std::uint64_t total = 0;
  for (std::uint32_t c : histogram) total += c;
  std::uint64_t bestIn = 0;
  int bestBase = 0;
  for (int b = 0; b < 256; b += baseStep) {
    std::uint64_t in = 0;
    for (int v = 0; v < 128; ++v) in += histogram[(b + v) & 255];
    if (in > bestIn) bestIn = in, bestBase = b;
  }
  // Width 7 pays when few literals fall outside the window (each costs two width codes).
  if (total && bestIn * 100 >= total * 97)
    for (int v = 0; v < 128; ++v) cheap[(bestBase + v) & 255] = 1;
  return cheap;
}

}  // namespace JcEncoder
