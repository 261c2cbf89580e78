#include "pack/encode/jc_bit_writer.h"

#include "pack/block_decoder.h"
#include "pack/encode/jc_widths.h"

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

// Writes the tokens of one parse in order, with the decoder's state beside them: the literal
// mode and the distanceBits in force, and how many literals and long matches came before.
class TokenWriter {
 public:
  TokenWriter(BitWriter& bits, std::span<const std::uint8_t> data,
              const std::vector<std::uint8_t>& modes, const std::vector<std::uint8_t>& widths)
      : bits_(bits), data_(data), modes_(modes), widths_(widths) {}

  // The token at pos; for a raw run, whether it opens a row of raw runs and whether another
  // follows.
  void put(const Token& t, std::size_t pos, bool rawRowStarts, bool rawRowGoesOn) {
    switch (t.kind) {
      case Kind::literal: putLiteral(data_[pos]); break;
      case Kind::zeroByte: putShortCode(bits_, zeroByteValue); break;
      case Kind::oneByteCopy: putShortCode(bits_, t.distance + oneByteCopyValueBias); break;
      case Kind::shortMatch:
        bits_.put(shortMatchPrefix, shortMatchPrefixBits);
        bits_.put(t.distance, shortDistanceBits);
        bits_.put(t.length - minShortLength, shortLengthBits);
        break;
      case Kind::longMatch: putLongMatch(t); break;
      case Kind::repeat:
        bits_.put(longMatchPrefix, longMatchPrefixBits);
        bits_.gamma(repeatMatchGamma);
        bits_.gamma(t.length);
        break;
      case Kind::raw:
        if (rawRowStarts) {
          putShortCode(bits_, escapeValue);
          bits_.put(rawRunFlag, 1);
        }
        putRawRunBytes(bits_, data_.data() + pos);
        bits_.put(rawRowGoesOn, 1);
        break;
    }
  }

 private:
  void putLiteral(std::uint8_t byte) {
    const int m = modes_[literal_++];
    if (m != mode_) {
      putWidthCode(bits_, m);
      mode_ = m;
    }
    bits_.put(literalPrefix, literalPrefixBits);
    bits_.put(static_cast<std::uint8_t>(byte - modeBase(m)),
              m == 0 ? wideLiteralWidth : narrowLiteralWidth);
  }
  void putLongMatch(const Token& t) {
    if (widths_[longMatch_] != distanceBits_) {
      distanceBits_ = widths_[longMatch_];
      putDistanceWidthChange(bits_, distanceBits_);
    }
    ++longMatch_;
    bits_.put(longMatchPrefix, longMatchPrefixBits);
    bits_.gamma((t.distance >> distanceBits_) + longMatchGammaBase);
    bits_.put(t.distance & ((1u << distanceBits_) - 1), distanceBits_);
    bits_.gamma(t.length - lengthBonus(t.distance));
  }

  BitWriter& bits_;
  std::span<const std::uint8_t> data_;
  const std::vector<std::uint8_t>& modes_;
  const std::vector<std::uint8_t>& widths_;
  std::uint32_t distanceBits_ = startDistanceBits;
  int mode_ = -1;  // none before the first width code
  std::size_t literal_ = 0, longMatch_ = 0;
};

}  // namespace

// The tokens are valid with any distanceBits: they are written with the widths that suit their
// distances best.
std::vector<std::uint8_t> writeBlock(std::span<const std::uint8_t> data,
                                     const std::vector<Token>& tokens,
                                     const std::uint8_t* quickModes) {
  const LiteralsAndDistances chosen = literalsAndDistances(data, tokens, 0);
  const std::vector<std::uint8_t> widths = chooseDistanceWidths(chosen.distances);
  const std::vector<std::uint8_t> modes = quickModes
                                              ? quickLiteralModes(chosen.literals, quickModes)
                                              : chooseLiteralModes(chosen.literals);

  std::vector<std::uint8_t> out;
  putHeader(out, data);
  BitWriter bits(out);
  bits.room(data.size() / 2 + 1024);
  TokenWriter writer(bits, data, modes, widths);
  std::size_t pos = 0;
  // The most one token writes: a raw run with its escape, or a long match with a width change.
  constexpr std::size_t tokenRoom = rawRunBytes + 16;
  for (std::size_t ti = 0; ti < tokens.size(); ++ti) {
    bits.room(tokenRoom);
    const bool rawRowStarts = ti == 0 || tokens[ti - 1].kind != Kind::raw;
    const bool rawRowGoesOn = ti + 1 < tokens.size() && tokens[ti + 1].kind == Kind::raw;
    writer.put(tokens[ti], pos, rawRowStarts, rawRowGoesOn);
    pos += tokens[ti].length;
  }
  bits.room(tokenRoom);
  bits.put(0, endCodeBits);
  bits.finish();
  return out;
}

}  // namespace JcEncoder
