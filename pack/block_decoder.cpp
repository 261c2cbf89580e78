#include "pack/block_decoder.h"

#include <cassert>

#if UINTPTR_MAX > 0xFFFFFFFFu && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pack/jc_format.h"

namespace {

using namespace JcFormat;

// The bit reader's steps run once per token or more: a build for size would otherwise make each a
// call of its own and keep the window in memory, which costs a good part of the decoding time.
#define LW_HOT_INLINE __attribute__((always_inline)) inline

// Gamma numbers, distances and lengths in 64 bits, also in 32-bit builds: a distance or length
// of 32 bits or more is then simply too far or too long for the destination, never wrapped.
using TokenNumber = std::uint64_t;

// 64-bit builds run most tokens through a wide loop; 32-bit ones (the installer) run the careful
// loop alone, whose 64-bit window is two registers there.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define LW_WIDE_LOOP 1
#endif

inline std::uint32_t load32(const std::uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
#else
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
#endif
}

// The block checksum, one word at a time: `sum` over the first `summed` bytes (a multiple of 4).
struct RunningChecksum {
  std::uint32_t sum = 0;
  std::size_t summed = 0;
};

inline std::uint32_t checksumStep(std::uint32_t sum, std::uint32_t w) {
  sum += w;
  return sum ^ (((w << 1) | (w >> 31)) + 1);
}

// Finishes the checksum of data[0, size) from a running checksum of its first bytes: the whole
// words, then the last four bytes when 1 to 3 are left over.
inline std::uint32_t checksumFrom(RunningChecksum c, const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  assert(c.summed % 4 == 0 && c.summed <= size);
  std::size_t i = c.summed;
  std::uint32_t sum = c.sum;
  for (; i + 4 <= size; i += 4) sum = checksumStep(sum, load32(data + i));
  if (i != size) sum = checksumStep(sum, load32(data + size - 4));
  return sum;
}

// One step of a gamma number: the top byte of the bit window holds four (data, continuation)
// pairs; the step takes the pairs up to and including the first continuation bit 0.
struct GammaStep {
  std::uint8_t pairs;  // pairs taken, 1 to 4
  std::uint8_t data;   // their data bits, first one highest
  std::uint8_t done;   // 1 when the last pair taken ends the number
};

// The step of a top byte b.
constexpr GammaStep gammaStepOf(unsigned b) {
  GammaStep s{0, 0, 0};
  for (unsigned i = 0; i < 4; ++i) {
    unsigned d = (b >> (7 - 2 * i)) & 1;
    unsigned c = (b >> (6 - 2 * i)) & 1;
    s.data = static_cast<std::uint8_t>(s.data << 1 | d);
    ++s.pairs;
    if (!c) {
      s.done = 1;
      break;
    }
  }
  return s;
}

// A table of constants (768 bytes), so that no code runs for it before the program's first step.
struct GammaTable {
  GammaStep step[256];
};

constexpr GammaTable makeGammaTable() {
  GammaTable t{};
  for (unsigned b = 0; b < 256; ++b) t.step[b] = gammaStepOf(b);
  return t;
}

constexpr GammaTable gammaTable = makeGammaTable();

// Copies a match inside the destination in 16- or 8-byte chunks when the distance allows, never
// writing past the match's last byte: bytes behind the output position stay the caller's, which
// matters for the checksum when a stream ends early. The last chunk ends exactly at the match's
// end and rewrites a few bytes with the values they already hold.
inline void copyMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
  assert(distance >= 1 && length >= 2);
  const std::uint8_t* from = to - distance;
  if (distance >= length && length <= 16) {
    // Source and target do not overlap: two loads that cover the run from both ends.
    if (length >= 8) {
      std::uint64_t a, b;
      __builtin_memcpy(&a, from, 8);
      __builtin_memcpy(&b, from + length - 8, 8);
      __builtin_memcpy(to, &a, 8);
      __builtin_memcpy(to + length - 8, &b, 8);
    } else if (length >= 4) {
      std::uint32_t a, b;
      __builtin_memcpy(&a, from, 4);
      __builtin_memcpy(&b, from + length - 4, 4);
      __builtin_memcpy(to, &a, 4);
      __builtin_memcpy(to + length - 4, &b, 4);
    } else if (length >= 2) {
      std::uint16_t a, b;
      __builtin_memcpy(&a, from, 2);
      __builtin_memcpy(&b, from + length - 2, 2);
      __builtin_memcpy(to, &a, 2);
      __builtin_memcpy(to + length - 2, &b, 2);
    } else {
      *to = *from;
    }
    return;
  }
  std::uint8_t* const end = to + length;
  if (distance >= 16) {
    while (end - to > 16) {
      __builtin_memcpy(to, from, 16);
      to += 16;
      from += 16;
    }
    __builtin_memcpy(end - 16, end - 16 - distance, 16);
    return;
  }
  if (distance >= 8) {
    while (end - to > 8) {
      __builtin_memcpy(to, from, 8);
      to += 8;
      from += 8;
    }
    __builtin_memcpy(end - 8, end - 8 - distance, 8);
    return;
  }
  if (distance == 1) {
    __builtin_memset(to, *from, length);
    return;
  }
  while (to < end) *to++ = *from++;
}

