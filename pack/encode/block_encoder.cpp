// The two levels put together from the encoder's stages:
//   match finders   jc_match_finders.h  (hash chains for fast, a binary tree for best)
//   parses          jc_fast_parse.h, jc_best_parse.h
//   raw runs        jc_raw_runs.h        (fast level only; the best parse prices them)
//   widths          jc_widths.h          (literal modes, distanceBits, parse guidance)
//   bit writer      jc_bit_writer.h
// Tokens and their prices: jc_tokens.h; the format's numbers: jc_format.h.
#include <array>
#include <utility>

#include "pack/encode/block_encoder.h"
#include "pack/encode/jc_best_parse.h"
#include "pack/encode/jc_bit_writer.h"
#include "pack/encode/jc_fast_parse.h"
#include "pack/encode/jc_raw_runs.h"
#include "pack/encode/jc_widths.h"

namespace {

using namespace JcEncoder;

const std::uint8_t allExpensive[256] = {};

// The fast level: one lazy parse. The literal width follows the byte statistics of the input;
// long matches are priced with a distanceBits that suits most inputs, and the widths written
// are chosen on the tokens.
std::vector<std::uint8_t> encodeFast(std::span<const std::uint8_t> data) {
  constexpr std::uint32_t distanceBits = 10;
  std::vector<std::uint32_t> histogram(256);
  for (std::uint8_t b : data) ++histogram[b];
  const std::array<std::uint8_t, 256> cheap = cheapLiterals(histogram);
  // Chains walked 8 deep and lazy steps only for copies under 8 bytes: about 0.5 % larger than
  // 16 and 16, and some 10 % faster.
  std::vector<Token> tokens = parseFast(data, distanceBits, cheap.data(), 8, 8);
  tokens = withRawRuns(data, std::move(tokens), cheap.data(), distanceBits);
  return writeBlock(data, tokens, cheap.data());
}

}  // namespace

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> data, EncodeLevel level) {
  if (level == EncodeLevel::fast) return encodeFast(data);
  // A quick first parse shows where literals fit a 128-value window and which distanceBits suit
  // the distances of each stretch; the optimal parse prices its tokens accordingly.
  std::vector<std::uint8_t> literalPrices(data.size()), widths(data.size());
  guideFrom(data, parseFast(data, 8, allExpensive, 4, 16), 0, literalPrices.data(), widths.data());
  std::vector<Token> tokens = parseBest(data, widths.data(), literalPrices.data());
  return writeBlock(data, tokens, nullptr);
}
