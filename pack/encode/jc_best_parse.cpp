#include "pack/encode/jc_best_parse.h"

#include <algorithm>
#include <future>
#include <limits>

#include "pack/encode/jc_match_finders.h"
#include "pack/encode/jc_widths.h"

namespace JcEncoder {

namespace {

using JcFormat::maxShortDistance;
using JcFormat::maxShortLength;
using JcFormat::minShortLength;
using JcFormat::rawRunBytes;

// The parse keeps, at every position, the few cheapest ways to arrive there that leave different
// last distances behind, since a repeat match later may make a dearer arrival the better one.
// It runs over segments of the input so that its memory does not grow with the input; copies
// do not cross a segment's end.
// The first parse of a segment (see parseBest) keeps one arrival, the final parse eight.
constexpr int firstArrivals = 1, finalArrivals = 8, mostArrivals = 8;
constexpr std::size_t segmentLength = 1u << 18;

// An arrival that costs spread or more above the cheapest one at its position is not kept: the
// last distance it leaves behind would have to save that much later, in repeat matches instead
// of new long matches, which it almost never does (24 bits: the same total size within a few
// bytes, a fifth less time).
constexpr std::uint32_t spread = 24;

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
    bar = std::min(bar, slot[0].cost + spread);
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

// Copies this long are taken whole; a deeper search of the tree finds almost nothing more.
// A deep search pays on bitmaps, whose rows repeat with small changes.
constexpr std::uint32_t nice = 512;
constexpr std::uint32_t treeCycles = 192;
// The first parse only sets prices: it takes copies whole from 32 bytes, which costs the final
// parse next to nothing and saves most of the first parse's time on long copies.
constexpr std::uint32_t firstWholeFrom = 32;

class BestParse {
 public:
  BestParse(std::span<const std::uint8_t> data, std::uint8_t* widthAt, std::uint8_t* literalPrice)
      : data_(data),
        p_(data.data()),
        n_(data.size()),
        widthAt_(widthAt),
        literalPrice_(literalPrice),
        matcher_(p_, n_, nice, treeCycles),
        head2_(65536, -1),
        matchBuffer_(nice + 8),
        at_(std::min(n_, segmentLength) + 1),
        bar_(std::min(n_, segmentLength) + 1) {}

  std::vector<Token> run();

 private:
  // Starts the match finder on the segment from start, on a thread of its own.
  void findFrom(std::size_t start) {
    finding_ = std::async(std::launch::async, [this, start] {
      findSegment(matcher_, head2_.data(), data_, start, std::min(n_, start + segmentLength),
                  found_[start / segmentLength % 2], matchBuffer_.data());
    });
  }
  void startSegment();
  void parseSegment(const SegmentMatches& cache, int keep);
  std::size_t expand(std::size_t i, const Match* matches, std::size_t count, std::uint32_t pair,
                     int keep);
  void offerRepeatsAndSingles(std::size_t i, std::uint32_t limit, int keep,
                              std::uint32_t& longestRep);
  void offer(std::size_t to, std::uint32_t cost, std::uint32_t offset, Token t, int from,
             int keep) {
    std::uint32_t& b = bar_[to - start_];
    if (cost >= b) return;
    t.from = static_cast<std::uint8_t>(from);
    at_[to - start_].offer(cost, offset, t, keep, b);
  }
  void walkBack();

