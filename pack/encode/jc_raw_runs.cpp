#include "pack/encode/jc_raw_runs.h"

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

}  // namespace

std::vector<Token> withRawRuns(std::span<const std::uint8_t> data, std::vector<Token> tokens,
                               const std::uint8_t* cheap, std::uint32_t distanceBits) {
  const std::size_t count = tokens.size();
  // Each token's bits, priced once: the window below adds and drops every token. A window of
  // 256 bytes lies inside two neighbouring 256-byte stretches of data, so its tokens cost at
  // most what the tokens starting in those two cost: only where that sum is more than a raw run
  // can a raw run pay.
  std::vector<std::uint32_t> bits(count);
  std::vector<std::uint32_t> stretch(data.size() / rawRunBytes + 2);
  for (std::size_t t = 0, at = 0; t < count; at += tokens[t].length, ++t) {
    bits[t] = tokenBits(tokens[t], data[at], cheap, distanceBits);
    stretch[at / rawRunBytes] += bits[t];
  }
  std::vector<std::uint8_t> mayPay(stretch.size() - 1);
  bool any = false;
  for (std::size_t k = 0; k + 1 < stretch.size(); ++k) {
    mayPay[k] = stretch[k] + stretch[k + 1] > rawRunBits;
    any |= mayPay[k] != 0;
  }
  if (!any) return tokens;

  // Whether a repeat match comes before any copy that sets another last distance, from token
  // `from` on. `decisive` is the first such token at or after the last `from` asked for (count
  // when none); `from` only grows, so the scans take each token once.
  std::size_t decisive = 0;
  bool scanned = false;
  auto repeatFirst = [&](std::size_t from) {
    if (!scanned || decisive < from) {
      for (decisive = from; decisive < count; ++decisive)
        if (tokens[decisive].kind == Kind::repeat || setsLastOffset(tokens[decisive].kind)) break;
      scanned = true;
    }
    return decisive < count && tokens[decisive].kind == Kind::repeat;
  };

  // The new parse: out, then tokens[copied, t), which are copied over only once a raw run is
  // taken after them.
  std::vector<Token> out;
  std::size_t copied = 0;
  bool lastRaw = false;
  // The last distance as the decoder has it before token t (a raw run keeps it), and as the
  // given tokens leave it before t and before u.
  std::uint32_t decoderOffset = JcFormat::startLastOffset;
  std::uint32_t parseOffset = decoderOffset, windowOffset = decoderOffset;
  // A window of tokens [t, u) covering `covered` bytes from pos, slid along the tokens where a
  // raw run may pay.
  std::size_t pos = 0, u = 0, endPos = 0, covered = 0;
  std::uint32_t cost = 0;
  for (std::size_t t = 0; t < count;) {
    if (mayPay[pos / rawRunBytes]) {
      if (u < t) u = t, endPos = pos, covered = 0, cost = 0, windowOffset = parseOffset;
      while (u < count && covered < rawRunBytes && tokens[u].kind != Kind::raw) {
        cost += bits[u];
        covered += tokens[u].length;
        endPos += tokens[u].length;
        if (setsLastOffset(tokens[u].kind)) windowOffset = tokens[u].distance;
        ++u;
      }
      // A raw run keeps the last distance that the decoder has, which may differ from the one
      // the dropped tokens would leave; that only matters when a repeat match comes first.
      if (covered == rawRunBytes && cost > rawRunBits + (lastRaw ? 0 : escapeBits) &&
          (windowOffset == decoderOffset || !repeatFirst(u))) {
        if (out.empty()) out.reserve(count);
        out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(copied),
                   tokens.begin() + static_cast<std::ptrdiff_t>(t));
        out.push_back({Kind::raw, rawRunBytes, 0});
        copied = t = u;
        lastRaw = true;
        parseOffset = windowOffset;
        pos = endPos;
        covered = 0;
        cost = 0;
        continue;
      }
    }
    const Token& token = tokens[t];
    if (setsLastOffset(token.kind)) decoderOffset = parseOffset = token.distance;
    if (u > t) {
      cost -= bits[t];
      covered -= token.length;
    }
    pos += token.length;
    lastRaw = false;
    ++t;
  }
  if (out.empty()) return tokens;
  out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(copied), tokens.end());
  return out;
}

}  // namespace JcEncoder
