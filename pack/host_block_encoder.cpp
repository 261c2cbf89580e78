#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <limits>

#include "pack/block_decoder.h"
#include "pack/block_encoder.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Token prices, in bits, exactly as the decoder reads them.

constexpr std::uint32_t maxLength = 65535;  // longer copies are split; the loss is a few bits
constexpr std::uint32_t rawRunBytes = 256;
constexpr std::uint32_t rawRunBits = rawRunBytes * 8 + 1;  // bytes and the continuation bit
constexpr std::uint32_t escapeBits = 3 + 4 + 1;
constexpr std::uint32_t shortCodeBits = 7;    // zero byte or one-byte copy
constexpr std::uint32_t shortMatchBits = 12;  // distance 1..127, length 2..5

inline std::uint32_t lengthBonus(std::uint32_t distance) {
  if (distance < 128) return 4;
  if (distance < 639) return 0;
  if (distance < 14335) return 1;
  if (distance < 65536) return 2;
  return 3;
}
inline std::uint32_t gammaBits(std::uint32_t value) {  // value >= 2
  return 2 * static_cast<std::uint32_t>(31 - __builtin_clz(value));
}
inline std::uint32_t minLongLength(std::uint32_t distance) {
  return lengthBonus(distance) + 2;
}
inline std::uint32_t longDistanceBits(std::uint32_t distance, std::uint32_t distanceBits) {
  return 2 + gammaBits((distance >> distanceBits) + 3) + distanceBits;
}
inline std::uint32_t longMatchBits(std::uint32_t distance, std::uint32_t length,
                                   std::uint32_t distanceBits) {
  return longDistanceBits(distance, distanceBits) + gammaBits(length - lengthBonus(distance));
}
inline std::uint32_t repeatMatchBits(std::uint32_t length) {
  return 4 + gammaBits(length);
}
// 0 0 0, a zero distance, k and the new width in k + 3 bits.
inline std::uint32_t distanceWidthChangeBits(std::uint32_t width) {
  return 12 + (width < 16 ? 4 : 5);
}

// ---------------------------------------------------------------------------------------------
// Tokens of a parse, in order.

enum class Kind : std::uint8_t {
  literal,
  zeroByte,
  oneByteCopy,
  shortMatch,
  longMatch,
  repeat,
  raw
};

struct Token {
  Kind kind;
  std::uint8_t from = 0;   // the optimal parse's arrival that the token continues
  std::uint16_t length;    // bytes covered (a raw token covers 256 bytes)
  std::uint32_t distance;  // copies only
  Token() : kind(Kind::literal), length(1), distance(0) {}
  Token(Kind k, std::uint32_t len, std::uint32_t dist)
      : kind(k), length(static_cast<std::uint16_t>(len)), distance(dist) {}
};

// Writes the bit stream: bits go into 32-bit words from bit 31 down, words little-endian.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t value, unsigned bits) {  // bits <= 32
    if (bits == 0) return;
    std::uint64_t v = value & (bits == 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1));
    acc_ = acc_ << bits | v;
    used_ += bits;
    if (used_ >= 32) {
      used_ -= 32;
      word(static_cast<std::uint32_t>(acc_ >> used_));
    }
  }
  // Data bits below the leading 1, each followed by its continuation bit.
  void gamma(std::uint32_t value) {
    int top = 31 - __builtin_clz(value);
    for (int i = top - 1; i >= 0; --i) put(((value >> i) & 1) << 1 | (i != 0), 2);
  }
  void finish() {
    if (used_) word(static_cast<std::uint32_t>(acc_ << (32 - used_)));
    used_ = 0;
  }

 private:
  void word(std::uint32_t w) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  unsigned used_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Literal widths. A literal costs 9 bits at width 8 and 8 bits at width 7 when its byte lies in
// the 128 values above the base; a width code costs 10 bits (width 8) or 18 bits (width 7 with a
// base). Over the literals of a parse, a small dynamic programme picks where to switch.

constexpr int baseStep = 8;
constexpr int baseCount = 256 / baseStep;
constexpr int modeCount = baseCount + 1;  // mode 0 is width 8, mode m is width 7 base (m-1)*step

