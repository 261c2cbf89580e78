#include "pack/block_decoder.h"

#include <cassert>

#include "pack/block_decoder_forms.h"
#include "pack/jc_format.h"

// The token code is written once, over the type of its bit reader, as zstd's decoder is over its
// bit stream: token() reads, checks and writes one token with either of two readers, and the
// compiler makes an instance of it for each. The careful reader takes any block to its last bit
// and token() makes every check with it. The fast reader runs only while the block and the
// destination are far from their ends; with it the checks that its loop guarantees are
// constant (Bits::checked false) and fold away, as lz4's decoder specialises on its constant
// arguments, and any token that fails a check is put back for the careful reader, which reads it
// again and says exactly how it ends. 64-bit builds run both (most tokens with the fast one);
// 32-bit builds, the installer, the careful reader alone.

namespace {

using namespace JcFormat;

// Gamma numbers, distances and lengths in 64 bits, also in 32-bit builds: a distance or length
// of 32 bits or more is then simply too far or too long for the destination, never wrapped.
using TokenNumber = std::uint64_t;

// ---- The platform's one choice. Where a 64-bit number fits a register (64-bit builds), the
// decoder runs the fast reader with the careful one for the rest, and a choice between two
// numbers that cannot be foretold is made with masks. On 32-bit builds (the installer) it runs the
// careful reader alone, which keeps one instance of the token code in the program, and chooses by
// a condition: masks of 64 bits take pairs of registers there and a branch costs less.
constexpr bool numbersFitRegisters = sizeof(void*) >= sizeof(TokenNumber);
constexpr BlockDecompressor::Form platformForm =
    numbersFitRegisters ? BlockDecompressor::Form::fast : BlockDecompressor::Form::careful;

// The bit readers' steps run once per token or more: a build for size would otherwise make each a
// call of its own and keep the window in memory, which costs a good part of the decoding time.
#define LW_HOT_INLINE __attribute__((always_inline)) inline

// One of two numbers, a if `mask` is all ones and b if it is 0 (see above).
LW_HOT_INLINE TokenNumber pick(TokenNumber mask, TokenNumber a, TokenNumber b) {
  if constexpr (numbersFitRegisters) {
    return (a & mask) | (b & ~mask);
  } else {
    return mask ? a : b;
  }
}

// Little-endian words by value, on any byte order; the compilers make one load of them.
LW_HOT_INLINE std::uint32_t load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

LW_HOT_INLINE std::uint64_t load64(const std::uint8_t* p) {
  return load32(p) | static_cast<std::uint64_t>(load32(p + 4)) << 32;
}

// ---- The block checksum, one word at a time: `sum` over the first `summed` bytes (a multiple
// of 4).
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

// ---- Gamma numbers. One step takes the top byte of the window, four (data, continuation) pairs,
// up to and including the first continuation bit 0. A number of up to four data bits, most of
// them, is one step.
struct GammaStep {
  std::uint8_t bits;   // bits the step takes, 2 per pair
  std::uint8_t pairs;  // pairs taken, 1 to 4
  std::uint8_t first;  // a number that the step starts: 1 followed by the data bits
  std::uint8_t done;   // 1 when the last pair taken ends the number
};

// The steps of every top byte, filled at the first decode (prepareTables), so that the 1 KiB
// lie in zeroed memory rather than in the program file, and no code runs for them before the
// program's own first step.
struct GammaTable {
  GammaStep step[256];
};

GammaTable gammaTable;

// The step of each top byte b: its pairs from the top, up to the first continuation bit 0.
bool fillGammaTable() {
  for (unsigned b = 0; b < 256; ++b) {
    unsigned pairs = 0, data = 0, top = b;
    bool done;
    do {
      data = data << 1 | (top >> 7 & 1);
      done = !(top & 0x40);
      top <<= 2;
    } while (++pairs < 4 && !done);
    gammaTable.step[b] = {static_cast<std::uint8_t>(2 * pairs), static_cast<std::uint8_t>(pairs),
                          static_cast<std::uint8_t>(1u << pairs | data),
                          static_cast<std::uint8_t>(done)};
  }
  return true;
}

// ---- The bit readers. Both keep a left-aligned 64-bit window, its next bit the highest, and
// the count of its bits that are read from the stream (Window); they differ in how they refill
// it and in what they see of the block's end. What token() uses of them:
//   checked            true: the reader sees the block's end and token() makes every check;
//                      false: its loop stands for the checks of short tokens (see fastTokens)
//   refilled           the bits counted after refill(), at least
//   refill()           before each token, inside gamma numbers and around long distances
//   peek, skip, take   n from 1 to 32 bits, at most the count; startsWith(prefix, n)
//   ranPastEnd(unread) whether the bits taken ran past the block's end even without their last
//                      `unread` bits (never, for the fast reader)
class Window {
 public:
  LW_HOT_INLINE std::uint32_t peek(unsigned n) const {
    assert(n >= 1 && n <= wordBits && n <= count_);
    return static_cast<std::uint32_t>(window_ >> (64 - n));
  }
  // Whether the next n bits are `prefix`, a token's kind. (A sign test for the literal's bit 1,
  // which the compiler does not find in the shift and which the fast loop needs for its speed.)
  LW_HOT_INLINE bool startsWith(unsigned prefix, unsigned n) const {
    if (n == 1 && prefix == 1) return static_cast<std::int64_t>(window_) < 0;
    return window_ >> (64 - n) == prefix;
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

 protected:
  Window(const std::uint8_t* next, std::uint64_t window, std::uint32_t count)
      : next_(next), window_(window), count_(count) {}

  const std::uint8_t* next_;  // the word after the last one counted in the window
  std::uint64_t window_;
  std::uint32_t count_;
};

// The careful reader: any block, to its last bit. The window is fed a word at a time; past the
// last word it is fed zero bits, counted in phantom, so a token needs no bounds check per bit; a
// token that consumed any of them ran past the block (ranPastEnd) and is rejected before it
// writes anything. Only whole words belong to the stream; a partial word at the end is never
// read. The bits of the window below the count are zero.
class CarefulBits : public Window {
 public:
  static constexpr bool checked = true;
  static constexpr unsigned refilled = wordBits + 1;