#ifdef LW_WIDE_LOOP
// The wide loop of 64-bit builds: tokens far from the end of the block and of the destination.
// The window is refilled without a branch from two words at a time, and a token's fields need
// no bounds checks: the loop runs only while a token of any length finds its bits in the block
// and a token of a few bytes finds room in the destination. Anything unusual (raw runs, a
// malformed token, a gamma number too long) puts the token back unread and leaves it to the
// careful loop, which reads it again and says exactly how it ends.
inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}

// Bytes of the block that a token of the wide loop may read from the position at its start:
// up to 173 bits of fields, refills of 8 bytes.
inline constexpr std::size_t wideInputMargin = 64;
// The widest distanceBits that leave 8 bits for a length's first gamma step after a gamma number
// from a full window (at least 32 bits, less 2 for the prefix and 8 for the number).
inline constexpr unsigned wideShortDistanceBits = wordBits - longMatchPrefixBits - 8 - 8;
// How far the wide loop's checksum stays behind the output.
inline constexpr std::size_t wideChecksumLag = 64;
// Room a token of the wide loop may use without a check (long and repeat matches check theirs).
inline constexpr std::size_t wideOutputMargin = 32;

struct WideBits {
  const std::uint8_t* next;  // the word after the last one counted in the window
  std::uint64_t window;      // next bit at bit 63; bits below `count` are stream bits or zero
  unsigned count;            // counted bits, 32 to 63 after a refill
};

#endif

// The bit source of one block. The window is left-aligned: its next bit is its highest. Past the
// last word it is fed zero bits, counted in phantom, so a token needs no bounds check per bit; a
// token that consumed any of them ran past the block (ranPastEnd) and is rejected before it
// writes anything. Only whole words belong to the stream; a partial word at the end is never read.
class BitReader {
 public:
  // The window has 64 bits and is fed a word at a time.
  BitReader(const std::uint8_t* words, std::size_t wordCount)
      : next_(words), end_(words + wordBytes * wordCount) {}

  // Afterwards at least 33 bits are unread: enough for every token but long matches, whose
  // distance bits get a refill of their own, and raw runs, which take a word at a time.
  LW_HOT_INLINE void refill() {
    if (count_ <= wordBits) {
      std::uint64_t w = 0;
      if (next_ != end_) {
        w = load32(next_);
        next_ += wordBytes;
      } else {
        phantom_ += wordBits;
      }
      window_ |= w << (wordBits - count_);
      count_ += wordBits;
    }
  }
  LW_HOT_INLINE std::uint32_t peek(unsigned n) const {
    assert(n >= 1 && n <= wordBits && n <= count_);
    return static_cast<std::uint32_t>(window_ >> (64 - n));
  }
  LW_HOT_INLINE void skip(unsigned n) {
    assert(n <= count_);
    window_ <<= n;
    count_ -= n;
  }
  LW_HOT_INLINE std::uint32_t take(unsigned n) {
    const std::uint32_t v = peek(n);
    skip(n);
    return v;
  }

#ifdef LW_WIDE_LOOP
  // The last position at which the wide loop may start a token, or null when too little of the
  // block is left for it.
  const std::uint8_t* wideEnd() const {
    return end_ - next_ > static_cast<std::ptrdiff_t>(wideInputMargin) ? end_ - wideInputMargin
                                                                       : nullptr;
  }
  WideBits wideStart() const {
    return {next_, window_, count_};
  }
  // Takes over the wide loop's position; the window keeps only its counted bits.
  void wideStop(const WideBits& b) {
    next_ = b.next;
    count_ = b.count;
    window_ = b.count ? b.window & ~std::uint64_t{0} << (64 - b.count) : 0;
  }
#endif
  // Bits of the block not read yet (phantom bits do not count).
  std::uint64_t bitsLeft() const {
    if (ranPastEnd()) return 0;
    return static_cast<std::uint64_t>(end_ - next_) * 8 + count_ - phantom_;
  }
  bool ranPastEnd() const {
    return count_ < phantom_;
  }

