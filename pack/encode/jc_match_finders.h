// JC encoder, match finders (build side, host only): where earlier bytes repeat the bytes at a
// position.
//
// HashChains serves the fast level: chains of earlier positions with the same 4 bytes (walked by
// the fast parse, which decides how far), and the latest position with the same 3 and the same
// 2 bytes. TreeMatcher serves the best level: a binary tree of all earlier positions, sorted by
// the bytes that follow them, which lists the matches at a position by growing length;
// findSegment runs it over a segment and keeps its matches for both parses of that segment.
// The small helpers below (matchLength, nearCopy, the hashes) are shared by both levels.
// Positions are indexes into the input, which must outlive the finder; the finders read only
// inside it (matchLength is told how far it may compare).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "pack/encode/jc_tokens.h"

namespace JcEncoder {

// The nearest distance 1..14 at which the byte at i repeats, 0 when none.
inline std::uint32_t nearCopy(const std::uint8_t* p, std::size_t i) {
  std::uint32_t top =
      static_cast<std::uint32_t>(std::min<std::size_t>(JcFormat::maxOneByteCopyDistance, i));
  for (std::uint32_t d = 1; d <= top; ++d)
    if (p[i - d] == p[i]) return d;
  return 0;
}

// The number of equal bytes at a and b, at most limit.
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

// ---- Fast level.

// A table of 32-bit entries that starts all zero, taken from the allocator's zeroed memory: the
// pages of a large one cost nothing until they are touched, so a small input pays only for the
// few entries it uses.
class ZeroedTable {
 public:
  explicit ZeroedTable(std::size_t n)
      : p_(static_cast<std::uint32_t*>(std::calloc(n ? n : 1, sizeof(std::uint32_t)))) {
    if (!p_) throw std::bad_alloc();
  }
  ~ZeroedTable() { std::free(p_); }
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;
  std::uint32_t& operator[](std::size_t i) { return p_[i]; }
  std::uint32_t operator[](std::size_t i) const { return p_[i]; }

 private:
  std::uint32_t* p_;
};

// Positions are linked in order by insertUpTo; a position -1 means none. The links are kept for
// the last ringSize positions only, which stays in the processor's caches: a walk ends at
// `reach` (the fast parse's window, at most ringSize / 2), so the link of every position that it
// can still visit is there. Positions inserted ahead of the walk (at most ringSize / 2) cannot
// overwrite those links either.
class HashChains {
 public:
  static constexpr unsigned hashBits = 17, hash3Bits = 14;
  static constexpr std::size_t ringSize = std::size_t{1} << 18;
  static constexpr std::size_t reach = ringSize / 2;
  explicit HashChains(std::span<const std::uint8_t> data)
      : p_(data.data()),
        n_(data.size()),
        head_(1u << hashBits),
        chain_(std::min(n_, ringSize)),
        head3_(1u << hash3Bits),
        head2_(65536) {}

  // Links the positions from the last one linked up to end (exclusive).
  void insertUpTo(std::size_t end) {
    for (; inserted_ < end; ++inserted_) {
      if (inserted_ + 4 <= n_) {
        std::uint32_t h = hash4(p_ + inserted_, hashBits);
        chain_[inserted_ & (ringSize - 1)] = head_[h];
        head_[h] = entry(inserted_);
      }
      if (inserted_ + 3 <= n_) head3_[hash3(p_ + inserted_, hash3Bits)] = entry(inserted_);
      if (inserted_ + 2 <= n_) head2_[p_[inserted_] | p_[inserted_ + 1] << 8] = entry(inserted_);
    }
  }
  // Leaves the positions up to from unlinked: the next insertUpTo starts there.
  void skipTo(std::size_t from) { inserted_ = from; }

  // The latest linked position with the same 4 bytes (by hash) as i, and the one before cand,
  // which the caller follows only while i - cand is at most reach.
  std::int32_t chainStart(std::size_t i) const { return position(head_[hash4(p_ + i, hashBits)]); }
  std::int32_t chainNext(std::int32_t cand) const {
    return position(chain_[static_cast<std::size_t>(cand) & (ringSize - 1)]);
  }
  // The latest linked position with the same 3 bytes (by hash), and with the same 2 bytes.
  std::int32_t latest3(std::size_t i) const { return position(head3_[hash3(p_ + i, hash3Bits)]); }
  std::int32_t latest2(std::size_t i) const { return position(head2_[p_[i] | p_[i + 1] << 8]); }

 private:
  // The tables hold position + 1, so that 0, the value they start with, means none.
  static std::uint32_t entry(std::size_t position) {
    return static_cast<std::uint32_t>(position) + 1;
  }
  static std::int32_t position(std::uint32_t entry) { return static_cast<std::int32_t>(entry) - 1; }

  const std::uint8_t* p_;
  std::size_t n_;
  ZeroedTable head_, chain_, head3_, head2_;
  std::size_t inserted_ = 0;
};

// ---- Best level.

struct Match {
  std::uint32_t length;
  std::uint32_t distance;
};

// Every position is inserted once, in order, by find or skip. Matches are compared up to nice
// bytes, and a search visits at most `cycles` earlier positions.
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

// The matches of one segment, for both parses: per position the start of its matches in
// `list` (the next position's start ends them) and the distance of the nearest 2-byte copy
// (0 when none).
struct SegmentMatches {
  std::vector<std::uint32_t> first;
  std::vector<std::uint16_t> pair;
  std::vector<Match> list;
};

// Runs the matcher over positions start..end (exclusive) of data into out; head2 (65536
// entries, -1 for none) holds the latest position of each 2-byte value and is carried from one
// segment to the next, buffer holds at least nice + 8 matches. Keeps the longest 24 matches
// per position and the nearest 2-byte copy that a token can use (distance below 639).
void findSegment(TreeMatcher& matcher, std::int32_t* head2, std::span<const std::uint8_t> data,
                 std::size_t start, std::size_t end, SegmentMatches& out, Match* buffer);

}  // namespace JcEncoder