  CarefulBits(const std::uint8_t* words, std::size_t wordCount)
      : Window(words, 0, 0), end_(words + wordBytes * wordCount) {}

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
  LW_HOT_INLINE bool ranPastEnd(std::uint32_t unread = 0) const {
    return count_ + unread < phantom_;
  }

  // Bits of the block not read yet (phantom bits do not count).
  std::uint64_t bitsLeft() const {
    if (ranPastEnd()) return 0;
    return static_cast<std::uint64_t>(end_ - next_) * 8 + count_ - phantom_;
  }
  // Copies one raw run of 256 bytes as they stand; the caller has made sure that the run and
  // its continuation bit lie inside the block.
  LW_HOT_INLINE void takeRawRun(std::uint8_t* to) {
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
  friend class FastBits;
  const std::uint8_t* const end_;
  std::uint32_t phantom_ = 0;  // zero bits fed in past the last word, counted in count_
};

// The fast reader: the window is refilled without a branch from two words at a time, and only
// while the block holds inputMargin more bytes, enough for any token's fields and refills (up
// to 173 bits of fields, refills of 8 bytes), so no token runs past the end. The bits of the
// window below the count are stream bits or zero.
class FastBits : public Window {
 public:
  static constexpr bool checked = false;
  static constexpr unsigned refilled = wordBits;
  static constexpr std::size_t inputMargin = 64;

