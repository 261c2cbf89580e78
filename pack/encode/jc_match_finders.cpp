#include "pack/encode/jc_match_finders.h"

namespace JcEncoder {

namespace {
// Matches kept per position (the longest ones); more come only from highly repetitive data,
// where the longest decide.
constexpr std::size_t cachedPerPosition = 24;
}  // namespace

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
      // A 2-byte copy is a short match or a long match without length bonus.
      if (cand >= 0 && i - cand < JcFormat::bonusZeroBelow)
        out.pair[i - start] = static_cast<std::uint16_t>(i - cand);
    }
    std::size_t count = matcher.find(i, buffer);
    const std::size_t from = count > cachedPerPosition ? count - cachedPerPosition : 0;
    out.list.insert(out.list.end(), buffer + from, buffer + count);
  }
  out.first[end - start] = static_cast<std::uint32_t>(out.list.size());
}

}  // namespace JcEncoder
