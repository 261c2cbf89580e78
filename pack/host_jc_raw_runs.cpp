#include "pack/host_jc_raw_runs.h"

namespace JcEncoder {

namespace {

using JcFormat::rawRunBytes;

bool setsLastOffset(Kind k) {
  return k == Kind::shortMatch || k == Kind::longMatch;
}

std::uint32_t tokenBits(const Token& t, std::uint8_t byte, const std::uint8_t* cheap,
                        std::uint32_t distanceBits) {
  switch (t.kind) {
    case Kind::literal: return literalBits(byte, cheap);
    case Kind::zeroByte:
    case Kind::oneByteCopy: return shortCodeBits;
    case Kind::shortMatch: return shortMatchBits;
    case Kind::longMatch: return longMatchBits(t.distance, t.length, distanceBits);
    case Kind::repeat: return repeatMatchBits(t.length);
    case Kind::raw: return rawRunBits;
  }
  return 0;
}

// Per token: the last distance after it, and whether a repeat match uses the last distance
// before a new copy sets another (repeatNext has one entry more, for the end).
struct OffsetUse {
  std::vector<std::uint32_t> offsetAfter;
  std::vector<std::uint8_t> repeatNext;
};

OffsetUse offsetUse(const std::vector<Token>& tokens) {
  const std::size_t count = tokens.size();
  OffsetUse use{std::vector<std::uint32_t>(count), std::vector<std::uint8_t>(count + 1, 0)};
  std::uint32_t offset = JcFormat::startLastOffset;
  for (std::size_t t = 0; t < count; ++t) {
    if (setsLastOffset(tokens[t].kind)) offset = tokens[t].distance;
    use.offsetAfter[t] = offset;
  }
  for (std::size_t t = count; t-- > 0;) {
    const Kind k = tokens[t].kind;
    use.repeatNext[t] = k == Kind::repeat ? 1 : setsLastOffset(k) ? 0 : use.repeatNext[t + 1];
  }
  return use;
}

}  // namespace

std::vector<Token> withRawRuns(std::span<const std::uint8_t> data, const std::vector<Token>& tokens,
                               const std::uint8_t* cheap, std::uint32_t distanceBits) {
  const std::size_t count = tokens.size();
  // Each token's bits, priced once: the window below adds and drops every token.
  std::vector<std::uint32_t> bits(count);
  for (std::size_t t = 0, at = 0; t < count; at += tokens[t].length, ++t)
    bits[t] = tokenBits(tokens[t], data[at], cheap, distanceBits);
  const OffsetUse use = offsetUse(tokens);

  std::vector<Token> out;
  out.reserve(count);
  std::uint32_t decoderOffset = JcFormat::startLastOffset;
  // A window of tokens [t, u) covering `covered` bytes from pos, slid along the tokens.
  std::size_t pos = 0, u = 0, endPos = 0, covered = 0;
  std::uint32_t cost = 0;
  for (std::size_t t = 0; t < count;) {
    if (u < t) u = t, endPos = pos, covered = 0, cost = 0;
    while (u < count && covered < rawRunBytes && tokens[u].kind != Kind::raw) {
      cost += bits[u];
      covered += tokens[u].length;
      endPos += tokens[u].length;
      ++u;
    }
    const bool chained = !out.empty() && out.back().kind == Kind::raw;
    // A raw run keeps the last distance that the decoder has, which may differ from the one
    // the dropped tokens would leave; that only matters when a repeat match comes first.
    if (covered == rawRunBytes && cost > rawRunBits + (chained ? 0 : escapeBits) &&
        (use.offsetAfter[u - 1] == decoderOffset || !use.repeatNext[u])) {
      out.push_back({Kind::raw, rawRunBytes, 0});
      t = u;
      pos = endPos;
      covered = 0;
      cost = 0;
      continue;
    }
    const Token& token = tokens[t];
    if (setsLastOffset(token.kind)) decoderOffset = token.distance;
    if (u > t) {
      cost -= bits[t];
      covered -= token.length;
    }
    pos += token.length;
    out.push_back(token);
    ++t;
  }
  return out;
}

}  // namespace JcEncoder