  // Whether the careful reader stands far enough from the block's end for the fast one.
  static bool canTakeOver(const CarefulBits& from) {
    return from.end_ - from.next_ > static_cast<std::ptrdiff_t>(inputMargin);
  }
  // At the careful reader's position, which has run past nothing.
  explicit FastBits(const CarefulBits& from)
      : Window(from.next_, from.window_, from.count_), last_(from.end_ - inputMargin) {
    assert(canTakeOver(from) && from.phantom_ == 0);
  }
  // Gives the position back to the careful reader, whose window keeps only its counted bits.
  void handBack(CarefulBits& to) const {
    to.next_ = next_;
    to.count_ = count_;
    to.window_ = count_ ? window_ & ~std::uint64_t{0} << (64 - count_) : 0;
  }
  bool farFromEnd() const { return next_ < last_; }

  // Adds the next word when fewer than 32 bits are counted. Both words are or-ed in shifted by
  // the count: bits that are already there get the same values again.
  LW_HOT_INLINE void refill() {
    assert(count_ <= 63);
    std::uint64_t v = load64(next_);
    v = v << 32 | v >> 32;  // the first word high, as the stream reads them
    window_ |= v >> count_;
    // With fewer than 32 bits counted the first word is taken whole: 32 more bits, one word on.
    // (Both without arithmetic on the count: a token waits on the count of the one before.)
    next_ += ((count_ & wordBits) ^ wordBits) >> 3;
    count_ |= wordBits;
  }
  static constexpr bool ranPastEnd(std::uint32_t = 0) { return false; }