  // Reads a gamma number. Results: ok; badGamma when it does not fit 32 bits; truncated when
  // the bits that a bit-by-bit reader would have taken ran past the end. An ok read may still
  // have run past the end: the token's reader checks ranPastEnd once it is whole.
  LW_HOT_INLINE DecodeStatus gamma(TokenNumber& value) {
    value = 1;
    std::uint32_t dataBits = 0;
    for (;;) {
      if (count_ < 8) refill();
      const GammaStep s = gammaTable.step[peek(8)];
      value = value << s.pairs | s.data;
      dataBits += s.pairs;
      skip(2u * s.pairs);
      if (dataBits >= wordBits) {
        // A bit-by-bit reader stops at the 32nd data bit, so the pairs after it in this step
        // do not count towards running past the end.
        const std::uint32_t after = 2 * (dataBits - wordBits) + 1;
        return count_ + after < phantom_ ? DecodeStatus::truncated : DecodeStatus::badGamma;
      }
      if (s.done) return DecodeStatus::ok;
    }
  }

  // Copies one raw run of 256 bytes as they stand; the caller has made sure that the run and
  // its continuation bit lie inside the block.
  void takeRawRun(std::uint8_t* to) {
    assert(bitsLeft() >= rawRunBits);
    for (std::size_t i = 0; i < rawRunBytes; i += wordBytes) {
      refill();
      const std::uint32_t w = take(wordBits);
      to[i] = static_cast<std::uint8_t>(w >> 24);
      to[i + 1] = static_cast<std::uint8_t>(w >> 16);
      to[i + 2] = static_cast<std::uint8_t>(w >> 8);
      to[i + 3] = static_cast<std::uint8_t>(w);
    }
    refill();
  }

 private:
  const std::uint8_t* next_;
  const std::uint8_t* const end_;
  std::uint64_t window_ = 0;
  std::uint32_t count_ = 0;    // unread bits in the window, phantom ones included
  std::uint32_t phantom_ = 0;  // zero bits fed in past the last word
};

// What the token loop keeps between tokens; literalWidth 0 means no width code yet.
struct DecoderState {
  std::uint32_t literalWidth = 0;
  std::uint32_t literalBase = 0;
  std::uint32_t distanceBits = startDistanceBits;
  TokenNumber lastOffset = startLastOffset;
  RunningChecksum checksum;  // taken along by the wide loop, over bytes it has written
};

// A token read whole: a literal or zero byte (its byte), a match (short, long or repeat: it
// sets lastOffset), a one-byte copy (it does not), the start of raw runs, a width code, a
// distance-width change or the end code.
enum class TokenKind : std::uint8_t {
  byte,
  match,
  oneByteCopy,
  rawRuns,
  widthCode,
  distanceWidth,
  end,
  malformed
};

struct Token {
  DecodeStatus status;   // malformed: how
  std::uint32_t value;   // byte: the byte; widthCode: the width; distanceWidth: the new width
  std::uint32_t base;    // widthCode: the literal base
  TokenNumber distance;  // match, oneByteCopy
  TokenNumber length;    // match
};

inline TokenKind malformed(Token& t, DecodeStatus status) {
  t.status = status;
  return TokenKind::malformed;
}

