#include "pack/block_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/host/jc_random_stream.h"
#include "tests/host/jc_reference.h"
#include "tests/host/jc_stream.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// What decodeBoth hands back. Both fields come from the fast decoder; a difference from the plain
// one has already been reported as a test failure by then.
struct Decoded {
  DecodeStatus status;
  Bytes bytes;  // the first `written` bytes of the destination
};

// Decodes with both decoders into a destination of the given size (default: unpackedSize),
// checks that they agree, and returns the result.
Decoded decodeBoth(const Bytes& block, std::size_t destinationSize = SIZE_MAX) {
  // SIZE_MAX stands for "not given": the size then comes from the block's own header.
  if (destinationSize == SIZE_MAX) destinationSize = blockUnpackedSize(block.data(), block.size());
  // Destinations of exactly destinationSize bytes (never null), so that AddressSanitizer sees a
  // write one byte past them.
  std::unique_ptr<std::uint8_t[]> fast(new std::uint8_t[destinationSize]());
  // Both buffers start out zeroed. A checksum covers unpackedSize bytes even when fewer are
  // written, so different leftovers could make the two decoders disagree about the same block.
  std::unique_ptr<std::uint8_t[]> plain(new std::uint8_t[destinationSize]());
  DecodeResult f = BlockDecompressor::decodeBlockChecked(block.data(), block.size(), fast.get(),
                                                         destinationSize);
  DecodeResult p = JcReference::decode(block.data(), block.size(), plain.get(), destinationSize);
  EXPECT_EQ(f.status, p.status);
  EXPECT_EQ(f.written, p.written);
  // A decoder that reports more bytes than the destination holds must fail the comparisons, not
  // make this copy read past the buffer.
  const Bytes fastBytes(fast.get(), fast.get() + std::min<std::size_t>(f.written, destinationSize));
  const Bytes plainBytes(plain.get(),
                         plain.get() + std::min<std::size_t>(p.written, destinationSize));
  EXPECT_EQ(fastBytes, plainBytes);
  // decodeBlock has no status to return: it gives the written count on success and 0 on failure,
  // so 0 can also mean a valid block without output. It may reuse the plain buffer because
  // plainBytes already holds a copy.
  std::uint32_t classic =
      BlockDecompressor::decodeBlock(block.data(), block.size(), plain.get(), destinationSize);
  EXPECT_EQ(classic, f.status == DecodeStatus::ok ? f.written : 0u);
  return {f.status, fastBytes};
}

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

}  // namespace

TEST(BlockDecoder, ShortMatchRepeatsPattern) {
  JcStream s;
  // The match is longer than its distance, so it reads bytes that it has just written itself: one
  // x and a copy of 5 at distance 1 give six. A block copy that read its whole source first would
  // get this wrong.
  s.width8().literal('x', 8).shortMatch(1, 5).end();
  Decoded d = decodeBoth(s.block(6));
  EXPECT_EQ(d.status, DecodeStatus::ok);
  EXPECT_EQ(d.bytes, text("xxxxxx"));
}

// The length bonus of a long match at the edges of each distance band, after 66 KiB of varied
// bytes, and with distanceBits widths that put the distance into g and low differently.
TEST(BlockDecoder, LongMatchLengthBonus) {
  // 257 runs of 256 bytes are 65792 bytes, exactly the greatest distance below, so that match
  // starts at the very first byte of the output.
  const Bytes prefix = randomBytes(257 * 256, 11);
  // The stream holds a length without its bonus, and the decoder adds the bonus according to the
  // distance. A coded length of 2 copies 6 bytes at distance 127 but only 2 at distance 128.
  const struct {
    std::uint32_t distance;
    std::uint32_t bonus;
  } cases[] = {{1, 4},     {127, 4},   {128, 0},   {638, 0},   {639, 1},
               {14334, 1}, {14335, 2}, {65535, 2}, {65536, 3}, {65792, 3}};
  for (const auto& c : cases)
    for (int bits : {8, 4, 13, 31}) {
      for (std::uint32_t gammaLength : {2u, 3u, 300u}) {
        JcStream s;
        s.width8().rawRuns(prefix);
        // A stream starts with 8 distance bits, so that width needs no token. From 16 bits on, the
        // first argument has to be at least 2.
        if (bits != 8) s.distanceBits(bits < 16 ? 1 : 2, bits);
        s.longMatch(c.distance, bits, gammaLength).end();
        Bytes expected = prefix;
        // Going byte by byte lets expected grow under the copy, which gives the right pattern when
        // the distance is shorter than the length, as with distance 1 and 304 bytes.
        for (std::uint32_t i = 0; i < gammaLength + c.bonus; ++i)
          expected.push_back(expected[expected.size() - c.distance]);
        Decoded d = decodeBoth(s.block(static_cast<std::uint32_t>(expected.size())));
        EXPECT_EQ(d.status, DecodeStatus::ok) << c.distance << " bits " << bits;
        EXPECT_TRUE(d.bytes == expected)
            << c.distance << " bits " << bits << " length " << gammaLength;
      }
    }
}

