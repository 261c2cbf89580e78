#include "pack/host_jc_widths.h"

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
std::vector<std::uint8_t> chooseDistanceWidths(const std::vector<std::uint32_t>& distances) {
  constexpr std::uint32_t lowest = 1, highest = 22, widths = highest - lowest + 1;
  const std::size_t n = distances.size();
  std::vector<std::uint8_t> chosen(n);
  if (n == 0) return chosen;
  // Costs are kept relative to the cheapest width of the step before, so they stay small (a
  // width that falls behind by more than a change costs is changed to, so none is more than
  // some 100 bits above the cheapest); 32 bits each let the compiler take many widths at once.
  constexpr std::uint32_t inf = std::numeric_limits<std::uint32_t>::max() / 4;
  std::vector<std::array<std::uint8_t, widths>> from(n);
  std::array<std::uint32_t, widths> cost, next, changeBits;
  for (std::uint32_t w = 0; w < widths; ++w) changeBits[w] = distanceWidthChangeBits(w + lowest);
  cost.fill(inf);
  cost[8 - lowest] = 0;
  std::uint32_t cheapest = 8 - lowest;
  for (std::size_t i = 0; i < n; ++i) {
    // Without branches: which width wins varies from match to match.
    const std::uint32_t base = cost[cheapest];
    const std::uint32_t d = distances[i];
    for (std::uint32_t w = 0; w < widths; ++w) {
      const std::uint32_t stayCost = cost[w] - base;  // inf stays far above any change
      const bool stay = stayCost <= changeBits[w];
      next[w] = (stay ? stayCost : changeBits[w]) + longDistanceBits(d, w + lowest);
      from[i][w] = static_cast<std::uint8_t>(stay ? w : cheapest);
    }
    cost = next;
    // The first of the cheapest, without branches: the smallest of cost * 32 + width.
    static_assert(widths <= 32);
    std::uint32_t key = ~0u;
    for (std::uint32_t w = 0; w < widths; ++w) key = std::min(key, cost[w] << 5 | w);
    cheapest = key & 31;
  }
  std::uint32_t w = cheapest;
  for (std::size_t i = n; i-- > 0;) {
    chosen[i] = static_cast<std::uint8_t>(w + lowest);
    w = from[i][w];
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