  std::span<const std::uint8_t> data_;
  const std::uint8_t* p_;
  std::size_t n_;
  std::uint8_t* widthAt_;
  std::uint8_t* literalPrice_;
  TreeMatcher matcher_;
  std::vector<std::int32_t> head2_;
  std::vector<Match> matchBuffer_;
  std::vector<ArrivalSet> at_;
  std::vector<std::uint32_t> bar_;
  SegmentMatches found_[2];
  std::vector<Token> reversed_;
  std::size_t start_ = 0, end_ = 0;  // the segment being parsed
  std::uint32_t carriedOffset_ = JcFormat::startLastOffset;
  bool carriedRaw_ = false;
  // Declared last: it is waited for before the state that the finder uses goes away.
  std::future<void> finding_;
};

// Single-byte tokens, raw runs and repeat matches, from every arrival at i; longestRep is the
// longest repeat match of the cheapest arrival. The single bytes are literals and zero bytes:
// one-byte copies save at most 2 bits on a literal, and blocks without them decode about 8 %
// faster for about 1 % more bits.
void BestParse::offerRepeatsAndSingles(std::size_t i, std::uint32_t limit, int keep,
                                       std::uint32_t& longestRep) {
  const ArrivalSet& here = at_[i - start_];
  const std::uint32_t literal = literalPrice_[i];
  for (int k = 0; k < here.count; ++k) {
    const Arrival& a = here.slot[k];
    const std::uint32_t c = a.cost;
    if (c >= here.slot[0].cost + spread) break;
    offer(i + 1, c + literal, a.lastOffset, {Kind::literal, 1, 0}, k, keep);
    if (p_[i] == 0) offer(i + 1, c + shortCodeBits, a.lastOffset, {Kind::zeroByte, 1, 0}, k, keep);
    // Raw runs from the cheapest arrival or continuing one: from the others they would
    // only crowd out the arrivals 256 bytes on that copies need.
    if (limit >= rawRunBytes && (k == 0 || a.token.kind == Kind::raw)) {
      std::uint32_t bits = rawRunBits + (a.token.kind == Kind::raw ? 0 : escapeBits);
      offer(i + rawRunBytes, c + bits, a.lastOffset, {Kind::raw, rawRunBytes, 0}, k, keep);
    }
    if (a.lastOffset <= i) {
      // Dearer arrivals do not take long copies whole (see expand): their repeat matches
      // stop at the length that ends the search.
      std::uint32_t len =
          matchLength(p_ + i, p_ + i - a.lastOffset, k ? std::min(limit, nice) : limit);
      if (k == 0) longestRep = len;
      forLengths(minShortLength, len, 0, c + repeatMatchHeadBits,
                 [&](std::uint32_t l, std::uint32_t cost) {
                   offer(i + l, cost, a.lastOffset, {Kind::repeat, l, a.lastOffset}, k, keep);
                 });
    }
  }
}

// Offers the tokens that start at i from its arrivals; returns where the parse goes on.
std::size_t BestParse::expand(std::size_t i, const Match* matches, std::size_t count,
                              std::uint32_t pair, int keep) {
  const std::uint32_t limit =
      static_cast<std::uint32_t>(std::min<std::size_t>(end_ - i, maxLength));
  const std::uint32_t distanceBits = widthAt_[i];
  std::uint32_t longestRep = 0;
  offerRepeatsAndSingles(i, limit, keep, longestRep);
  // Copies with a new distance leave the same state whatever the arrival: only the
  // cheapest one counts.
  const std::uint32_t c = at_[i - start_].slot[0].cost;
  if (pair && limit >= 2) {
    if (pair <= maxShortDistance)
      offer(i + 2, c + shortMatchBits, pair, {Kind::shortMatch, 2, pair}, 0, keep);
    else
      offer(i + 2, c + longMatchBits(pair, 2, distanceBits), pair, {Kind::longMatch, 2, pair}, 0,
            keep);
  }
  std::uint32_t prev = 2;
  for (std::size_t m = 0; m < count; ++m) {
    const std::uint32_t dist = matches[m].distance;
    const std::uint32_t top = std::min(matches[m].length, limit);
    if (top <= prev) continue;
    if (dist <= maxShortDistance)
      for (std::uint32_t len = prev + 1; len <= std::min(top, maxShortLength); ++len)
        offer(i + len, c + shortMatchBits, dist, {Kind::shortMatch, len, dist}, 0, keep);
    const std::uint32_t base = longDistanceBits(dist, distanceBits);
    const std::uint32_t bonus = lengthBonus(dist);
    forLengths(std::max(prev + 1, minLongLength(dist)), top, bonus, c + base,
               [&](std::uint32_t len, std::uint32_t cost) {
                 offer(i + len, cost, dist, {Kind::longMatch, len, dist}, 0, keep);
               });
    prev = top;
  }
  // A very long copy is taken whole: the positions it covers are not parsed.
  const std::uint32_t treeLongest = count ? std::min(matches[count - 1].length, limit) : 0;
  // Only copies from the cheapest arrival may end the search here: a long repeat match of a
  // dearer arrival would throw away the cheaper paths through the positions it covers.
  const std::uint32_t wholeFrom = keep == firstArrivals ? firstWholeFrom : nice;
  if (std::max(longestRep, treeLongest) < wholeFrom) return i + 1;
  std::uint32_t full = longestRep;
  if (treeLongest >= wholeFrom) {
    const std::uint32_t dist = matches[count - 1].distance;
    std::uint32_t len = matchLength(p_ + i, p_ + i - dist, limit);
    if (len >= minLongLength(dist))
      offer(i + len, c + longMatchBits(dist, len, distanceBits), dist, {Kind::longMatch, len, dist},
            0, keep);
    full = std::max(full, len);
  }
  return i + full;
}

void BestParse::startSegment() {
  const std::size_t span = end_ - start_;
  for (std::size_t j = 0; j <= span; ++j) at_[j].count = 0;
  std::fill(bar_.begin(), bar_.begin() + span + 1, std::numeric_limits<std::uint32_t>::max());
  at_[0].slot[0] = {0, carriedOffset_, Token(carriedRaw_ ? Kind::raw : Kind::literal, 0, 0)};
  at_[0].count = 1;
}

// One parse of the segment: positions that no token reaches are skipped (the first parse
// reaches every one it visits, since a literal leads from each).
void BestParse::parseSegment(const SegmentMatches& cache, int keep) {
  startSegment();
  for (std::size_t i = start_; i < end_;) {
    const std::size_t j = i - start_;
    if (at_[j].count == 0) {
      ++i;
      continue;
    }
    i = expand(i, cache.list.data() + cache.first[j], cache.first[j + 1] - cache.first[j],
               cache.pair[j], keep);
  }
}

// The tokens of the cheapest arrival at the segment's end, in order, into reversed_.
void BestParse::walkBack() {
  reversed_.clear();
  std::size_t pos = end_ - start_;
  int k = 0;
  while (pos > 0) {
    const Arrival& a = at_[pos].slot[k];
    reversed_.push_back(a.token);
    pos -= a.token.length;
    k = a.token.from;
  }
  std::reverse(reversed_.begin(), reversed_.end());
}

std::vector<Token> BestParse::run() {
  std::vector<Token> tokens;
  if (n_) findFrom(0);
  for (start_ = 0; start_ < n_; start_ = end_) {
    end_ = std::min(n_, start_ + segmentLength);
    finding_.get();
    if (end_ < n_) findFrom(end_);
    const SegmentMatches& cache = found_[start_ / segmentLength % 2];
    parseSegment(cache, firstArrivals);
    walkBack();
    guideFrom(data_, reversed_, start_, literalPrice_, widthAt_);
    parseSegment(cache, finalArrivals);
    walkBack();
    const Arrival& last = at_[end_ - start_].slot[0];
    carriedOffset_ = last.lastOffset;
    carriedRaw_ = last.token.kind == Kind::raw;
    tokens.insert(tokens.end(), reversed_.begin(), reversed_.end());
  }
  return tokens;
}

}  // namespace

std::vector<Token> parseBest(std::span<const std::uint8_t> data, std::uint8_t* widthAt,
                             std::uint8_t* literalPrice) {
  return BestParse(data, widthAt, literalPrice).run();
}

}  // namespace JcEncoder