TEST(BlockDecoder, RepeatMatchDistance) {
  // Before any match the last distance is 1.
  JcStream first;
  // The repeat copies 3 bytes at distance 1, which turns ab into abbbb.
  first.width8().literal('a', 8).literal('b', 8).repeatMatch(3).end();
  EXPECT_EQ(decodeBoth(first.block(5)).bytes, text("abbbb"));
  // A one-byte copy does not change it: the repeat uses the short match's distance 3.
  JcStream after;
  // The short match makes abcab and the one-byte copy adds b. At distance 3 the repeat then adds
  // ab; had the one-byte copy set the distance to 1, it would add bb.
  after.width8().literal('a', 8).literal('b', 8).literal('c', 8).shortMatch(3, 2);
  after.oneByteCopy(1).repeatMatch(2).end();
  Decoded d = decodeBoth(after.block(8));
  EXPECT_EQ(d.status, DecodeStatus::ok);
  EXPECT_EQ(d.bytes, text("abcabbab"));
  // A long match sets it too.
  JcStream lng;
  lng.width8();
  for (char c : std::string("0123456789")) lng.literal(c, 8);
  // Distance 7 earns a bonus of 4, so the long match copies 6 bytes, 345678. The literal z leaves
  // the distance alone, and the repeat takes 3 and 4 from 7 bytes back.
  lng.longMatch(7, 8, 2).literal('z', 8).repeatMatch(2).end();
  EXPECT_EQ(decodeBoth(lng.block(19)).bytes, text("0123456789345678z34"));
}

TEST(BlockDecoder, LiteralWidthAndBase) {
  JcStream s;
  // A 7-bit literal is added to the base: 0x60 + 0x7F is 0xDF. The sum wraps at 8 bits, so 0xF0 +
  // 0x20 gives 0x10. A zero byte ignores the base, and an 8-bit width code drops it, which leaves
  // 0xAB as it is.
  s.width7(0x60).literal(0x01, 7).literal(0x7F, 7).zeroByte();
  s.width7(0xF0).literal(0x20, 7).zeroByte();
  s.width8().literal(0xAB, 8).width7(0x00).literal(0x7F, 7).end();
  Decoded d = decodeBoth(s.block(7));
  EXPECT_EQ(d.status, DecodeStatus::ok);
  EXPECT_EQ(d.bytes, (Bytes{0x61, 0xDF, 0x00, 0x10, 0x00, 0xAB, 0x7F}));
}

TEST(BlockDecoder, RawRuns) {
  const Bytes bytes = randomBytes(512, 5);
  JcStream s;
  // Raw bytes are taken without the base, and the run does not disturb the literal state: the
  // literal after it still gives 1 + 0x40 = 0x41.
  s.width7(0x40).rawRuns(bytes).literal(1, 7).end();
  Bytes expected = bytes;
  expected.push_back(0x41);
  Decoded d = decodeBoth(s.block(513));
  EXPECT_EQ(d.status, DecodeStatus::ok);
  EXPECT_EQ(d.bytes, expected);
  // A raw run needs no width code.
  JcStream bare;
  bare.rawRuns(Bytes(bytes.begin(), bytes.begin() + 256)).end();
  EXPECT_EQ(decodeBoth(bare.block(256)).bytes, Bytes(bytes.begin(), bytes.begin() + 256));
}