// Reads the next token whole and checks the reading once. The result is the token's kind, or
// malformed with t.status saying how (truncated, badLiteral, badGamma, badDistanceBits). The
// destination is not looked at here; the token loop checks distance and room before it writes.
inline TokenKind readToken(BitReader& bits, const DecoderState& state, Token& t) {
  TokenKind kind;
  bits.refill();
  if (bits.peek(literalPrefixBits) == literalPrefix) {
    // A literal's prefix bit 1 cannot be a phantom bit, so the missing width code comes first.
    if (!state.literalWidth) return malformed(t, DecodeStatus::badLiteral);
    bits.skip(literalPrefixBits);
    kind = TokenKind::byte;
    t.value = static_cast<std::uint8_t>(bits.take(state.literalWidth) + state.literalBase);
  } else if (bits.peek(longMatchPrefixBits) == longMatchPrefix) {
    bits.skip(longMatchPrefixBits);
    kind = TokenKind::match;
    TokenNumber g;
    if ((t.status = bits.gamma(g)) != DecodeStatus::ok) return TokenKind::malformed;
    // A gamma read of its own for each kind's length, which the optimiser lays out best.
    if (g == repeatMatchGamma) {
      t.distance = state.lastOffset;
      if ((t.status = bits.gamma(t.length)) != DecodeStatus::ok) return TokenKind::malformed;
    } else {
      bits.refill();
      const std::uint32_t low = bits.take(state.distanceBits);
      t.distance = ((g - longMatchGammaBase) << state.distanceBits) + low;
      if ((t.status = bits.gamma(t.length)) != DecodeStatus::ok) return TokenKind::malformed;
      t.length += lengthBonus(t.distance);
    }
  } else if (bits.peek(shortCodePrefixBits) == shortCodePrefix) {
    bits.skip(shortCodePrefixBits);
    const std::uint32_t v = bits.take(shortCodeValueBits);
    if (v == zeroByteValue) {
      kind = TokenKind::byte;
      t.value = 0;
    } else if (v != escapeValue) {
      kind = TokenKind::oneByteCopy;
      t.distance = v - oneByteCopyValueBias;
    } else if (bits.take(1) == rawRunFlag) {
      kind = TokenKind::rawRuns;
    } else {
      kind = TokenKind::widthCode;
      const bool wide = bits.take(1) == wideLiteralFlag;
      t.value = wide ? wideLiteralWidth : narrowLiteralWidth;
      t.base = wide ? 0 : bits.take(literalBaseBits);
    }
  } else {
    bits.skip(shortMatchPrefixBits);
    const std::uint32_t d = bits.take(shortDistanceBits);
    const std::uint32_t k = bits.take(shortLengthBits);
    if (d != 0) {
      kind = TokenKind::match;
      t.distance = d;
      t.length = k + minShortLength;
    } else if (k == 0) {
      kind = TokenKind::end;
    } else {
      kind = TokenKind::distanceWidth;
      t.value = bits.take(k + distanceWidthFieldBase);
      if (!bits.ranPastEnd() && (t.value < minDistanceBits || t.value > maxDistanceBits))
        return malformed(t, DecodeStatus::badDistanceBits);
    }
  }
  if (bits.ranPastEnd()) return malformed(t, DecodeStatus::truncated);
  return kind;
}

}  // namespace

std::uint32_t blockChecksum(const std::uint8_t* data, std::size_t size) {
  return data ? checksumFrom(RunningChecksum{}, data, size) : 0;
}

std::uint32_t blockUnpackedSize(const std::uint8_t* source, std::size_t sourceSize) {
  if (!source || sourceSize < headerSize) return 0;
  return load32(source + unpackedSizeAt);
}