 private:
  const std::uint8_t* last_;  // the block's end less inputMargin
};

// Reads a gamma number from a window of at least 8 counted bits. Results: ok; badGamma when it
// does not fit 32 bits; truncated when the bits that a bit-by-bit reader would have taken ran
// past the end. An ok read may still have run past the end: the token checks ranPastEnd once it
// is whole.
template <class Bits>
LW_HOT_INLINE DecodeStatus gamma(Bits& bits, TokenNumber& value) {
  const GammaStep& first = gammaTable.step[bits.peek(8)];
  bits.skip(first.bits);
  value = first.first;
  if (first.done) return DecodeStatus::ok;
  std::uint32_t dataBits = first.pairs;
  for (;;) {
    bits.refill();
    const GammaStep s = gammaTable.step[bits.peek(8)];
    bits.skip(s.bits);
    // value << pairs | data, in 32 bits: a number that goes on past them is refused below.
    value = ((static_cast<std::uint32_t>(value) - 1) << s.pairs) + s.first;
    dataBits += s.pairs;
    if (dataBits >= wordBits) {
      // A bit-by-bit reader stops at the 32nd data bit, so the pairs after it in this step
      // do not count towards running past the end.
      return bits.ranPastEnd(2 * (dataBits - wordBits) + 1) ? DecodeStatus::truncated
                                                            : DecodeStatus::badGamma;
    }
    if (s.done) return DecodeStatus::ok;
  }
}

// ---- Match copies. copyMatch never writes past the match's last byte: bytes behind the output
// position stay the caller's, which matters for the checksum when a stream ends early.

// The first 16 bytes' mask for a copy of 1 to 16 bytes: loaded from byteMask + 16 - length.
alignas(32) constexpr std::uint8_t byteMask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// 16 bytes as one value (SSE2 on x86, the processor's vectors elsewhere).
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

// Copies a match inside the destination. With `room` of 16 bytes or more at `to` (the fast
// loop's), a match of up to 16 bytes whose source ends before it begins is one 16-byte store:
// the match's bytes, and behind them the bytes that were there, loaded first (no token has
// written them yet). Otherwise it copies in 16- or 8-byte chunks when the distance allows, the
// last chunk ending exactly at the match's end and rewriting a few bytes with the values they
// already hold.
template <std::size_t room>
LW_HOT_INLINE void copyMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
  assert(distance >= 1 && length >= 2);
  const std::uint8_t* from = to - distance;
  if (distance >= length && length <= 16) {
    if (room >= 16) {
      Bytes16 source, there, mask;
      __builtin_memcpy(&source, from, 16);
      __builtin_memcpy(&there, to, 16);
      __builtin_memcpy(&mask, byteMask + 16 - length, 16);
      const Bytes16 merged = (source & mask) | (there & ~mask);
      __builtin_memcpy(to, &merged, 16);
      return;
    }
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
    } else {
      std::uint16_t a, b;
      __builtin_memcpy(&a, from, 2);
      __builtin_memcpy(&b, from + length - 2, 2);
      __builtin_memcpy(to, &a, 2);
      __builtin_memcpy(to + length - 2, &b, 2);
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

// The careful reader's copies where numbers do not fit registers (the 32-bit installer, which
// decodes with the careful reader alone): one copy of the code out of line for both kinds of
// match, which keeps that decoder small; every other instance copies in line.
__attribute__((noinline)) inline void copyMatchOutOfLine(std::uint8_t* to, std::size_t distance,
                                                         std::size_t length) {
  copyMatch<0>(to, distance, length);
}

template <std::size_t room>
LW_HOT_INLINE void copyMatchAt(std::uint8_t* to, std::size_t distance, std::size_t length) {
  if constexpr (room == 0 && !numbersFitRegisters)
    copyMatchOutOfLine(to, distance, length);
  else
    copyMatch<room>(to, distance, length);
}

// ---- The token loop's state and output.

// How far behind the output the checksum taken along stays: its bytes are final there.
inline constexpr std::size_t checksumLag = 64;

struct Decoder {
  Decoder(std::uint8_t* destination, std::size_t limit)
      : begin(destination), end(destination + limit), at(destination) {}

  std::uint8_t* begin;  // the destination
  std::uint8_t* end;    // its end, or unpackedSize bytes from its start when that comes first
  std::uint8_t* at;     // the output position
  // A literal is literalBits bits, its prefix bit 1 included, plus literalBase, modulo 256; the
  // base is the width code's less the prefix bit's value. literalBits 0: no width code yet.
  std::uint32_t literalBits = 0;
  std::uint32_t literalBase = 0;
  std::uint32_t distanceBits = startDistanceBits;
  TokenNumber lastOffset = startLastOffset;
  RunningChecksum checksum;  // taken along by the fast loop's long and repeat matches
  DecodeStatus status = DecodeStatus::ok;
};

// What a token did: it was written and decoding goes on, it was the end code, or it failed
// (Decoder::status says how) and wrote nothing.
enum class Step : std::uint8_t { next, end, fail };

// A failure's path is cold: the compiler lays the failures out apart from the tokens' own steps,
// which keeps the token loops short (the 32-bit decoder is 1.1 x as fast so, and the 64-bit
// one's speed moves far less with the address its code lands at).
__attribute__((cold)) inline Step fail(Decoder& d, DecodeStatus status) {
  d.status = status;
  return Step::fail;
}

// The length bonus of a long match, without branches.
LW_HOT_INLINE TokenNumber lengthBonusOf(TokenNumber distance) {
  return (distance < bonusFourBelow) * 4u + (distance >= bonusZeroBelow) +
         (distance >= bonusOneBelow) + (distance >= bonusTwoBelow);
}

// The token kinds below each read one token whole with `bits`, check it, then write it. Every
// check stands at the token that a bit-by-bit reader would report, in its order; a token that
// fails writes nothing and changes no state. With an unchecked reader (Bits::checked false) the
// checks that its loop guarantees fold away: the first width code, room for short tokens and the
// 127 bytes behind the output that short matches and one-byte copies can reach.

// A long or repeat match, after its prefix.
template <class Bits>
LW_HOT_INLINE Step longMatch(Bits& bits, Decoder& d) {
  constexpr bool checked = Bits::checked;
  bits.skip(longMatchPrefixBits);
  TokenNumber g, length;
  if (const DecodeStatus s = gamma(bits, g); s != DecodeStatus::ok) return fail(d, s);
  // A repeat match and a long match take the same steps; the repeat match's distance bits
  // count 0 and its bonus is 0. (Which of the two it is cannot be foretold: pick() chooses
  // without a branch where it can.)
  const TokenNumber repeat = -static_cast<TokenNumber>(g == repeatMatchGamma);  // a mask
  // After g the window holds at least `refilled` less the prefix and one gamma step: enough
  // for a few distance bits and the length's first step without a refill.
  const bool refillAround = d.distanceBits > Bits::refilled - longMatchPrefixBits - 8 - 8;
  if (refillAround) bits.refill();
  const TokenNumber far = ((g - longMatchGammaBase) << d.distanceBits) + bits.peek(d.distanceBits);
  const TokenNumber distance = pick(repeat, d.lastOffset, far);
  bits.skip(d.distanceBits & ~static_cast<std::uint32_t>(repeat));
  if (refillAround) bits.refill();
  if (const DecodeStatus s = gamma(bits, length); s != DecodeStatus::ok) return fail(d, s);
  length += pick(repeat, 0, lengthBonusOf(distance));
  if (bits.ranPastEnd()) return fail(d, DecodeStatus::truncated);
  if (distance - 1 >= static_cast<std::size_t>(d.at - d.begin))
    return fail(d, DecodeStatus::badDistance);
  if (length > static_cast<std::size_t>(d.end - d.at)) return fail(d, DecodeStatus::overflow);
  copyMatchAt<checked ? 0 : 16>(d.at, static_cast<std::size_t>(distance),
                                static_cast<std::size_t>(length));
  d.at += static_cast<std::size_t>(length);
  d.lastOffset = distance;
  // Two words of the checksum, well behind the output, beside the match's own steps; in the
  // fast loop only (the careful reader's instance leaves the checksum to the pass after the
  // end code, which keeps the 32-bit decoder small).
  if (!checked && d.checksum.summed + checksumLag <= static_cast<std::size_t>(d.at - d.begin)) {
    const std::uint8_t* const summed = d.begin + d.checksum.summed;
    d.checksum.sum =
        checksumStep(checksumStep(d.checksum.sum, load32(summed)), load32(summed + wordBytes));
    d.checksum.summed += 2 * wordBytes;
  }
  return Step::next;
}

// A zero byte, a one-byte copy, raw runs or a width code, after their prefix.
template <class Bits>
LW_HOT_INLINE Step shortCode(Bits& bits, Decoder& d) {
  constexpr bool checked = Bits::checked;
  bits.skip(shortCodePrefixBits);
  const std::uint32_t v = bits.take(shortCodeValueBits);
  static_assert(escapeValue == 0 && zeroByteValue == 1);
  if (v > zeroByteValue) {
    const std::uint32_t distance = v - oneByteCopyValueBias;
    if (bits.ranPastEnd()) return fail(d, DecodeStatus::truncated);
    if (checked && distance > static_cast<std::size_t>(d.at - d.begin))
      return fail(d, DecodeStatus::badDistance);
    if (checked && d.at == d.end) return fail(d, DecodeStatus::overflow);
    *d.at = *(d.at - distance);
    ++d.at;
    return Step::next;
  }
  if (v == zeroByteValue) {
    if (bits.ranPastEnd()) return fail(d, DecodeStatus::truncated);
    if (checked && d.at == d.end) return fail(d, DecodeStatus::overflow);
    *d.at++ = 0;
    return Step::next;
  }
  if (bits.take(1) == rawRunFlag) {
    if (bits.ranPastEnd()) return fail(d, DecodeStatus::truncated);
    if constexpr (!checked) {
      // A run is longer than the fast reader's margin: it goes to the careful reader.
      return Step::fail;
    } else {
      // Whole runs only, each checked for room and for its bits beforehand.
      do {
        if (static_cast<std::size_t>(d.end - d.at) < rawRunBytes)
          return fail(d, DecodeStatus::overflow);
        if (bits.bitsLeft() < rawRunBits) return fail(d, DecodeStatus::truncated);
        bits.takeRawRun(d.at);
        d.at += rawRunBytes;
      } while (bits.take(1));
      return Step::next;
    }
  }
  const bool wide = bits.take(1) == wideLiteralFlag;
  const std::uint32_t width = wide ? wideLiteralWidth : narrowLiteralWidth;
  const std::uint32_t base = wide ? 0 : bits.take(literalBaseBits);
  if (bits.ranPastEnd()) return fail(d, DecodeStatus::truncated);
  d.literalBits = literalPrefixBits + width;
  d.literalBase = base - (literalPrefix << width);
  return Step::next;
}

// A short match, a distance-width change or the end code, whose prefix is next.
template <class Bits>
LW_HOT_INLINE Step shortMatch(Bits& bits, Decoder& d) {
  constexpr bool checked = Bits::checked;
  bits.skip(shortMatchPrefixBits);
  const std::uint32_t distance = bits.take(shortDistanceBits);
  const std::uint32_t k = bits.take(shortLengthBits);
  if (distance != 0) {
    const std::uint32_t length = k + minShortLength;
    if (bits.ranPastEnd()) return fail(d, DecodeStatus::truncated);
    if (checked && distance > static_cast<std::size_t>(d.at - d.begin))
      return fail(d, DecodeStatus::badDistance);
    if (checked && length > static_cast<std::size_t>(d.end - d.at))
      return fail(d, DecodeStatus::overflow);
    copyMatchAt<checked ? 0 : 16>(d.at, distance, length);
    d.at += length;
    d.lastOffset = distance;
    return Step::next;
  }
  if (k == 0) return bits.ranPastEnd() ? fail(d, DecodeStatus::truncated) : Step::end;
  const std::uint32_t value = bits.take(k + distanceWidthFieldBase);
  if (bits.ranPastEnd()) return fail(d, DecodeStatus::truncated);
  if (value < minDistanceBits || value > maxDistanceBits)
    return fail(d, DecodeStatus::badDistanceBits);
  d.distanceBits = value;
  return Step::next;
}

// One token of any kind (literals here).
template <class Bits>
LW_HOT_INLINE Step token(Bits& bits, Decoder& d) {
  constexpr bool checked = Bits::checked;
  bits.refill();
  if (bits.startsWith(literalPrefix, literalPrefixBits)) {
    // A literal's prefix bit 1 cannot be a phantom bit, so the missing width code comes first.
    if (checked && !d.literalBits) return fail(d, DecodeStatus::badLiteral);
    const std::uint32_t v = bits.take(d.literalBits) + d.literalBase;
    if (bits.ranPastEnd()) return fail(d, DecodeStatus::truncated);
    if (checked && d.at == d.end) return fail(d, DecodeStatus::overflow);
    *d.at++ = static_cast<std::uint8_t>(v);
    return Step::next;
  }

  if (bits.startsWith(longMatchPrefix, longMatchPrefixBits)) return longMatch(bits, d);
  if (bits.startsWith(shortCodePrefix, shortCodePrefixBits)) return shortCode(bits, d);
  return shortMatch(bits, d);
}

// The conditions under which the fast reader's loop runs a token, which stand for the checks
// that its instance of token() leaves out: the block's bits for any token (FastBits::farFromEnd),
// room for any short token and for the 16-byte store of a copy, a width code before the
// first literal, and more bytes behind the output than a short match or one-byte copy can reach
// back.
inline constexpr std::ptrdiff_t fastOutputMargin = 32;

LW_HOT_INLINE bool fastCanStart(const Decoder& d) {
  return d.literalBits && d.at - d.begin >= static_cast<std::ptrdiff_t>(maxShortDistance);
}

// Runs the fast reader from the careful one's position; afterwards the careful reader stands at
// the first token that the fast one did not take. Returns true when it met the end code.
LW_HOT_INLINE bool fastTokens(CarefulBits& careful, Decoder& io) {
  if (!fastCanStart(io) || !FastBits::canTakeOver(careful)) return false;
  FastBits bits(careful);
  if (io.end - io.at < fastOutputMargin) return false;
  const std::uint8_t* const outputLast = io.end - fastOutputMargin;
  Decoder d = io;
  Step step = Step::next;
  while (bits.farFromEnd() && d.at <= outputLast) {
    const FastBits start = bits;
    step = token(bits, d);
    if (step != Step::next) [[unlikely]] {
      if (step == Step::fail) bits = start;  // put back unread, for the careful reader
      break;
    }
  }
  bits.handBack(careful);
  io = d;
  return step == Step::end;
}

// Runs the token loop over the stream into d's destination. Every token is read whole and
// checked before it writes, so d.at stands after the bytes of the tokens that completed.
template <BlockDecompressor::Form form>
LW_HOT_INLINE DecodeStatus decodeTokens(CarefulBits& bits, Decoder& d) {
  for (;;) {
    if (form == BlockDecompressor::Form::fast && fastTokens(bits, d)) return DecodeStatus::ok;
    switch (token(bits, d)) {
      case Step::next: break;
      case Step::end: return DecodeStatus::ok;
      case Step::fail: return d.status;
    }
  }
}

template <BlockDecompressor::Form form>
LW_HOT_INLINE DecodeResult decode(const std::uint8_t* source, std::size_t sourceSize,
                                  std::uint8_t* destination, std::size_t destinationSize) {
  BlockDecompressor::prepareTables();
  if (!source || !destination) return {DecodeStatus::missingBuffer, 0};
  if (sourceSize < headerSize || source[0] != tag0 || source[1] != tag1)
    return {DecodeStatus::badTag, 0};
  const std::uint32_t unpackedSize = load32(source + unpackedSizeAt);
  const std::uint32_t checksum = load32(source + checksumAt);
  // Writing past unpackedSize is as malformed as writing past the buffer.
  const std::size_t limit = destinationSize < unpackedSize ? destinationSize : unpackedSize;

  CarefulBits bits(source + headerSize, (sourceSize - headerSize) / wordBytes);
  Decoder d(destination, limit);
  const DecodeStatus status = decodeTokens<form>(bits, d);
  const std::uint32_t written = static_cast<std::uint32_t>(d.at - d.begin);
  if (status != DecodeStatus::ok) return {status, written};
  // The checksum covers unpackedSize bytes, which must all be inside the destination.
  if (checksum != 0 && (unpackedSize > destinationSize ||
                        checksumFrom(d.checksum, destination, unpackedSize) != checksum))
    return {DecodeStatus::checksumMismatch, written};
  return {DecodeStatus::ok, written};
}

}  // namespace

std::uint32_t blockChecksum(const std::uint8_t* data, std::size_t size) {
  return data ? checksumFrom(RunningChecksum{}, data, size) : 0;
}

std::uint32_t blockUnpackedSize(const std::uint8_t* source, std::size_t sourceSize) {
  if (!source || sourceSize < headerSize) return 0;
  return load32(source + unpackedSizeAt);
}

namespace BlockDecompressor {

// The host's compiler guards the local static against its threads; the installer, which builds
// without those guards, calls this before its second thread decodes.
void prepareTables() {
  static const bool filled = fillGammaTable();
  (void)filled;
}

// Not inlined into its callers: the token loop is large, and a program that decodes in one place
// (the installer's pack reader) is smaller with it kept apart.
__attribute__((noinline)) DecodeResult decodeBlockChecked(const std::uint8_t* source,
                                                          std::size_t sourceSize,
                                                          std::uint8_t* destination,
                                                          std::size_t destinationSize) {
  return decode<platformForm>(source, sourceSize, destination, destinationSize);
}

std::uint32_t decodeBlock(const std::uint8_t* source, std::size_t sourceSize,
                          std::uint8_t* destination, std::size_t destinationSize) {
  DecodeResult r = decodeBlockChecked(source, sourceSize, destination, destinationSize);
  return r.status == DecodeStatus::ok ? r.written : 0;
}

DecodeResult decodeBlockAs(Form form, const std::uint8_t* source, std::size_t sourceSize,
                           std::uint8_t* destination, std::size_t destinationSize) {
  constexpr Form otherForm = platformForm == Form::fast ? Form::careful : Form::fast;
  if (form == platformForm)
    return decodeBlockChecked(source, sourceSize, destination, destinationSize);
  return decode<otherForm>(source, sourceSize, destination, destinationSize);
}

}  // namespace BlockDecompressor