TEST(BlockDecoder, DistanceBitsHoldUntilChanged) {
  const Bytes prefix = randomBytes(4 * 256, 9);
  JcStream s;
  s.width8().rawRuns(prefix).distanceBits(2, 9);
  // Both matches read 9 distance bits although only one token set the width; the literal and the
  // first match in between must not reset it.
  s.longMatch(1000, 9, 2).literal('q', 8).longMatch(700, 9, 3);
  s.distanceBits(1, 4).longMatch(900, 4, 2).end();
  Bytes expected = prefix;
  auto copy = [&](std::size_t dist, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) expected.push_back(expected[expected.size() - dist]);
  };
  // Distances from 639 to 14334 have a bonus of 1, so the coded lengths 2, 3 and 2 become 3, 4 and
  // 3.
  copy(1000, 3);
  expected.push_back('q');
  copy(700, 4);
  copy(900, 3);
  Decoded d = decodeBoth(s.block(static_cast<std::uint32_t>(expected.size())));
  EXPECT_EQ(d.status, DecodeStatus::ok);
  EXPECT_TRUE(d.bytes == expected);
}

TEST(BlockDecoder, TokenEndingOnWordHasNoFill) {
  // width code 9 bits, four literals 36, one-byte copy 7, end code 12: exactly two words.
  JcStream hit;
  hit.width8().literal('a', 8).literal('b', 8).literal('c', 8).literal('d', 8).oneByteCopy(4);
  hit.end();
  // The size matters here: with all 64 bits used there is no third word, so a decoder that fetched
  // one as soon as the second ran empty would wrongly report a truncated block.
  ASSERT_EQ(hit.bitCount(), 64u);
  Bytes block = hit.block(5);
  EXPECT_EQ(block.size(), 18u);
  Decoded d = decodeBoth(block);
  EXPECT_EQ(d.status, DecodeStatus::ok);
  EXPECT_EQ(d.bytes, text("abcda"));
  // One word fewer and the end code is gone.
  block.resize(14);
  // The first word holds the width code and two literals, 27 bits, and the third literal is cut
  // off. The header still claims 5 bytes.
  EXPECT_EQ(decodeBoth(block, 5).status, DecodeStatus::truncated);
}