namespace {

// One token of the careful loop: read whole, checked, then written. Returns true when decoding
// goes on; otherwise *status says how it ended.
LW_HOT_INLINE bool carefulToken(BitReader& bits, DecoderState& state, std::uint8_t* destination,
                                std::size_t limit, std::size_t& out, DecodeStatus* status) {
  Token t{};
  switch (readToken(bits, state, t)) {
    case TokenKind::byte:
      if (out >= limit) return *status = DecodeStatus::overflow, false;
      destination[out++] = static_cast<std::uint8_t>(t.value);
      return true;
    case TokenKind::match:
      assert(t.length >= minShortLength);
      if (t.distance == 0 || t.distance > out) return *status = DecodeStatus::badDistance, false;
      if (t.length > limit - out) return *status = DecodeStatus::overflow, false;
      copyMatch(destination + out, static_cast<std::size_t>(t.distance),
                static_cast<std::size_t>(t.length));
      out += static_cast<std::size_t>(t.length);
      state.lastOffset = t.distance;
      return true;
    case TokenKind::oneByteCopy:
      if (t.distance > out) return *status = DecodeStatus::badDistance, false;
      if (out >= limit) return *status = DecodeStatus::overflow, false;
      destination[out] = destination[out - t.distance];
      ++out;
      return true;
    case TokenKind::rawRuns:
      // Whole runs only, each checked for room and for its bits beforehand.
      do {
        if (limit - out < rawRunBytes) return *status = DecodeStatus::overflow, false;
        if (bits.bitsLeft() < rawRunBits) return *status = DecodeStatus::truncated, false;
        bits.takeRawRun(destination + out);
        out += rawRunBytes;
      } while (bits.take(1));
      return true;
    case TokenKind::widthCode:
      state.literalWidth = t.value;
      state.literalBase = t.base;
      return true;
    case TokenKind::distanceWidth: state.distanceBits = t.value; return true;
    case TokenKind::end: *status = DecodeStatus::ok; return false;
    case TokenKind::malformed: *status = t.status; return false;
  }
  return true;
}

#ifdef LW_WIDE_LOOP
// Adds the next word when fewer than 32 bits are counted. Both words are or-ed in shifted by
// the count: bits that are already there get the same values again.
LW_HOT_INLINE void wideRefill(WideBits& b) {
  assert(b.count <= 63);
  std::uint64_t v = load64(b.next);
  v = v << 32 | v >> 32;  // the first word high, as the stream reads them
  b.window |= v >> b.count;
  // With fewer than 32 bits counted the first word is taken whole: 32 more bits, one word on.
  // (Both without arithmetic on the count: a token waits on the count of the one before.)
  b.next += ((b.count & wordBits) ^ wordBits) >> 3;
  b.count |= wordBits;
}

LW_HOT_INLINE void wideSkip(WideBits& b, unsigned n) {
  b.window <<= n;
  b.count -= n;
}

#ifdef __SSE2__
// The first 16 bytes' mask for a copy of 1 to 16 bytes: loaded from byteMask + 16 - length.
alignas(32) constexpr std::uint8_t byteMask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

// A match copy of the wide loop, which has 16 bytes of the destination from `to` on. A match of
// up to 16 bytes whose source ends before it begins is one 16-byte store: the match's bytes, and
// behind them the bytes that were there, loaded first (no token has written them yet).
LW_HOT_INLINE void wideCopy(std::uint8_t* to, std::size_t distance, std::size_t length) {
#ifdef __SSE2__
  if (length <= 16 && distance >= length) {
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to - distance));
    const __m128i there = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(byteMask + 16 - length));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(_mm_and_si128(mask, source), _mm_andnot_si128(mask, there)));
    return;
  }
#endif
  copyMatch(to, distance, length);
}

// The gamma table's steps as the wide loop takes them: the bits a step reads, and the whole
// number when the step ends it (a number of up to four data bits, most of them).
struct WideGammaStep {
  std::uint8_t bits;   // 2 per pair taken
  std::uint8_t value;  // 1 followed by the data bits
  std::uint8_t done;   // 1 when the step ends the number
  std::uint8_t pairs;
};

struct WideGammaTable {
  WideGammaStep step[256];
};

constexpr WideGammaTable makeWideGammaTable() {
  WideGammaTable t{};
  for (unsigned b = 0; b < 256; ++b) {
    const GammaStep s = gammaStepOf(b);
    t.step[b] = {static_cast<std::uint8_t>(2 * s.pairs),
                 static_cast<std::uint8_t>(1u << s.pairs | s.data), s.done, s.pairs};
  }
  return t;
}

constexpr WideGammaTable wideGammaTable = makeWideGammaTable();

// A gamma number of the wide loop, from a window of at least 8 counted bits; false when it does
// not fit 32 bits.
LW_HOT_INLINE bool wideGamma(WideBits& b, std::uint64_t& value) {
  const WideGammaStep first = wideGammaTable.step[b.window >> 56];
  wideSkip(b, first.bits);
  value = first.value;
  if (first.done) return true;
  unsigned dataBits = first.pairs;
  for (;;) {
    wideRefill(b);
    const GammaStep s = gammaTable.step[b.window >> 56];
    value = value << s.pairs | s.data;
    dataBits += s.pairs;
    wideSkip(b, 2u * s.pairs);
    if (dataBits >= wordBits) return false;
    if (s.done) return true;
  }
}

