#include "pack/host_jc_bit_writer.h"

#include "pack/block_decoder.h"
#include "pack/host_jc_widths.h"

namespace JcEncoder {

using namespace JcFormat;

namespace {

void putHeader(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
  out.assign(headerSize, 0);
  out[0] = tag0;
  out[1] = tag1;
  std::uint32_t size = static_cast<std::uint32_t>(data.size());
  std::uint32_t sum = blockChecksum(data.data(), data.size());
  for (int i = 0; i < 4; ++i) {
    out[unpackedSizeAt + i] = static_cast<std::uint8_t>(size >> (8 * i));
    out[checksumAt + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  }
}

void putShortCode(BitWriter& bits, std::uint32_t value) {
  bits.put(shortCodePrefix, shortCodePrefixBits);
  bits.put(value, shortCodeValueBits);
}

void putWidthCode(BitWriter& bits, int mode) {
  putShortCode(bits, escapeValue);
  bits.put(!rawRunFlag, 1);
  if (mode == 0) {
    bits.put(wideLiteralFlag, 1);
  } else {
    bits.put(!wideLiteralFlag, 1);
    bits.put(modeBase(mode), literalBaseBits);
  }
}

void putDistanceWidthChange(BitWriter& bits, std::uint32_t distanceBits) {
  const std::uint32_t k = distanceBits < 16 ? 1 : 2;
  bits.put(shortMatchPrefix, shortMatchPrefixBits);
  bits.put(0, shortDistanceBits);
  bits.put(k, shortLengthBits);
  bits.put(distanceBits, k + distanceWidthFieldBase);
}

// 256 bytes as they stand, a word at a time.
void putRawRunBytes(BitWriter& bits, const std::uint8_t* p) {
  for (std::size_t i = 0; i < rawRunBytes; i += 4)
    bits.put(static_cast<std::uint32_t>(p[i]) << 24 | p[i + 1] << 16 | p[i + 2] << 8 | p[i + 3],
             32);
}

}  // namespace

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
  std::uint32_t distanceBits = startDistanceBits;
  std::size_t pos = 0, literal = 0, longMatch = 0;
  int mode = -1;  // none before the first width code
  for (std::size_t ti = 0; ti < tokens.size(); ++ti) {
    const Token& t = tokens[ti];
    switch (t.kind) {
      case Kind::literal: {
        const int m = modes[literal++];
        if (m != mode) {
          putWidthCode(bits, m);
          mode = m;
        }
        bits.put(literalPrefix, literalPrefixBits);
        bits.put(static_cast<std::uint8_t>(data[pos] - modeBase(m)),
                 m == 0 ? wideLiteralWidth : narrowLiteralWidth);
        break;
      }
      case Kind::zeroByte: putShortCode(bits, zeroByteValue); break;
      case Kind::oneByteCopy: putShortCode(bits, t.distance + oneByteCopyValueBias); break;
      case Kind::shortMatch:
        bits.put(shortMatchPrefix, shortMatchPrefixBits);
        bits.put(t.distance, shortDistanceBits);
        bits.put(t.length - minShortLength, shortLengthBits);
        break;
      case Kind::longMatch:
        if (widths[longMatch] != distanceBits) {
          distanceBits = widths[longMatch];
          putDistanceWidthChange(bits, distanceBits);
        }
        ++longMatch;
        bits.put(longMatchPrefix, longMatchPrefixBits);
        bits.gamma((t.distance >> distanceBits) + longMatchGammaBase);
        bits.put(t.distance & ((1u << distanceBits) - 1), distanceBits);
        bits.gamma(t.length - lengthBonus(t.distance));
        break;
      case Kind::repeat:
        bits.put(longMatchPrefix, longMatchPrefixBits);
        bits.gamma(repeatMatchGamma);
        bits.gamma(t.length);
        break;
      case Kind::raw: {
        const bool first = ti == 0 || tokens[ti - 1].kind != Kind::raw;
        if (first) {
          putShortCode(bits, escapeValue);
          bits.put(rawRunFlag, 1);
        }
        putRawRunBytes(bits, data.data() + pos);
        const bool more = ti + 1 < tokens.size() && tokens[ti + 1].kind == Kind::raw;
        bits.put(more, 1);
        break;
      }
    }
    pos += t.length;
  }
  bits.put(0, endCodeBits);
  bits.finish();
  return out;
}

}  // namespace JcEncoder