inline bool fitsMode(int mode, std::uint8_t byte) {
  return mode == 0 || static_cast<std::uint8_t>(byte - (mode - 1) * baseStep) < 128;
}
inline std::uint32_t modeSwitchBits(int mode) {
  return mode == 0 ? 10 : 18;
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
  constexpr std::uint64_t inf = std::numeric_limits<std::uint64_t>::max() / 4;
  std::vector<std::array<std::uint8_t, widths>> from(n);
  std::array<std::uint64_t, widths> cost, next;
  cost.fill(inf);
  cost[8 - lowest] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t cheapest = 0;
    for (std::uint32_t w = 1; w < widths; ++w)
      if (cost[w] < cost[cheapest]) cheapest = w;
    // Without branches: which width wins varies from match to match.
    const std::uint64_t base = cost[cheapest];
    const std::uint32_t d = distances[i];
    for (std::uint32_t w = 0; w < widths; ++w) {
      const std::uint64_t change = base + distanceWidthChangeBits(w + lowest);
      const bool stay = cost[w] <= change;
      next[w] = (stay ? cost[w] : change) + longDistanceBits(d, w + lowest);
      from[i][w] = static_cast<std::uint8_t>(stay ? w : cheapest);
    }
    cost = next;
  }
  std::uint32_t w = 0;
  for (std::uint32_t k = 1; k < widths; ++k)
    if (cost[k] < cost[w]) w = k;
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
  std::vector<std::uint8_t> literals;
  std::vector<std::uint32_t> distances;
  std::size_t pos = start;
  for (const Token& t : tokens) {
    if (t.kind == Kind::literal) literals.push_back(data[pos]);
    if (t.kind == Kind::longMatch) distances.push_back(t.distance);
    pos += t.length;
  }
  const std::size_t end = pos;
  const std::vector<std::uint8_t> modes = chooseLiteralModes(literals);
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
  const std::vector<std::uint8_t> chosen = chooseDistanceWidths(distances);
  std::size_t match = chosen.size();
  std::uint8_t width = match ? chosen[match - 1] : 8;
  pos = end;
  for (std::size_t t = tokens.size(); t-- > 0;) {
    if (tokens[t].kind == Kind::longMatch) width = chosen[--match];
    for (std::size_t j = pos - tokens[t].length; j < pos; ++j) widths[j] = width;
    pos -= tokens[t].length;
  }
}

// ---------------------------------------------------------------------------------------------
// Writing a parse.