// Runs the wide loop from the careful reader's position; afterwards the careful reader stands
// at the first token the wide loop did not take. Returns true when it met the end code.
bool wideTokens(BitReader& bits, DecoderState& state, std::uint8_t* destination, std::size_t limit,
                std::size_t& out) {
  // It starts after the first width code and once the output holds more bytes than a short
  // match or one-byte copy can reach back: literals and short distances need no checks then.
  const std::uint8_t* const inputEnd = bits.wideEnd();
  if (!inputEnd || limit < wideOutputMargin || !state.literalWidth || out < maxShortDistance)
    return false;
  WideBits b = bits.wideStart();
  std::uint8_t* const outputLimit = destination + limit;
  std::uint8_t* const outputEnd = outputLimit - wideOutputMargin;
  std::uint32_t literalWidth = state.literalWidth;
  std::uint32_t literalBase = state.literalBase;
  unsigned literalBits = literalPrefixBits + literalWidth;
  unsigned literalShift = 64 - literalWidth;  // of the window shifted past the prefix bit
  std::uint32_t distanceBits = state.distanceBits;
  std::uint64_t lastOffset = state.lastOffset;
  std::uint8_t* op = destination + out;
  bool ended = false;
  std::uint32_t sum = state.checksum.sum;
  const std::uint8_t* summed = destination + state.checksum.summed;
  if (b.count < wordBits) wideRefill(b);
  for (;;) {
    if (b.next > inputEnd) break;
    if (op > outputEnd) break;
    const WideBits start = b;
    const std::uint64_t w = b.window;
    if (static_cast<std::int64_t>(w) < 0) {
      // literal
      *op++ = static_cast<std::uint8_t>((w << 1 >> literalShift) + literalBase);
      wideSkip(b, literalBits);
    } else if (w >> 62) {
      // long or repeat match
      wideSkip(b, longMatchPrefixBits);
      std::uint64_t g, length, distance;
      if (!wideGamma(b, g)) goto putBack;
      // At least 22 bits are left: with distanceBits up to 14 the low bits and the length's
      // first step need no refill.
      const bool wideDistance = distanceBits > wideShortDistanceBits;
      if (wideDistance) wideRefill(b);
      // A repeat match and a long match take the same steps; the repeat match's distance bits
      // count 0 and its bonus is 0.
      // (Masks rather than conditions: which of the two it is cannot be foretold.)
      const std::uint64_t repeat = -static_cast<std::uint64_t>(g == repeatMatchGamma);
      const std::uint64_t low = b.window >> (64 - distanceBits);
      distance =
          (lastOffset & repeat) | ((((g - longMatchGammaBase) << distanceBits) + low) & ~repeat);
      wideSkip(b, distanceBits & ~static_cast<unsigned>(repeat));
      if (wideDistance) wideRefill(b);
      if (!wideGamma(b, length)) goto putBack;
      const std::uint64_t bonus = (distance < bonusFourBelow) * 4u + (distance >= bonusZeroBelow) +
                                  (distance >= bonusOneBelow) + (distance >= bonusTwoBelow);
      length += bonus & ~repeat;
      if (distance - 1 >= static_cast<std::size_t>(op - destination) ||
          length > static_cast<std::size_t>(outputLimit - op))
        goto putBack;
      wideCopy(op, static_cast<std::size_t>(distance), static_cast<std::size_t>(length));
      op += static_cast<std::size_t>(length);
      lastOffset = distance;
      {
        // Two words of the checksum, well behind the output (its bytes are final and their
        // stores done), without a branch: they run beside the match's own steps.
        const std::uint32_t mixed =
            checksumStep(checksumStep(sum, load32(summed)), load32(summed + wordBytes));
        const bool ready = summed + wideChecksumLag <= op;
        sum = ready ? mixed : sum;
        summed += ready ? 2 * wordBytes : 0;
      }
    } else if (w >> 61) {
      // short code
      const unsigned v = static_cast<unsigned>(w >> 57) & 15;
      if (v > zeroByteValue) {
        *op = *(op - (v - oneByteCopyValueBias));
        ++op;
        wideSkip(b, shortCodeBits);
      } else if (v == zeroByteValue) {
        *op++ = 0;
        wideSkip(b, shortCodeBits);
      } else if ((w >> 56 & 1) == rawRunFlag) {
        goto putBack;
      } else {
        const bool wide = (w >> 55 & 1) == wideLiteralFlag;
        literalWidth = wide ? wideLiteralWidth : narrowLiteralWidth;
        literalBase = wide ? 0 : static_cast<std::uint32_t>(w >> 47) & 0xFF;
        literalBits = literalPrefixBits + literalWidth;
        literalShift = 64 - literalWidth;
        wideSkip(b, escapeBits + 1 + (wide ? 0 : literalBaseBits));
      }
    } else {
      // short match, distance-width change or end code
      const unsigned d = static_cast<unsigned>(w >> 54) & maxShortDistance;
      const unsigned k = static_cast<unsigned>(w >> 52) & 3;
      if (d != 0) {
        wideCopy(op, d, k + minShortLength);
        op += k + minShortLength;
        lastOffset = d;
        wideSkip(b, shortMatchBits);
      } else if (k == 0) {
        wideSkip(b, endCodeBits);
        ended = true;
        break;
      } else {
        const unsigned n = k + distanceWidthFieldBase;
        const unsigned value = static_cast<unsigned>(w << shortMatchBits >> (64 - n));
        if (value < minDistanceBits || value > maxDistanceBits) goto putBack;
        distanceBits = value;
        wideSkip(b, shortMatchBits + n);
      }
    }
    wideRefill(b);
    continue;
  putBack:
    b = start;
    break;
  }
  bits.wideStop(b);
  state.literalWidth = literalWidth;
  state.literalBase = literalBase;
  state.distanceBits = distanceBits;
  state.lastOffset = lastOffset;
  state.checksum = {sum, static_cast<std::size_t>(summed - destination)};
  out = static_cast<std::size_t>(op - destination);
  return ended;
}
#endif