TEST(BlockDecoder, MalformedBlocks) {
  auto blockOf = [](const JcStream& s, std::uint32_t size) { return s.block(size); };
  // Shortens the stream from its end and leaves the header alone, so the block still claims its
  // full unpackedSize.
  auto cut = [](Bytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  const struct {
    const char* name;
    Bytes block;
    // The buffer size, which may differ from the unpackedSize in the header; the smaller of the
    // two limits the output. With 0 the decoders still get a non-null pointer, so missingBuffer
    // does not hide the status being tested.
    std::size_t destination;
    DecodeStatus status;
    // Counts the output of the tokens before the failing one. A token that does not fit writes
    // nothing: a match of 5 after one literal needs 6 bytes, so with room for 5 the count stays 1.
    std::uint32_t written;
  } cases[] = {
      {"short header", {0x4A, 0x43, 0, 0, 0, 0, 0, 0, 0}, 0, DecodeStatus::badTag, 0},
      {"wrong tag", {0x4A, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, DecodeStatus::badTag, 0},
      {"no stream", {0x4A, 0x43, 0, 0, 0, 0, 0, 0, 0, 0}, 0, DecodeStatus::truncated, 0},
      {"partial word only",
       {0x4A, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0,
       DecodeStatus::truncated,
       0},
      {"literal before width code", blockOf(JcStream().literal(1, 8).end(), 1), 1,
       DecodeStatus::badLiteral, 0},
      {"short match before any byte", blockOf(JcStream().shortMatch(1, 2).end(), 2), 2,
       DecodeStatus::badDistance, 0},
      {"short match too far back",
       blockOf(JcStream().width8().literal(1, 8).shortMatch(2, 2).end(), 3), 3,
       DecodeStatus::badDistance, 1},
      {"one-byte copy too far back",
       blockOf(JcStream().width8().literal(1, 8).oneByteCopy(2).end(), 2), 2,
       DecodeStatus::badDistance, 1},
      {"long match distance 0",
       blockOf(JcStream().width8().literal(1, 8).longMatchRaw(3, 0, 8, 2).end(), 7), 7,
       DecodeStatus::badDistance, 1},
      {"repeat match before the first byte", blockOf(JcStream().repeatMatch(2).end(), 2), 2,
       DecodeStatus::badDistance, 0},
      {"literal past the destination",
       blockOf(JcStream().width8().literal(1, 8).literal(2, 8).end(), 1), 1, DecodeStatus::overflow,
       1},
      {"literal past unpackedSize in a larger buffer",
       blockOf(JcStream().width8().literal(1, 8).literal(2, 8).end(), 1), 4, DecodeStatus::overflow,
       1},
      {"match past the destination",
       blockOf(JcStream().width8().literal(1, 8).shortMatch(1, 5).end(), 5), 5,
       DecodeStatus::overflow, 1},
      {"zero byte past the destination", blockOf(JcStream().zeroByte().end(), 0), 0,
       DecodeStatus::overflow, 0},
      {"raw run past the destination", blockOf(JcStream().rawRuns(Bytes(256, 7)).end(), 255), 255,
       DecodeStatus::overflow, 0},
      {"raw run cut short", cut(blockOf(JcStream().rawRuns(Bytes(256, 7)).end(), 256), 8), 256,
       DecodeStatus::truncated, 0},
      {"distanceBits 0", blockOf(JcStream().distanceBits(1, 0).end(), 0), 0,
       DecodeStatus::badDistanceBits, 0},
      {"distanceBits 32", blockOf(JcStream().distanceBits(3, 32).end(), 0), 0,
       DecodeStatus::badDistanceBits, 0},
      {"distanceBits 63", blockOf(JcStream().distanceBits(3, 63).end(), 0), 0,
       DecodeStatus::badDistanceBits, 0},
      {"gamma of 33 bits",
       blockOf(JcStream().width8().literal(1, 8).put(0b01, 2).gamma(1ull << 32).end(), 9), 9,
       DecodeStatus::badGamma, 1},
      {"no end code", blockOf(JcStream().width8().literal(1, 8).literal(2, 8), 2), 2,
       DecodeStatus::truncated, 2},
  };
  for (const auto& c : cases) {
    Decoded d = decodeBoth(c.block, c.destination);
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_EQ(d.bytes.size(), c.written) << c.name;
  }
}

// The same faults in the middle of long blocks, where the decoder reads tokens without bounds
// checks per field: each must end the decode at the same token and with the same status as a
// bit-by-bit reader, and the tokens before it must all be written.
TEST(BlockDecoder, MalformedTokensInsideLongBlocks) {
  const Bytes noise = randomBytes(256, 7);
  // 100 literals before the token and 100 after it, so that the block goes on well past it.
  auto around = [](JcStream s, const std::function<void(JcStream&)>& token) {
    // These 100 literals are the written count that the cases start from. Varied values make a
    // copy from a wrong place visible.
    for (int i = 0; i < 100; ++i) s.literal(static_cast<std::uint32_t>(i * 7 + 1) & 0xFF, 8);
    token(s);
    for (int i = 0; i < 100; ++i) s.literal(static_cast<std::uint32_t>(i) & 0xFF, 8);
    return s.end();
  };
  // around takes its stream by value, so each case extends a copy of its own and this start stays
  // unchanged.
  const JcStream width8 = JcStream().width8();
  const struct {
    const char* name;
    JcStream stream;
    // Where the token itself is at fault, this leaves room for it, so that overflow cannot come
    // first. The overflow cases set it below what the stream produces, such as 150 for 200
    // literals.
    std::uint32_t unpacked;
    DecodeStatus status;
    // The bytes before the fault, 100 unless the token under test adds some or nothing comes
    // before it. A short match of 2 ahead of the bad repeat gives 102, and a raw run with one more
    // literal gives 100 + 256 + 1 + 100 = 457.
    std::uint32_t written;
  } cases[] = {
      {"short match too far back", around(width8, [](JcStream& s) { s.shortMatch(101, 3); }), 203,
       DecodeStatus::badDistance, 100},
      {"long match too far back", around(width8, [](JcStream& s) { s.longMatch(5000, 8, 4); }), 300,
       DecodeStatus::badDistance, 100},
      {"long match distance 0", around(width8, [](JcStream& s) { s.longMatchRaw(3, 0, 8, 2); }),
       300, DecodeStatus::badDistance, 100},
      {"repeat match past unpackedSize",
       around(width8, [](JcStream& s) { s.shortMatch(3, 2).repeatMatch(5000); }), 300,
       DecodeStatus::overflow, 102},
      {"long match past unpackedSize", around(width8, [](JcStream& s) { s.longMatch(90, 8, 200); }),
       250, DecodeStatus::overflow, 100},
      {"gamma of 33 bits", around(width8, [](JcStream& s) { s.put(0b01, 2).gamma(1ull << 32); }),
       300, DecodeStatus::badGamma, 100},
      {"length gamma of 33 bits",
       around(width8, [](JcStream& s) { s.put(0b01, 2).gamma(4).put(0, 8).gamma(1ull << 32); }),
       300, DecodeStatus::badGamma, 100},
      {"distanceBits 0", around(width8, [](JcStream& s) { s.distanceBits(1, 0); }), 300,
       DecodeStatus::badDistanceBits, 100},
      {"distanceBits 32", around(width8, [](JcStream& s) { s.distanceBits(3, 32); }), 300,
       DecodeStatus::badDistanceBits, 100},
      {"literals past unpackedSize", around(width8, [](JcStream&) {}), 150, DecodeStatus::overflow,
       150},
      {"end code early", around(width8, [](JcStream& s) { s.end(); }), 300, DecodeStatus::ok, 100},
      {"raw runs inside", around(width8, [&](JcStream& s) { s.rawRuns(noise).literal(9, 8); }), 457,
       DecodeStatus::ok, 457},
      {"raw run past unpackedSize", around(width8, [&](JcStream& s) { s.rawRuns(noise); }), 300,
       DecodeStatus::overflow, 100},
      {"literal before the width code", around(JcStream(), [](JcStream&) {}), 200,
       DecodeStatus::badLiteral, 0},
      {"one-byte copy as the first token",
       around(JcStream().oneByteCopy(3).width8(), [](JcStream&) {}), 200, DecodeStatus::badDistance,
       0},
  };
  for (const auto& c : cases) {
    Decoded d = decodeBoth(c.stream.block(c.unpacked));
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_EQ(d.bytes.size(), c.written) << c.name;
  }
}

TEST(BlockDecoder, LargestValidValues) {
  // distanceBits 31 and a gamma of 32 significant bits are still valid.
  JcStream s;
  // The length has all 32 bits set, and distance 1 adds 4 to it. The overflow status is what shows
  // that both numbers were accepted, since a refused one would end in badDistanceBits or badGamma.
  s.width8().literal(5, 8).distanceBits(2, 31).longMatch(1, 31, 0xFFFFFFFFull).end();
  Decoded d = decodeBoth(s.block(6), 6);
  EXPECT_EQ(d.status, DecodeStatus::overflow);  // decodes fine, then is far too long
  EXPECT_EQ(d.bytes.size(), 1u);
}

// Distances and lengths of 33 bits are refused as such: never taken modulo 2^32, where the
// distances below would reach back to the last byte and the lengths would be 0 or 1.
TEST(BlockDecoder, NumbersPast32Bits) {
  const std::uint64_t two32 = 1ull << 32;
  const struct {
    const char* name;
    std::function<void(JcStream&)> token;
    DecodeStatus status;
    // Three literals come first, so 3 is the count when the token fails at once. The last case
    // writes 2 more with its short match before the repeat fails.
    std::uint32_t written;
  } cases[] = {
      {"distance 2^32 + 1", [&](JcStream& s) { s.longMatch(two32 + 1, 8, 2); },
       DecodeStatus::badDistance, 3},
      {"distance 2^32 + 3 in 31 low bits",
       [&](JcStream& s) { s.distanceBits(2, 31).longMatch(two32 + 3, 31, 2); },
       DecodeStatus::badDistance, 3},
      {"the largest distance",
       [](JcStream& s) { s.distanceBits(2, 31).longMatchRaw(0xFFFFFFFF, 0x7FFFFFFF, 31, 2); },
       DecodeStatus::badDistance, 3},
      {"length 2^32 with its bonus", [](JcStream& s) { s.longMatch(1, 8, 0xFFFFFFFC); },
       DecodeStatus::overflow, 3},
      {"length 2^32 + 1 with its bonus", [](JcStream& s) { s.longMatch(3, 8, 0xFFFFFFFD); },
       DecodeStatus::overflow, 3},
      {"repeat match of the largest length",
       [](JcStream& s) { s.shortMatch(1, 2).repeatMatch(0xFFFFFFFF); }, DecodeStatus::overflow, 5},
  };
  for (const auto& c : cases) {
    JcStream s;
    s.width8().literal('a', 8).literal('b', 8).literal('c', 8);
    c.token(s);
    // With a literal and an end code behind the token, a decoder that wrapped the number could go
    // on and finish with ok. The 64 bytes of room serve the same end: a wrapped length of 0 or 1
    // would fit easily.
    s.literal('d', 8).end();
    Decoded d = decodeBoth(s.block(64), 64);
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_EQ(d.bytes.size(), c.written) << c.name;
  }
}

TEST(BlockDecoder, MissingBuffers) {
  // The smallest valid block: a header and one word with the end code, 14 bytes. It needs no
  // output, yet a null destination of size 0 is still refused.
  const Bytes block = JcStream().end().block(0);
  std::uint8_t out[1];
  EXPECT_EQ(BlockDecompressor::decodeBlockChecked(nullptr, 14, out, 1).status,
            DecodeStatus::missingBuffer);
  EXPECT_EQ(BlockDecompressor::decodeBlockChecked(block.data(), block.size(), nullptr, 0).status,
            DecodeStatus::missingBuffer);
  EXPECT_EQ(BlockDecompressor::decodeBlock(block.data(), block.size(), nullptr, 0), 0u);
}

TEST(BlockDecoder, ChecksumCoversUnpackedSize) {
  // The checksum is computed over unpackedSize bytes, not over the bytes written.
  Bytes dest = {'a', 'b', 'c', 'd', 'e'};
  // The sum is taken over all five letters, but the block writes only the a. The other four are
  // already in out, which is why the checksum still matches with 1 byte written.
  std::uint32_t sum = blockChecksum(dest.data(), 5);
  Bytes block = JcStream().width8().literal('a', 8).end().block(5, sum);
  Bytes out = dest;
  DecodeResult r = BlockDecompressor::decodeBlockChecked(block.data(), block.size(), out.data(), 5);
  EXPECT_EQ(r.status, DecodeStatus::ok);
  EXPECT_EQ(r.written, 1u);
  // unpackedSize larger than the destination: the checksum cannot be confirmed.
  Bytes big = JcStream().width8().literal('a', 8).end().block(9, sum);
  r = BlockDecompressor::decodeBlockChecked(big.data(), big.size(), out.data(), 5);
  EXPECT_EQ(r.status, DecodeStatus::checksumMismatch);
}

namespace {
// A random valid token stream (tests/host/jc_random_stream.h), and the bytes it decodes to.
struct RandomStream {
  JcStream stream;
  Bytes expected;
};

RandomStream randomStream(std::mt19937& rng) {
  RandomStream r;
  r.stream = ::randomStream(rng, r.expected, 50 + static_cast<int>(rng() % 400));
  r.stream.end();
  return r;
}
}  // namespace

TEST(BlockDecoder, FastEqualsPlainOnRandomStreams) {
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    RandomStream r = randomStream(rng);
    const std::uint32_t size = static_cast<std::uint32_t>(r.expected.size());
    // Odd rounds carry a checksum and even rounds none. Without one, a damaged block may decode
    // cleanly to wrong bytes, so the damaged copies below are held to agreement only, not to a
    // status.
    const std::uint32_t sum = round % 2 ? blockChecksum(r.expected.data(), size) : 0;
    Bytes block = r.stream.block(size, sum);
    Decoded d = decodeBoth(block);
    ASSERT_EQ(d.status, DecodeStatus::ok) << "round " << round;
    ASSERT_TRUE(d.bytes == r.expected) << "round " << round;
    // Damaged copies: both decoders must agree on how each one ends.
    for (int damage = 0; damage < 8; ++damage) {
      Bytes bad = block;
      switch (damage % 4) {
        // The cuts and changes stay behind the ten header bytes, so the tag and sizes remain valid
        // and the damage hits the stream. The end code needs at least one word, so the remainder
        // is never taken by zero.
        case 0: bad.resize(10 + rng() % (bad.size() - 10)); break;
        case 1:
          bad[10 + rng() % (bad.size() - 10)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 2: bad[10 + rng() % (bad.size() - 10)] = static_cast<std::uint8_t>(rng()); break;
        // The block stays whole and the destination shrinks instead, to a random size from 0 up to
        // the full one.
        case 3: break;
      }
      std::size_t destination = damage % 4 == 3 ? rng() % (size + 1) : size;
      decodeBoth(bad, destination);
      // The checks inside decodeBoth do not stop the test by themselves. This ends it at the first
      // disagreement and names the round and the damage.
      if (::testing::Test::HasFailure()) FAIL() << "round " << round << " damage " << damage;
    }
  }
}

TEST(BlockDecoder, BytesBehindTheOutputStayTheCallers) {
  // Copies of every chunk size end exactly where the match ends, so a block that stops before
  // unpackedSize leaves the rest of the destination as it was (and the checksum sees that).
  // With 20 bytes before the match the block is short; with 120 it is long enough for the
  // decoder's unchecked reading, and the match ends well before unpackedSize.
  for (std::uint32_t before : {20u, 120u})
    for (std::uint32_t length : {6u, 7u, 8u, 9u, 15u, 16u, 17u, 40u})
      for (std::uint32_t distance : {1u, 3u, 8u, 16u, 20u}) {
        JcStream s;
        s.width8();
        for (std::uint32_t i = 0; i < before; ++i) s.literal(i + 1, 8);
        // The coded length must be at least 2, which is why the lengths start at 6.
        s.longMatch(distance, 8, length - 4).end();  // the bonus below 128 is 4
        for (int i = 0; i < 24; ++i) s.put(0, 32);   // words after the end code, never read
        const std::uint32_t produced = before + length;
        // The longest match is 40, so at least 40 bytes behind the output must stay untouched.
        const std::uint32_t unpacked = before + 80;
        // The literals run from 1 to 120 at most and never equal 0xEE, so a stray write behind the
        // match shows up.
        Bytes expected(unpacked, 0xEE);
        for (std::uint32_t i = 0; i < before; ++i) expected[i] = static_cast<std::uint8_t>(i + 1);
        for (std::uint32_t i = before; i < produced; ++i) expected[i] = expected[i - distance];
        Bytes block = s.block(unpacked, blockChecksum(expected.data(), unpacked));
        Bytes out(unpacked, 0xEE);
        // Called directly because decodeBoth zeroes its buffers, while this checksum expects 0xEE
        // in the rest.
        DecodeResult r = BlockDecompressor::decodeBlockChecked(block.data(), block.size(),
                                                               out.data(), out.size());
        EXPECT_EQ(r.status, DecodeStatus::ok) << length << " at " << distance;
        EXPECT_EQ(r.written, produced);
        EXPECT_TRUE(out == expected) << length << " at " << distance;
      }
}
