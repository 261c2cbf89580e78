#include "pack/encode/jc_fast_parse.h"

#include "pack/encode/jc_match_finders.h"

namespace JcEncoder {

namespace {

using JcFormat::bonusOneBelow;
using JcFormat::bonusZeroBelow;
using JcFormat::maxShortDistance;
using JcFormat::maxShortLength;

// Searched distances and the lengths that shorten and end a chain walk: a trade of a few bytes
// for speed.
constexpr std::size_t window = 1u << 17;
static_assert(window <= HashChains::reach);
constexpr std::uint32_t skipInside = 32;
constexpr std::uint32_t goodLength = 32;
constexpr std::uint32_t niceLength = 128;

struct Choice {
  Token token;
  std::int64_t gain;  // bits saved against literals
};

class FastParse {
 public:
  FastParse(std::span<const std::uint8_t> data, std::uint32_t distanceBits,
            const std::uint8_t* cheap, int depth, std::uint32_t lazyBelow)
      : p_(data.data()),
        n_(data.size()),
        distanceBits_(distanceBits),
        cheap_(cheap),
        depth_(depth),
        lazyBelow_(lazyBelow),
        chains_(data) {}

  std::vector<Token> run();

 private:
  Choice bestAt(std::size_t i);
  Token singleByte(std::size_t i) const;
  // Keeps t when it saves more bits than the choice so far; the first of equal ones stays.
  static void consider(Choice& c, Token t, std::uint32_t bits) {
    std::int64_t g = 9 * static_cast<std::int64_t>(t.length) - bits;
    if (g > c.gain) c = {t, g};
  }
  void considerCopy(Choice& c, std::uint32_t length, std::uint32_t dist) const {
    if (dist <= maxShortDistance)
      consider(c, {Kind::shortMatch, length, dist}, shortMatchBits);
    else
      consider(c, {Kind::longMatch, length, dist}, longMatchBits(dist, length, distanceBits_));
  }
  std::uint32_t walkChain(Choice& c, std::size_t i, std::uint32_t limit, std::uint32_t bestLen);

  const std::uint8_t* p_;
  std::size_t n_;
  std::uint32_t distanceBits_;
  const std::uint8_t* cheap_;
  int depth_;
  std::uint32_t lazyBelow_;  // copies shorter than this are weighed against the next position's
  HashChains chains_;
  std::uint32_t lastOffset_ = JcFormat::startLastOffset;
};

// A byte on its own: a literal, unless a zero-byte code or a one-byte copy is cheaper.
Token FastParse::singleByte(std::size_t i) const {
  std::uint32_t lit = literalBits(p_[i], cheap_);
  if (p_[i] == 0 && lit > shortCodeBits) return {Kind::zeroByte, 1, 0};
  if (std::uint32_t d = nearCopy(p_, i); d && lit > shortCodeBits) return {Kind::oneByteCopy, 1, d};
  return {Kind::literal, 1, 0};
}

// Walks the 4-byte chain at i for copies longer than bestLen; returns the longest length found.
std::uint32_t FastParse::walkChain(Choice& c, std::size_t i, std::uint32_t limit,
                                   std::uint32_t bestLen) {
  std::int32_t cand = chains_.chainStart(i);
  int steps = depth_;
  for (int k = 0; cand >= 0 && k < steps; ++k, cand = chains_.chainNext(cand)) {
    std::uint32_t dist = static_cast<std::uint32_t>(i - cand);
    if (dist > window) break;
    if (p_[cand + bestLen] != p_[i + bestLen]) continue;
    std::uint32_t len = matchLength(p_ + i, p_ + cand, limit);
    if (len <= bestLen) continue;
    bestLen = len;
    if (len >= minLongLength(dist))
      consider(c, {Kind::longMatch, len, dist}, longMatchBits(dist, len, distanceBits_));
    if (dist <= maxShortDistance)
      consider(c, {Kind::shortMatch, std::min(len, maxShortLength), dist}, shortMatchBits);
    // A good match shortens the search, a long one ends it.
    if (len >= niceLength || len == limit) break;
    if (len >= goodLength) steps = std::min(steps, k + 1 + depth_ / 4);
  }
  return bestLen;
}

// The token at i that saves the most bits against literals; a literal (gain 0) when none does.
Choice FastParse::bestAt(std::size_t i) {
  chains_.insertUpTo(i);
  const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(n_ - i, maxLength));
  Choice c{{Kind::literal, 1, 0}, 0};
  if (lastOffset_ <= i) {
    std::uint32_t len = matchLength(p_ + i, p_ + i - lastOffset_, limit);
    if (len >= 2) consider(c, {Kind::repeat, len, lastOffset_}, repeatMatchBits(len));
  }
  // 3-byte copies pay only over distances with a length bonus of at most 1.
  std::uint32_t bestLen = 0;
  if (limit >= 3) {
    const std::int32_t cand = chains_.latest3(i);
    const std::uint32_t dist = static_cast<std::uint32_t>(i - cand);
    if (cand >= 0 && dist < bonusOneBelow && matchLength(p_ + i, p_ + cand, 3) == 3) {
      bestLen = 3;
      considerCopy(c, 3, dist);
    }
  }
  if (limit >= 4) walkChain(c, i, limit, bestLen);
  // 2-byte copies: short matches, or long matches without length bonus.
  if (limit >= 2) {
    std::int32_t cand = chains_.latest2(i);
    if (cand >= 0 && i - cand < bonusZeroBelow)
      considerCopy(c, 2, static_cast<std::uint32_t>(i - cand));
  }
  if (c.token.kind == Kind::literal) c = {singleByte(i), 0};
  return c;
}

std::vector<Token> FastParse::run() {
  std::vector<Token> tokens;
  std::size_t i = 0;
  bool haveNext = false;
  Choice next{};
  while (i < n_) {
    Choice c = haveNext ? next : bestAt(i);
    haveNext = false;
    if (c.token.kind != Kind::literal && c.token.length > 1 && c.token.length < lazyBelow_ &&
        i + 1 < n_) {
      // One step of lazy evaluation: a literal now and a better copy next is often cheaper.
      // A literal leaves the last distance as it is, so the next choice can be kept.
      next = bestAt(i + 1);
      if (next.gain > c.gain + 1 && next.token.kind != Kind::literal) {
        haveNext = true;
        c = {singleByte(i), 0};
      }
    }
    const Token& t = c.token;
    if (t.kind == Kind::longMatch || t.kind == Kind::shortMatch) lastOffset_ = t.distance;
    tokens.push_back(t);
    // The middle of a long copy is left out of the hash chains: its ends find the same copies.
    if (t.length >= skipInside) {
      chains_.insertUpTo(i + 8);
      chains_.skipTo(i + t.length - 8);
    }
    i += t.length;
  }
  return tokens;
}

}  // namespace

std::vector<Token> parseFast(std::span<const std::uint8_t> data, std::uint32_t distanceBits,
                             const std::uint8_t* cheap, int depth, std::uint32_t lazyBelow) {
  return FastParse(data, distanceBits, cheap, depth, lazyBelow).run();
}

}  // namespace JcEncoder