// Runs the token loop over the stream into destination[0, limit). Every token is read whole and
// checked before it writes, so *written counts the bytes of the tokens that completed.
DecodeStatus decodeTokens(BitReader& bits, std::uint8_t* destination, std::size_t limit,
                          std::size_t* written, RunningChecksum* checksum) {
  assert(destination && written);
  DecoderState state;
  std::size_t out = 0;
  DecodeStatus status = DecodeStatus::ok;
  for (;;) {
#ifdef LW_WIDE_LOOP
    if (wideTokens(bits, state, destination, limit, out)) break;
#endif
    if (!carefulToken(bits, state, destination, limit, out, &status)) break;
  }
  *written = out;
  *checksum = state.checksum;
  return status;
}

}  // namespace

namespace BlockDecompressor {

// Not inlined into its callers: the token loop is large, and a program that decodes in one place
// (the installer's pack reader) is smaller with it kept apart.
__attribute__((noinline)) DecodeResult decodeBlockChecked(const std::uint8_t* source,
                                                          std::size_t sourceSize,
                                                          std::uint8_t* destination,
                                                          std::size_t destinationSize) {
  if (!source || !destination) return {DecodeStatus::missingBuffer, 0};
  if (sourceSize < headerSize || source[0] != tag0 || source[1] != tag1)
    return {DecodeStatus::badTag, 0};
  const std::uint32_t unpackedSize = load32(source + unpackedSizeAt);
  const std::uint32_t checksum = load32(source + checksumAt);
  // Writing past unpackedSize is as malformed as writing past the buffer.
  const std::size_t limit = destinationSize < unpackedSize ? destinationSize : unpackedSize;

  BitReader bits(source + headerSize, (sourceSize - headerSize) / wordBytes);
  std::size_t out = 0;
  RunningChecksum running;
  const DecodeStatus status = decodeTokens(bits, destination, limit, &out, &running);
  const std::uint32_t written = static_cast<std::uint32_t>(out);
  if (status != DecodeStatus::ok) return {status, written};
  // The checksum covers unpackedSize bytes, which must all be inside the destination.
  if (checksum != 0 && (unpackedSize > destinationSize ||
                        checksumFrom(running, destination, unpackedSize) != checksum))
    return {DecodeStatus::checksumMismatch, written};
  return {DecodeStatus::ok, written};
}

std::uint32_t decodeBlock(const std::uint8_t* source, std::size_t sourceSize,
                          std::uint8_t* destination, std::size_t destinationSize) {
  DecodeResult r = decodeBlockChecked(source, sourceSize, destination, destinationSize);
  return r.status == DecodeStatus::ok ? r.written : 0;
}

}  // namespace BlockDecompressor