void putHeader(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
  out.assign({'J', 'C', 0, 0, 0, 0, 0, 0, 0, 0});
  std::uint32_t size = static_cast<std::uint32_t>(data.size());
  std::uint32_t sum = blockChecksum(data.data(), data.size());
  for (int i = 0; i < 4; ++i) {
    out[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    out[6 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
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

// The tokens are valid with any distanceBits: they are written with the widths that suit their
// distances best.
std::vector<std::uint8_t> writeBlock(std::span<const std::uint8_t> data,
                                     const std::vector<Token>& tokens,
                                     const std::uint8_t* quickModes) {
  std::vector<std::uint8_t> literals;
  std::vector<std::uint32_t> distances;
  {
    std::size_t pos = 0;
    for (const Token& t : tokens) {
      if (t.kind == Kind::literal) literals.push_back(data[pos]);
      if (t.kind == Kind::longMatch) distances.push_back(t.distance);
      pos += t.length;
    }
  }
  const std::vector<std::uint8_t> widths = chooseDistanceWidths(distances);
  const std::vector<std::uint8_t> modes =
      quickModes ? quickLiteralModes(literals, quickModes) : chooseLiteralModes(literals);

  std::vector<std::uint8_t> out;
  out.reserve(data.size() + data.size() / 8 + 64);
  putHeader(out, data);
  BitWriter bits(out);
  std::uint32_t distanceBits = 8;
  std::size_t pos = 0, literal = 0, longMatch = 0;
  int mode = -1;
  for (std::size_t ti = 0; ti < tokens.size(); ++ti) {
    const Token& t = tokens[ti];
    switch (t.kind) {
      case Kind::literal: {
        int m = modes[literal++];
        if (m != mode) {
          bits.put(0b0010000, 7);
          bits.put(0, 1);
          if (m == 0) {
            bits.put(1, 1);
          } else {
            bits.put(0, 1);
            bits.put(static_cast<std::uint32_t>((m - 1) * baseStep), 8);
          }
          mode = m;
        }
        std::uint8_t base = static_cast<std::uint8_t>(m == 0 ? 0 : (m - 1) * baseStep);
        bits.put(1, 1);
        bits.put(static_cast<std::uint8_t>(data[pos] - base), m == 0 ? 8 : 7);
        break;
      }
      case Kind::zeroByte: bits.put(0b0010001, 7); break;
      case Kind::oneByteCopy: bits.put(0b0010000 | (t.distance + 1), 7); break;
      case Kind::shortMatch:
        bits.put(0, 3);
        bits.put(t.distance, 7);
        bits.put(t.length - 2, 2);
        break;
      case Kind::longMatch:
        if (widths[longMatch] != distanceBits) {
          distanceBits = widths[longMatch];
          const std::uint32_t k = distanceBits < 16 ? 1 : 2;
          bits.put(0, 10);
          bits.put(k, 2);
          bits.put(distanceBits, k + 3);
        }
        ++longMatch;
        bits.put(1, 2);
        bits.gamma((t.distance >> distanceBits) + 3);
        bits.put(t.distance & ((1u << distanceBits) - 1), distanceBits);
        bits.gamma(t.length - lengthBonus(t.distance));
        break;
      case Kind::repeat:
        bits.put(1, 2);
        bits.gamma(2);
        bits.gamma(t.length);
        break;
      case Kind::raw: {
        bool first = ti == 0 || tokens[ti - 1].kind != Kind::raw;
        if (first) bits.put(0b00100001, 8);
        for (std::size_t i = 0; i < rawRunBytes; i += 4)
          bits.put(static_cast<std::uint32_t>(data[pos + i]) << 24 | data[pos + i + 1] << 16 |
                       data[pos + i + 2] << 8 | data[pos + i + 3],
                   32);
        bool more = ti + 1 < tokens.size() && tokens[ti + 1].kind == Kind::raw;
        bits.put(more, 1);
        break;
      }
    }
    pos += t.length;
  }
  bits.put(0, 12);
  bits.finish();
  return out;
}

// ---------------------------------------------------------------------------------------------
// Cheap single-byte and short-distance tokens shared by both levels.

inline std::uint32_t literalBits(std::uint8_t byte, const std::uint8_t* cheap) {
  return cheap[byte] ? 8 : 9;
}

// The nearest distance 1..14 at which byte repeats, 0 when none.
inline std::uint32_t nearCopy(const std::uint8_t* p, std::size_t i) {
  std::uint32_t top = static_cast<std::uint32_t>(std::min<std::size_t>(14, i));
  for (std::uint32_t d = 1; d <= top; ++d)
    if (p[i - d] == p[i]) return d;
  return 0;
}

inline std::uint32_t matchLength(const std::uint8_t* a, const std::uint8_t* b,
                                 std::uint32_t limit) {
  std::uint32_t len = 0;
  while (len + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) return len + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

inline std::uint32_t hash4(const std::uint8_t* p, unsigned bits) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - bits);
}
inline std::uint32_t hash3(const std::uint8_t* p, unsigned bits) {
  std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
  return (v * 2654435761u) >> (32 - bits);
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

// ---------------------------------------------------------------------------------------------
// Fast level: lazy parse over a hash chain.

std::vector<Token> parseFast(std::span<const std::uint8_t> data, std::uint32_t distanceBits,
                             const std::uint8_t* cheap, int depth) {
  std::vector<Token> tokens;
  const std::uint8_t* p = data.data();
  const std::size_t n = data.size();
  // The chain links positions with the same 4 bytes; 3-byte copies, which pay only over short
  // distances, come from the latest position with the same 3 bytes.
  constexpr unsigned hashBits = 17, hash3Bits = 14;
  std::vector<std::int32_t> head(1u << hashBits, -1);
  std::vector<std::int32_t> chain(n);
  std::vector<std::int32_t> head3(1u << hash3Bits, -1);
  std::vector<std::int32_t> head2(65536, -1);
  std::size_t inserted = 0;
  auto insertUpTo = [&](std::size_t end) {
    for (; inserted < end; ++inserted) {
      if (inserted + 4 <= n) {
        std::uint32_t h = hash4(p + inserted, hashBits);
        chain[inserted] = head[h];
        head[h] = static_cast<std::int32_t>(inserted);
      }
      if (inserted + 3 <= n)
        head3[hash3(p + inserted, hash3Bits)] = static_cast<std::int32_t>(inserted);
      if (inserted + 2 <= n)
        head2[p[inserted] | p[inserted + 1] << 8] = static_cast<std::int32_t>(inserted);
    }
  };
  std::uint32_t lastOffset = 1;
  // Searched distances, the length below which the next position is tried as well, and the
  // lengths that shorten and end a chain walk: a trade of a few bytes for speed.
  constexpr std::size_t window = 1u << 17;
  constexpr std::uint32_t lazyBelow = 16;
  constexpr std::uint32_t skipInside = 32;
  constexpr std::uint32_t goodLength = 32;
  constexpr std::uint32_t niceLength = 128;

  struct Choice {
    Token token;
    std::int64_t gain;  // bits saved against literals
  };
  auto best = [&](std::size_t i) -> Choice {
    insertUpTo(i);
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(n - i, maxLength));
    Choice c{{Kind::literal, 1, 0}, 0};
    auto consider = [&](Token t, std::uint32_t bits) {
      std::int64_t lit = 9 * static_cast<std::int64_t>(t.length);
      std::int64_t g = lit - bits;
      if (g > c.gain) c = {t, g};
    };
    if (lastOffset <= i) {
      std::uint32_t len = matchLength(p + i, p + i - lastOffset, limit);
      if (len >= 2) consider({Kind::repeat, len, lastOffset}, repeatMatchBits(len));
    }
    std::uint32_t bestLen = 0;
    if (limit >= 3) {
      const std::int32_t cand = head3[hash3(p + i, hash3Bits)];
      const std::uint32_t dist = static_cast<std::uint32_t>(i - cand);
      if (cand >= 0 && dist < 14335 && matchLength(p + i, p + cand, 3) == 3) {
        bestLen = 3;
        if (dist < 128)
          consider({Kind::shortMatch, 3, dist}, shortMatchBits);
        else
          consider({Kind::longMatch, 3, dist}, longMatchBits(dist, 3, distanceBits));
      }
    }
    if (limit >= 4) {
      std::int32_t cand = head[hash4(p + i, hashBits)];
      int steps = depth;
      for (int k = 0; cand >= 0 && k < steps; ++k, cand = chain[cand]) {
        std::uint32_t dist = static_cast<std::uint32_t>(i - cand);
        if (dist > window) break;
        if (p[cand + bestLen] != p[i + bestLen]) continue;
        std::uint32_t len = matchLength(p + i, p + cand, limit);
        if (len <= bestLen) continue;
        bestLen = len;
        if (len >= minLongLength(dist))
          consider({Kind::longMatch, len, dist}, longMatchBits(dist, len, distanceBits));
        if (dist < 128) {
          std::uint32_t s = std::min<std::uint32_t>(len, 5);
          consider({Kind::shortMatch, s, dist}, shortMatchBits);
        }
        // A good match shortens the search, a long one ends it.
        if (len >= niceLength || len == limit) break;
        if (len >= goodLength) steps = std::min(steps, k + 1 + depth / 4);
      }
    }
    if (limit >= 2) {
      std::int32_t cand = head2[p[i] | p[i + 1] << 8];
      if (cand >= 0 && i - cand < 639) {
        std::uint32_t dist = static_cast<std::uint32_t>(i - cand);
        if (dist < 128)
          consider({Kind::shortMatch, 2, dist}, shortMatchBits);
        else
          consider({Kind::longMatch, 2, dist}, longMatchBits(dist, 2, distanceBits));
      }
    }
    if (c.token.kind == Kind::literal) {
      std::uint32_t lit = literalBits(p[i], cheap);
      if (p[i] == 0 && lit > shortCodeBits) {
        c = {{Kind::zeroByte, 1, 0}, 0};
      } else if (std::uint32_t d = nearCopy(p, i); d && lit > shortCodeBits) {
        c = {{Kind::oneByteCopy, 1, d}, 0};
      }
    }
    return c;
  };

  std::size_t i = 0;
  bool haveNext = false;
  Choice next{};
  while (i < n) {
    Choice c = haveNext ? next : best(i);
    haveNext = false;
    if (c.token.kind != Kind::literal && c.token.length > 1 && c.token.length < lazyBelow &&
        i + 1 < n) {
      // One step of lazy evaluation: a literal now and a better copy next is often cheaper.
      // A literal leaves the last distance as it is, so the next choice can be kept.
      next = best(i + 1);
      if (next.gain > c.gain + 1 && next.token.kind != Kind::literal) {
        haveNext = true;
        c = {{Kind::literal, 1, 0}, 0};
        std::uint32_t lit = literalBits(p[i], cheap);
        if (p[i] == 0 && lit > shortCodeBits)
          c.token = {Kind::zeroByte, 1, 0};
        else if (std::uint32_t d = nearCopy(p, i); d && lit > shortCodeBits)
          c.token = {Kind::oneByteCopy, 1, d};
      }
    }
    const Token& t = c.token;
    if (t.kind == Kind::longMatch || t.kind == Kind::shortMatch) lastOffset = t.distance;
    tokens.push_back(t);
    // The middle of a long copy is left out of the hash chains: its ends find the same copies.
    if (t.length >= skipInside) {
      insertUpTo(i + 8);
      inserted = i + t.length - 8;
    }
    i += t.length;
  }
  return tokens;
}

// ---------------------------------------------------------------------------------------------
// Best level: a binary-tree match finder over the whole input and a forward optimal parse over
// exact token prices, carrying the last distance of the cheapest arrival at each position.

struct Match {
  std::uint32_t length;
  std::uint32_t distance;
};

class TreeMatcher {
 public:
  static constexpr unsigned hashBits = 18;
  TreeMatcher(const std::uint8_t* p, std::size_t n, std::uint32_t nice, std::uint32_t cycles)
      : p_(p), n_(n), nice_(nice), cycles_(cycles), head_(1u << hashBits, empty), tree_(2 * n) {}

  // Inserts position i and lists the matches that start there, each longer than the one before
  // (the first at least 3 bytes), into out; returns their count.
  std::size_t find(std::size_t i, Match* out) { return step(i, out); }
  void skip(std::size_t i) { step(i, nullptr); }

 private:
  static constexpr std::uint32_t empty = 0xFFFFFFFFu;
  std::size_t step(std::size_t i, Match* out) {
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(
        {n_ - i, static_cast<std::size_t>(nice_), static_cast<std::size_t>(maxLength)}));
    std::uint32_t* left = &tree_[2 * i];
    std::uint32_t* right = &tree_[2 * i + 1];
    if (limit < 3) {
      *left = *right = empty;
      return 0;
    }
    std::uint32_t h = hash3(p_ + i, hashBits);
    std::uint32_t cand = head_[h];
    head_[h] = static_cast<std::uint32_t>(i);
    std::uint32_t lenLeft = 0, lenRight = 0, best = 2;
    std::size_t count = 0;
    const std::uint8_t* cur = p_ + i;
    for (std::uint32_t c = cycles_; cand != empty; --c) {
      if (c == 0) {
        *left = *right = empty;
        return count;
      }
      const std::uint8_t* q = p_ + cand;
      std::uint32_t len = std::min(lenLeft, lenRight);
      len += matchLength(cur + len, q + len, limit - len);
      if (len > best) {
        best = len;
        if (out) out[count++] = {len, static_cast<std::uint32_t>(i - cand)};
      }
      std::uint32_t* pair = &tree_[2 * cand];
      if (len == limit) {
        *left = pair[0];
        *right = pair[1];
        return count;
      }
      if (q[len] < cur[len]) {
        *left = cand;
        left = pair + 1;
        cand = *left;
        lenLeft = len;
      } else {
        *right = cand;
        right = pair;
        cand = *right;
        lenRight = len;
      }
    }
    *left = *right = empty;
    return count;
  }

  const std::uint8_t* p_;
  std::size_t n_;
  std::uint32_t nice_, cycles_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> tree_;
};

// The parse keeps, at every position, the few cheapest ways to arrive there that leave different
// last distances behind, since a repeat match later may make a dearer arrival the better one.
// It runs over segments of the input so that its memory does not grow with the input; copies
// do not cross a segment's end.
// The first parse of a segment (see parseBest) keeps one arrival, the final parse eight.
constexpr int firstArrivals = 1, finalArrivals = 8, mostArrivals = 8;
constexpr std::size_t segmentLength = 1u << 18;

struct Arrival {
  std::uint32_t cost;
  std::uint32_t lastOffset;
  Token token;  // the token that ends here, with the arrival it continues at its start
};
static_assert(sizeof(Arrival) == 16);

struct ArrivalSet {
  Arrival slot[mostArrivals];
  std::uint8_t count;
  // Keeps the arrival when it is among the `keep` cheapest with distinct last distances. Once
  // `keep` are kept, bar is the cost from which offers are refused: an arrival dearer than
  // every kept one is also dearer than one with the same last distance.
  void offer(std::uint32_t cost, std::uint32_t lastOffset, Token token, int keep,
             std::uint32_t& bar) {
    int at = -1;
    for (int k = 0; k < count; ++k)
      if (slot[k].lastOffset == lastOffset) {
        if (slot[k].cost <= cost) return;
        at = k;
        break;
      }
    if (at < 0) {
      if (count < keep) {
        at = count++;
      } else {
        at = keep - 1;
        if (slot[at].cost <= cost) return;
      }
    }
    // Move up to keep the slots ordered by cost.
    while (at > 0 && slot[at - 1].cost > cost) {
      slot[at] = slot[at - 1];
      --at;
    }
    slot[at] = {cost, lastOffset, token};
    if (count == keep) bar = slot[keep - 1].cost;
  }
};

// Each segment is parsed twice: a first parse with few arrivals fills the match cache and
// prices literals and distances as its own tokens would be written, then the final parse runs
// over the cached matches with those prices.
// Calls f(length, cost) for the lengths from..to (from - bonus >= 2), where a length costs
// `fixed` plus the gamma bits of length - bonus; the price is worked out once per gamma width.
template <class F>
inline void forLengths(std::uint32_t from, std::uint32_t to, std::uint32_t bonus,
                       std::uint32_t fixed, F&& f) {
  for (std::uint32_t len = from; len <= to;) {
    const std::uint32_t g = len - bonus;
    const std::uint32_t cost = fixed + gammaBits(g);
    const std::uint32_t last = std::min(to, bonus + (2u << (31 - __builtin_clz(g))) - 1);
    for (; len <= last; ++len) f(len, cost);
  }
}

// The matches of one segment, for both parses: per position the start of its matches in
// `list` (the next position's start ends them) and the distance of the nearest 2-byte copy
// (0 when none).
struct SegmentMatches {
  std::vector<std::uint32_t> first;
  std::vector<std::uint16_t> pair;
  std::vector<Match> list;
};

// Matches kept per position (the longest ones); more come only from highly repetitive data,
// where the longest decide.
constexpr std::size_t cachedPerPosition = 24;

void findSegment(TreeMatcher& matcher, std::int32_t* head2, std::span<const std::uint8_t> data,
                 std::size_t start, std::size_t end, SegmentMatches& out, Match* buffer) {
  const std::uint8_t* p = data.data();
  out.first.resize(end - start + 1);
  out.pair.resize(end - start);
  out.list.clear();
  for (std::size_t i = start; i < end; ++i) {
    out.first[i - start] = static_cast<std::uint32_t>(out.list.size());
    out.pair[i - start] = 0;
    if (i + 2 <= data.size()) {
      const std::uint32_t key = p[i] | p[i + 1] << 8;
      const std::int32_t cand = head2[key];
      head2[key] = static_cast<std::int32_t>(i);
      if (cand >= 0 && i - cand < 639) out.pair[i - start] = static_cast<std::uint16_t>(i - cand);
    }
    std::size_t count = matcher.find(i, buffer);
    const std::size_t from = count > cachedPerPosition ? count - cachedPerPosition : 0;
    out.list.insert(out.list.end(), buffer + from, buffer + count);
  }
  out.first[end - start] = static_cast<std::uint32_t>(out.list.size());
}

// Each segment is parsed twice: a first parse with few arrivals prices literals and distances
// as its own tokens would be written, then the final parse runs with those prices. The match
// finder runs a segment ahead on a thread of its own.
std::vector<Token> parseBest(std::span<const std::uint8_t> data, std::uint8_t* widthAt,
                             std::uint8_t* literalPrice) {
  const std::uint8_t* p = data.data();
  const std::size_t n = data.size();
  // Copies this long are taken whole; a deeper search of the tree finds almost nothing more.
  // A deep search pays on bitmaps, whose rows repeat with small changes.
  constexpr std::uint32_t nice = 512;
  TreeMatcher matcher(p, n, nice, 192);
  std::vector<std::int32_t> head2(65536, -1);
  std::vector<Match> matchBuffer(nice + 8);
  const std::size_t segmentSpan = std::min(n, segmentLength);
  std::vector<ArrivalSet> at(segmentSpan + 1);
  std::vector<std::uint32_t> bar(segmentSpan + 1);
  SegmentMatches found[2];
  std::vector<Token> tokens, reversed;
  // Declared last: it is waited for before the state that the finder uses goes away.
  std::future<void> finding;
  auto findFrom = [&](std::size_t start) {
    finding = std::async(std::launch::async, [&, start] {
      findSegment(matcher, head2.data(), data, start, std::min(n, start + segmentLength),
                  found[start / segmentLength % 2], matchBuffer.data());
    });
  };
  if (n) findFrom(0);

  std::uint32_t carriedOffset = 1;
  bool carriedRaw = false;
  for (std::size_t start = 0; start < n;) {
    const std::size_t end = std::min(n, start + segmentLength);
    const std::size_t span = end - start;
    finding.get();
    if (end < n) findFrom(end);
    const SegmentMatches& cache = found[start / segmentLength % 2];

    // Offers the tokens that start at i from its arrivals; returns where the parse goes on.
    auto expand = [&](std::size_t i, const Match* matches, std::size_t count, std::uint32_t pair,
                      int keep) -> std::size_t {
      ArrivalSet& here = at[i - start];
      const std::uint32_t limit =
          static_cast<std::uint32_t>(std::min<std::size_t>(end - i, maxLength));
      auto offer = [&](std::size_t to, std::uint32_t cost, std::uint32_t offset, Token t,
                       int from) {
        std::uint32_t& b = bar[to - start];
        if (cost >= b) return;
        t.from = static_cast<std::uint8_t>(from);
        at[to - start].offer(cost, offset, t, keep, b);
      };
      std::uint32_t longestRep = 0;
      const std::uint32_t literal = literalPrice[i];
      const std::uint32_t distanceBits = widthAt[i];
      const std::uint32_t nearDistance = p[i] == 0 ? 0 : nearCopy(p, i);
      for (int k = 0; k < here.count; ++k) {
        const Arrival& a = here.slot[k];
        const std::uint32_t c = a.cost;
        offer(i + 1, c + literal, a.lastOffset, {Kind::literal, 1, 0}, k);
        if (p[i] == 0)
          offer(i + 1, c + shortCodeBits, a.lastOffset, {Kind::zeroByte, 1, 0}, k);
        else if (nearDistance)
          offer(i + 1, c + shortCodeBits, a.lastOffset, {Kind::oneByteCopy, 1, nearDistance}, k);
        // Raw runs from the cheapest arrival or continuing one: from the others they would
        // only crowd out the arrivals 256 bytes on that copies need.
        if (limit >= rawRunBytes && (k == 0 || a.token.kind == Kind::raw)) {
          std::uint32_t bits = rawRunBits + (a.token.kind == Kind::raw ? 0 : escapeBits);
          offer(i + rawRunBytes, c + bits, a.lastOffset, {Kind::raw, rawRunBytes, 0}, k);
        }
        if (a.lastOffset <= i) {
          // Dearer arrivals do not take long copies whole (see below): their repeat matches
          // stop at the length that ends the search.
          std::uint32_t len =
              matchLength(p + i, p + i - a.lastOffset, k ? std::min(limit, nice) : limit);
          if (k == 0) longestRep = len;
          forLengths(2, len, 0, c + 4, [&](std::uint32_t l, std::uint32_t cost) {
            offer(i + l, cost, a.lastOffset, {Kind::repeat, l, a.lastOffset}, k);
          });
        }
      }
      // Copies with a new distance leave the same state whatever the arrival: only the
      // cheapest one counts.
      const std::uint32_t c = here.slot[0].cost;
      if (pair && limit >= 2) {
        if (pair < 128)
          offer(i + 2, c + shortMatchBits, pair, {Kind::shortMatch, 2, pair}, 0);
        else
          offer(i + 2, c + longMatchBits(pair, 2, distanceBits), pair, {Kind::longMatch, 2, pair},
                0);
      }
      std::uint32_t prev = 2;
      for (std::size_t m = 0; m < count; ++m) {
        const std::uint32_t dist = matches[m].distance;
        const std::uint32_t top = std::min(matches[m].length, limit);
        if (top <= prev) continue;
        if (dist < 128)
          for (std::uint32_t len = prev + 1; len <= std::min<std::uint32_t>(top, 5); ++len)
            offer(i + len, c + shortMatchBits, dist, {Kind::shortMatch, len, dist}, 0);
        const std::uint32_t base = longDistanceBits(dist, distanceBits);
        const std::uint32_t bonus = lengthBonus(dist);
        forLengths(std::max(prev + 1, bonus + 2), top, bonus, c + base,
                   [&](std::uint32_t len, std::uint32_t cost) {
                     offer(i + len, cost, dist, {Kind::longMatch, len, dist}, 0);
                   });
        prev = top;
      }
      // A very long copy is taken whole: the positions it covers are not parsed.
      const std::uint32_t treeLongest = count ? std::min(matches[count - 1].length, limit) : 0;
      // Only copies from the cheapest arrival may end the search here: a long repeat match of a
      // dearer arrival would throw away the cheaper paths through the positions it covers.
      if (std::max(longestRep, treeLongest) < nice) return i + 1;
      std::uint32_t full = longestRep;
      if (treeLongest >= nice) {
        const std::uint32_t dist = matches[count - 1].distance;
        std::uint32_t len = matchLength(p + i, p + i - dist, limit);
        if (len >= minLongLength(dist))
          offer(i + len, c + longMatchBits(dist, len, distanceBits), dist,
                {Kind::longMatch, len, dist}, 0);
        full = std::max(full, len);
      }
      return i + full;
    };

    auto startSegment = [&] {
      for (std::size_t j = 0; j <= span; ++j) at[j].count = 0;
      std::fill(bar.begin(), bar.begin() + span + 1, std::numeric_limits<std::uint32_t>::max());
      at[0].slot[0] = {0, carriedOffset, Token(carriedRaw ? Kind::raw : Kind::literal, 0, 0)};
      at[0].count = 1;
    };
    // Walks back from the cheapest arrival at the segment's end.
    auto walkBack = [&] {
      reversed.clear();
      std::size_t pos = span;
      int k = 0;
      while (pos > 0) {
        const Arrival& a = at[pos].slot[k];
        reversed.push_back(a.token);
        pos -= a.token.length;
        k = a.token.from;
      }
      std::reverse(reversed.begin(), reversed.end());
    };

    // First parse.
    startSegment();
    for (std::size_t i = start; i < end;) {
      const std::size_t j = i - start;
      i = expand(i, cache.list.data() + cache.first[j], cache.first[j + 1] - cache.first[j],
                 cache.pair[j], firstArrivals);
    }
    walkBack();
    guideFrom(data, reversed, start, literalPrice, widthAt);

    // Final parse.
    startSegment();
    for (std::size_t i = start; i < end;) {
      const std::size_t j = i - start;
      if (at[j].count == 0) {
        ++i;
        continue;
      }
      i = expand(i, cache.list.data() + cache.first[j], cache.first[j + 1] - cache.first[j],
                 cache.pair[j], finalArrivals);
    }
    walkBack();
    const Arrival& last = at[span].slot[0];
    carriedOffset = last.lastOffset;
    carriedRaw = last.token.kind == Kind::raw;
    tokens.insert(tokens.end(), reversed.begin(), reversed.end());
    start = end;
  }
  return tokens;
}

// Stretches of 256 bytes that the lazy parse covers with literals and other small tokens become
// raw runs where that is cheaper (2049 bits for 256 bytes). Dropping a copy from a stretch must
// not change the distance that a later repeat match relies on.
std::vector<Token> withRawRuns(std::span<const std::uint8_t> data, const std::vector<Token>& tokens,
                               const std::uint8_t* cheap, std::uint32_t distanceBits) {
  const std::size_t count = tokens.size();
  auto price = [&](const Token& t, std::size_t pos) -> std::uint32_t {
    switch (t.kind) {
      case Kind::literal: return literalBits(data[pos], cheap);
      case Kind::zeroByte:
      case Kind::oneByteCopy: return shortCodeBits;
      case Kind::shortMatch: return shortMatchBits;
      case Kind::longMatch: return longMatchBits(t.distance, t.length, distanceBits);
      case Kind::repeat: return repeatMatchBits(t.length);
      case Kind::raw: return rawRunBits;
    }
    return 0;
  };
  // The last distance after each token, and whether a repeat match uses it before a new copy
  // sets another.
  std::vector<std::uint32_t> offsetAfter(count);
  std::vector<std::uint8_t> repeatNext(count + 1, 0);
  std::uint32_t offset = 1;
  for (std::size_t t = 0; t < count; ++t) {
    if (tokens[t].kind == Kind::shortMatch || tokens[t].kind == Kind::longMatch)
      offset = tokens[t].distance;
    offsetAfter[t] = offset;
  }
  for (std::size_t t = count; t-- > 0;) {
    const Kind k = tokens[t].kind;
    repeatNext[t] = k == Kind::repeat                                 ? 1
                    : (k == Kind::shortMatch || k == Kind::longMatch) ? 0
                                                                      : repeatNext[t + 1];
  }

  std::vector<Token> out;
  out.reserve(count);
  std::uint32_t decoderOffset = 1;
  // A window of tokens [t, u) covering `covered` bytes from pos, slid along the tokens.
  std::size_t pos = 0, u = 0, endPos = 0, covered = 0;
  std::uint32_t cost = 0;
  for (std::size_t t = 0; t < count;) {
    if (u < t) u = t, endPos = pos, covered = 0, cost = 0;
    while (u < count && covered < rawRunBytes && tokens[u].kind != Kind::raw) {
      cost += price(tokens[u], endPos);
      covered += tokens[u].length;
      endPos += tokens[u].length;
      ++u;
    }
    const bool chained = !out.empty() && out.back().kind == Kind::raw;
    // A raw run keeps the last distance that the decoder has, which may differ from the one
    // the dropped tokens would leave; that only matters when a repeat match comes first.
    if (covered == rawRunBytes && cost > rawRunBits + (chained ? 0 : escapeBits) &&
        (offsetAfter[u - 1] == decoderOffset || !repeatNext[u])) {
      out.push_back({Kind::raw, rawRunBytes, 0});
      t = u;
      pos = endPos;
      covered = 0;
      cost = 0;
      continue;
    }
    const Token& token = tokens[t];
    if (token.kind == Kind::shortMatch || token.kind == Kind::longMatch)
      decoderOffset = token.distance;
    if (u > t) {
      cost -= price(token, pos);
      covered -= token.length;
    }
    pos += token.length;
    out.push_back(token);
    ++t;
  }
  return out;
}

const std::uint8_t allExpensive[256] = {};

// The fast level: one lazy parse. The literal width follows the byte statistics of the input;
// long matches are priced with a distanceBits that suits most inputs, and the widths written
// are chosen on the tokens.
std::vector<std::uint8_t> encodeFast(std::span<const std::uint8_t> data) {
  constexpr std::uint32_t distanceBits = 10;
  std::vector<std::uint32_t> histogram(256);
  for (std::uint8_t b : data) ++histogram[b];
  const std::array<std::uint8_t, 256> cheap = cheapLiterals(histogram);
  const std::vector<Token> tokens = parseFast(data, distanceBits, cheap.data(), 16);
  return writeBlock(data, withRawRuns(data, tokens, cheap.data(), distanceBits), cheap.data());
}

}  // namespace

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> data, EncodeLevel level) {
  if (level == EncodeLevel::fast) return encodeFast(data);
  // A quick first parse shows where literals fit a 128-value window and which distanceBits suit
  // the distances of each stretch; the optimal parse prices its tokens accordingly.
  std::vector<std::uint8_t> literalPrices(data.size()), widths(data.size());
  guideFrom(data, parseFast(data, 8, allExpensive, 4), 0, literalPrices.data(), widths.data());
  std::vector<Token> tokens = parseBest(data, widths.data(), literalPrices.data());
  return writeBlock(data, tokens, nullptr);
}
