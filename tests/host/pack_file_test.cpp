// The pack reader and the record walk: entries, records, the end of a pack and every kind of
// damage, over in-memory packs built byte by byte.
#include "pack/pack_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pack/block_decoder.h"
#include "pack/encode/block_encoder.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Shifting fixes the byte order whatever the host uses: the low byte goes first, so 0xFFFFFFF0
// becomes F0 FF FF FF.
void put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An entry is two 32-bit sizes, unpacked then stored, followed by the stored bytes. The stored
// size is measured here, but the unpacked size is the caller's to choose, so a test can declare a
// wrong one: entry(9, abcBlock) claims 9 bytes for a block that holds 8.
Bytes entry(std::uint32_t unpacked, const Bytes& stored) {
  Bytes e;
  put32(e, unpacked);
  put32(e, static_cast<std::uint32_t>(stored.size()));
  e.insert(e.end(), stored.begin(), stored.end());
  return e;
}
// Equal sizes in the header mark bytes that are kept as they are. For "hello" both sizes are 5 and
// the entry takes 8 + 5 = 13 bytes.
Bytes storedEntry(const std::string& s) {
  return entry(static_cast<std::uint32_t>(s.size()), bytesOf(s));
}

// Drops the last n bytes of its own copy. n must not exceed the size of b, or the unsigned
// subtraction wraps round and resize throws.
Bytes cut(Bytes b, std::size_t n) {
  b.resize(b.size() - n);
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The block of the eight letters abcabcab, with its checksum.
const Bytes abcBlock = {0x4A, 0x43, 0x08, 0x00, 0x00, 0x00, 0xC1, 0xCC, 0xC5,
                        0xC2, 0x56, 0x6C, 0xD8, 0x20, 0x00, 0x00, 0x0F, 0x30};

// Writes a JC stream by hand: bits into 32-bit words from bit 31 down.
struct BitStream {
  std::vector<std::uint32_t> words;
  // 32 means that the last word is full. An empty stream starts that way too, so the first bit
  // appends a word before words.back() is used.
  int used = 32;
  // Appends the low n bits of value, highest first. On an empty stream, bits(0b001, 3) leaves bits
  // 31 and 30 clear and sets bit 29, which makes the word 0x20000000. A code may run over from one
  // word into the next.
  void bits(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 32) {
        words.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) words.back() |= 1u << (31 - used);
      ++used;
    }
  }
  // Puts the tag at byte 0, the unpacked size at 2, the checksum of the unpacked data at 6 and the
  // stream from 10 on. Tests that patch a block by index depend on these offsets. Unused bits of
  // the last word stay 0.
  Bytes block(const Bytes& data) {
    Bytes b = {'J', 'C'};
    put32(b, static_cast<std::uint32_t>(data.size()));
    put32(b, blockChecksum(data.data(), data.size()));
    for (std::uint32_t w : words) put32(b, w);
    return b;
  }
};

// 45 bytes "a" in a block of exactly 46 bytes: a literal, short matches at distance 1, and
// distance-width changes that write nothing, to reach nine words.
Bytes block45in46(Bytes& data) {
  // The codes add up to 9 + 9 + 96 + 12 + 128 + 12 = 266 bits. That needs nine words, so the block
  // is 10 + 36 = 46 bytes, while the literal and the matches give 1 + 8 x 5 + 4 = 45 bytes of
  // data.
  data.assign(45, 'a');
  BitStream s;
  s.bits(0b001, 3), s.bits(0, 4), s.bits(0, 1), s.bits(1, 1);                // width 8, base 0
  s.bits(1, 1), s.bits('a', 8);                                              // literal a
  // A length field of 3 copies 5 bytes here, and 2 copies 4 on the next line. The calls are joined
  // by commas so that the loop, which has no braces, repeats all three.
  for (int i = 0; i < 8; ++i) s.bits(0b000, 3), s.bits(1, 7), s.bits(3, 2);  // 8 x 5 bytes
  s.bits(0b000, 3), s.bits(1, 7), s.bits(2, 2);                              // 4 bytes
  // Eight of these add 128 bits and no data. Without them the stream would be 138 bits, or five
  // words, and the block just 30 bytes.
  for (int i = 0; i < 8; ++i) s.bits(0b000, 3), s.bits(0, 7), s.bits(1, 2), s.bits(8, 4);
  s.bits(0, 12);  // end code
  return s.block(data);
}

// Keeps a pack and the reader over it together. Members are initialized in the order they are
// declared, so bytes has to stand before memory, which takes its pointer and size from it.
struct Opened {
  Bytes bytes;
  MemorySource memory;
  PackReader reader;
  explicit Opened(Bytes pack) : bytes(std::move(pack)), memory{bytes.data(), bytes.size(), 0} {
    reader.open(memoryByteSource(memory));
  }
};

// The pointer is tested first because a failed read reports size -1, which would turn into a huge
// length as a size_t. "<null>" also keeps a failed read apart from an empty entry, which gives "".
std::string dataOf(const std::uint8_t* p, std::int32_t n) {
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : "<null>";
}

// The next entry as text, or "<null>".
std::string next(PackReader& r) {
  // The read is a statement of its own so that it is done before the size is asked for. As two
  // arguments of one call their order would be unspecified, and the size could be that of the
  // entry before.
  const std::uint8_t* p = r.readNextEntry();
  return dataOf(p, r.lastEntrySize());
}
// Does the same as next() for the one pack that the static functions of PackFile share, so the
// result depends on the latest openSource or close.
std::string nextGlobal() {
  const std::uint8_t* p = PackFile::readNextEntry();
  return dataOf(p, PackFile::lastEntrySize());
}
}  // namespace

// The failure message's second line: each status has its own text, a value of no status none.
TEST(PackReader, StatusTexts) {
  // The last two cases cast numbers that belong to none of the nine statuses listed. A new status
  // with the value 9 would need its own text here in place of "unknown".
  const std::pair<PackStatus, const char*> cases[] = {
      {PackStatus::closed, "closed"},
      {PackStatus::reading, "reading"},
      {PackStatus::ended, "ended"},
      {PackStatus::truncatedHeader, "entry header cut short"},
      {PackStatus::truncatedData, "stored bytes cut short"},
      {PackStatus::badBlock, "compressed entry does not decode"},
      {PackStatus::readError, "read error"},
      {PackStatus::tooLarge, "entry too large to hold"},
      {PackStatus::sizeBeyondBlock, "compressed entry declares more bytes than its block can hold"},
      {static_cast<PackStatus>(9), "unknown"},
      {static_cast<PackStatus>(200), "unknown"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(packStatusText(status), text);
}

TEST(PackReader, EmptyPackOpensAndHasNoEntry) {
  Bytes empty;
  Opened o(empty);
  EXPECT_EQ(o.reader.status(), PackStatus::reading);
  EXPECT_EQ(o.reader.readNextEntry(), nullptr);
  EXPECT_EQ(o.reader.lastEntrySize(), -1);
  // No bytes at all where a header could start is a proper end of the pack. A header that has
  // begun and is not finished is damage instead.
  EXPECT_EQ(o.reader.status(), PackStatus::ended);
  EXPECT_FALSE(o.reader.failed());
}

TEST(PackReader, EntriesComeBackInOrder) {
  Bytes data45;
  Bytes b46 = block45in46(data45);
  // The stored size has to be larger than the 45 bytes it unpacks to. That case shows that an
  // entry is decoded when its sizes differ, not just when the stored size is the smaller one.
  ASSERT_EQ(b46.size(), 46u);
  struct Case {
    const char* name;
    Bytes entry;
    std::string expected;
    bool compressed;
  };
  const Case cases[] = {
      {"stored text", storedEntry("hello"), "hello", false},
      {"both sizes 0", entry(0, {}), "", false},
      {"JC block", entry(8, abcBlock), "abcabcab", true},
      {"45 bytes in a 46-byte block", entry(45, b46), std::string(data45.begin(), data45.end()),
       true},
      {"equal sizes beginning with JC are copied", entry(18, abcBlock),
       std::string(abcBlock.begin(), abcBlock.end()), false},
      {"DIR as data", storedEntry("DIR\0x\\\0"s), "DIR\0x\\\0"s, false},
  };
  Bytes pack;
  for (const Case& c : cases) pack = pack + c.entry;
  Opened o(pack);
  // Where the current entry's header starts, kept by adding up entry lengths: 0, then 8 + 5 = 13,
  // then 21 after the empty entry, then 47 after the 8 + 18 bytes of the JC block.
  std::uint64_t offset = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* p = o.reader.readNextEntry();
    // The empty entry has to give a pointer too, since null is the answer for the end of the pack
    // and for damage.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dataOf(p, o.reader.lastEntrySize()), c.expected);
    EXPECT_EQ(o.reader.lastEntry().compressed, c.compressed);
    EXPECT_EQ(o.reader.lastEntry().offset, offset);
    // Stored bytes of a memory source come back where they lie, and stay the source's; decoded
    // bytes are the reader's own, to hand over.
    if (c.compressed) {
      // Taking the entry moves the buffer to the caller without a copy, so the pointer is still p,
      // and the caller has to release it with std::free.
      std::uint8_t* taken = o.reader.takeLastEntry();
      EXPECT_EQ(taken, p);
      std::free(taken);
    } else {
      // The data starts right after the 8 header bytes, inside the pack itself. There is no buffer
      // to give away, so taking such an entry yields null and must not lead to a free.
      EXPECT_EQ(p, o.bytes.data() + offset + 8);
      EXPECT_EQ(o.reader.takeLastEntry(), nullptr);
    }
    offset += c.entry.size();
  }
  // Reading on at the end is allowed and changes nothing: each further call gives null and -1, and
  // the status stays ended.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(o.reader.readNextEntry(), nullptr);
    EXPECT_EQ(o.reader.lastEntrySize(), -1);
  }
  EXPECT_EQ(o.reader.status(), PackStatus::ended);
  o.reader.close();
  EXPECT_EQ(o.reader.readNextEntry(), nullptr);
  EXPECT_EQ(o.reader.lastEntrySize(), -1);
  EXPECT_EQ(o.reader.status(), PackStatus::closed);
}

TEST(PackReader, DamageEndsThePackAsFailed) {
  Bytes badTag = abcBlock;
  badTag[0] = 'X';
  Bytes badChecksum = abcBlock;
  // Byte 6 is the first of the checksum field, after two tag bytes and four size bytes. The stream
  // is untouched and still decodes to eight bytes, so the checksum alone gives the damage away.
  badChecksum[6] ^= 1;
  // entry() records the shortened length, 14, as the stored size. The pack is therefore complete
  // and the block is what fails, which is why the status is badBlock and not truncatedData.
  Bytes cutStream(abcBlock.begin(), abcBlock.end() - 4);  // the end code is in the last word
  Bytes noChecksum = abcBlock;
  std::memset(noChecksum.data() + 6, 0, 4);
  // The last four bytes form the word 0x80000000, whose top bit announces the literal. The
  // checksum field is 0 and so not compared, which leaves the stream itself as the reason for
  // refusal.
  Bytes literalFirst = {'J', 'C', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};  // literal, no width
  struct Case {
    const char* name;
    Bytes damaged;
    PackStatus status;
  };
  const Case cases[] = {
      {"header of 1 byte", Bytes{5}, PackStatus::truncatedHeader},
      {"header of 7 bytes", Bytes{5, 0, 0, 0, 5, 0, 0}, PackStatus::truncatedHeader},
      {"stored bytes cut short", cut(storedEntry("hello"), 1), PackStatus::truncatedData},
      {"stored bytes all missing", cut(storedEntry("hello"), 5), PackStatus::truncatedData},
      {"block cut short in the pack", cut(entry(8, abcBlock), 3), PackStatus::truncatedData},
      {"block without its tag", entry(8, badTag), PackStatus::badBlock},
      {"block checksum mismatch", entry(8, badChecksum), PackStatus::badBlock},
      {"stream ends before the end code", entry(8, cutStream), PackStatus::badBlock},
      {"block decodes to fewer bytes than the entry", entry(9, abcBlock), PackStatus::badBlock},
      {"block holds more than the entry", entry(7, abcBlock), PackStatus::badBlock},
      {"block header disagrees with the entry",
       entry(10,
             [] {
               // The entry header says 10 as well, so comparing the two declared sizes would not
               // find this. The count of decoded bytes has to be checked too.
               Bytes b = abcBlock;
               b[2] = 10;  // decodes 8 bytes, claims 10: not the entry's data either way
               return b;
             }()),
       PackStatus::badBlock},
      {"literal before a width code", entry(1, literalFirst), PackStatus::badBlock},
      {"shorter than a block header", entry(8, Bytes{'J', 'C', 8, 0}), PackStatus::badBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry behind the damage is intact, so a reader that carried on after a failure would
    // have something to return and be caught below.
    Bytes pack = storedEntry("first") + c.damaged + storedEntry("never read");
    // Anything behind a cut entry would be taken for its missing bytes: with "hello" short by one,
    // the next header's first byte would complete it. These cases therefore end the pack.
    if (c.status == PackStatus::truncatedHeader || c.status == PackStatus::truncatedData)
      pack = storedEntry("first") + c.damaged;  // the damage is at the end of the pack
    Opened o(pack);
    ASSERT_EQ(next(o.reader), "first");
    EXPECT_EQ(o.reader.readNextEntry(), nullptr);
    EXPECT_EQ(o.reader.lastEntrySize(), -1);
    EXPECT_TRUE(o.reader.failed());
    EXPECT_EQ(o.reader.status(), c.status);
    // "first" takes 8 + 5 = 13 bytes, so this is the start of the damaged entry. The reader gives
    // its offset even though it returned no data for it.
    EXPECT_EQ(o.reader.lastEntry().offset, 13u);
    EXPECT_EQ(o.reader.readNextEntry(), nullptr) << "nothing after damage";
    EXPECT_TRUE(o.reader.failed());
  }
  // The same block with its checksum field 0 is good: it carries no checksum.
  Opened good(entry(8, noChecksum));
  EXPECT_EQ(next(good.reader), "abcabcab");
  EXPECT_EQ(good.reader.lastEntry().blockChecksum, 0u);
}

namespace {
// Sources that misbehave in the ways a file or pipe can.
struct Chunked {
  MemorySource memory;
  int failAfter = -1;  // read calls before an error, -1 = never
  int calls = 0;
  int closes = 0;
};
std::int64_t oneByteRead(void* c, void* buffer, std::uint32_t size) {
  auto* s = static_cast<Chunked*>(c);
  // With failAfter 3, calls 0, 1 and 2 succeed, and the fourth and all later ones return -1. When
  // failAfter is negative the first test ends the condition and calls is not counted.
  if (s->failAfter >= 0 && s->calls++ >= s->failAfter) return -1;
  // A new ByteSource is made for each call, which works because the reading position is kept in
  // s->memory. Asking for at most one byte forces the reader to join many short reads.
  return memoryByteSource(s->memory).read(&s->memory, buffer, size ? 1 : 0);
}
// The bytes belong to the test, so there is nothing to release. The count lets a test see that a
// source is closed exactly once.
void countClose(void* c) {
  ++static_cast<Chunked*>(c)->closes;
}
// The source keeps a pointer to s, so s has to live until the reader is done with it. Without the
// remaining function the reader can't know beforehand whether an entry fits into what is left.
ByteSource chunkedSource(Chunked& s, bool withRemaining) {
  ByteSource b;
  b.context = &s;
  b.read = oneByteRead;
  b.close = countClose;
  if (withRemaining)
    b.remaining = [](void* c) {
      return memoryByteSource(static_cast<Chunked*>(c)->memory)
          .remaining(&static_cast<Chunked*>(c)->memory);
    };
  return b;
}
}  // namespace

TEST(PackReader, ShortReadsAreJoinedAndErrorsReported) {
  Bytes pack = storedEntry("abc") + entry(8, abcBlock);
  Chunked s{{pack.data(), pack.size(), 0}};
  PackReader r;
  r.open(chunkedSource(s, false));
  EXPECT_EQ(next(r), "abc");
  EXPECT_EQ(next(r), "abcabcab");
  EXPECT_EQ(r.readNextEntry(), nullptr);
  EXPECT_EQ(r.status(), PackStatus::ended);

  // The first entry takes 11 one-byte reads; an error before or after that point.
  for (int failAfter : {0, 3, 9, 10, 11, 12, 20}) {
    SCOPED_TRACE(failAfter);
    // 0 and 3 fail in the first header, 9 and 10 in its data, 11 and 12 in the second header, and
    // 20 after one byte of the block. At 11 the error falls where a pack could properly end, and
    // it still must not pass for the end.
    Chunked f{{pack.data(), pack.size(), 0}, failAfter};
    r.open(chunkedSource(f, false));
    if (failAfter >= 11) {
      EXPECT_EQ(next(r), "abc");
    }
    EXPECT_EQ(r.readNextEntry(), nullptr);
    EXPECT_EQ(r.status(), PackStatus::readError);
    EXPECT_TRUE(r.failed());
    // r outlives f, which goes out of scope with this round, so the reader has to let go of it
    // here. A source is closed once after a read error as well.
    r.close();
    EXPECT_EQ(f.closes, 1);
  }
}

TEST(PackReader, SizesBeyondThePackOrTheLimitAllocateNothing) {
  Bytes huge;
  put32(huge, 0xFFFFFFF0u);
  put32(huge, 0xFFFFFFF0u);
  huge.push_back(1);
  {
    Opened o(huge);  // the memory source tells what is left: found before allocating
    EXPECT_EQ(o.reader.readNextEntry(), nullptr);
    EXPECT_EQ(o.reader.status(), PackStatus::truncatedData);
  }
  {
    Chunked s{{huge.data(), huge.size(), 0}};
    PackReader r;
    r.setEntryLimit(1 << 20);
    r.open(chunkedSource(s, false));  // no size known: the limit stops it
    EXPECT_EQ(r.readNextEntry(), nullptr);
    EXPECT_EQ(r.status(), PackStatus::tooLarge);
  }
  {
    Bytes compressedHuge;
    put32(compressedHuge, 0xFFFFFFF0u);
    // The stored size is true and all 18 bytes are present, so nothing is cut short. The limit has
    // to be applied to the unpacked size as well, or the decoder would be asked for almost 4 GiB.
    put32(compressedHuge, 18);
    compressedHuge = compressedHuge + abcBlock;
    Opened o(compressedHuge);
    o.reader.setEntryLimit(1 << 20);
    EXPECT_EQ(o.reader.readNextEntry(), nullptr);
    EXPECT_EQ(o.reader.status(), PackStatus::tooLarge);
  }
  // Without a size known, the default limit (also set as 0) refuses more than lastEntrySize can
  // report, before allocating.
  Bytes overDefault;
  // 0x80000000 is 2147483648, one more than the largest signed 32-bit number.
  put32(overDefault, 0x80000000u);
  put32(overDefault, 0x80000000u);
  overDefault.push_back(1);
  for (std::uint32_t limit : {0x7FFFFFFFu, 0u, 5u}) {
    Chunked s{{overDefault.data(), overDefault.size(), 0}};
    PackReader r;
    // 0x7FFFFFFF stands for not calling setEntryLimit, so that round tests the default of a new
    // reader. 0 asks for the default explicitly, and 5 is an ordinary small limit.
    if (limit != 0x7FFFFFFFu) r.setEntryLimit(limit);
    r.open(chunkedSource(s, false));
    EXPECT_EQ(r.readNextEntry(), nullptr) << limit;
    EXPECT_EQ(r.status(), PackStatus::tooLarge) << limit;
    EXPECT_EQ(r.lastEntrySize(), -1) << limit;
  }
  {
    Bytes hello = storedEntry("hello");
    Opened o(hello);
    o.reader.setEntryLimit(0);  // the default again, not a limit of no bytes
    EXPECT_NE(o.reader.readNextEntry(), nullptr);
    EXPECT_EQ(o.reader.lastEntrySize(), 5);
  }
  {
    Chunked s{{nullptr, 0, 0}};
    Bytes shortPack = cut(storedEntry("hello"), 2);
    // The memory is set after s is built because shortPack comes later. It holds the 8 header
    // bytes and three of the five data bytes.
    s.memory = {shortPack.data(), shortPack.size(), 0};
    PackReader r;
    r.open(chunkedSource(s, false));  // without a size, the short read itself is the damage
    EXPECT_EQ(r.readNextEntry(), nullptr);
    EXPECT_EQ(r.status(), PackStatus::truncatedData);
  }
}

TEST(PackFileGlobal, SecondOpenClosesTheFirstAndCloseTwiceIsHarmless) {
  Bytes a = storedEntry("first pack");
  Bytes b = storedEntry("second pack");
  Chunked sa{{a.data(), a.size(), 0}};
  Chunked sb{{b.data(), b.size(), 0}};
  PackFile::openSource(chunkedSource(sa, true));
  EXPECT_EQ(nextGlobal(), "first pack");
  PackFile::openSource(chunkedSource(sb, true));
  // Opening over an open pack closes the earlier source first, and the later close() calls must
  // not close it again.
  EXPECT_EQ(sa.closes, 1);
  EXPECT_EQ(nextGlobal(), "second pack");
  EXPECT_EQ(PackFile::readNextEntry(), nullptr);
  EXPECT_FALSE(PackFile::failed());
  // The shared reader outlives this test while sa and sb do not, so the pack has to be closed
  // before the test returns.
  PackFile::close();
  PackFile::close();
  EXPECT_EQ(sb.closes, 1);
  EXPECT_EQ(sa.closes, 1);
  EXPECT_EQ(PackFile::readNextEntry(), nullptr);
  EXPECT_EQ(PackFile::lastEntrySize(), -1);
}

namespace {
// Holds copies of the path and the data, so a list of these stays valid after the walker and its
// reader are gone.
struct Seen {
  std::string kind;
  std::string path;
  std::string data;
  bool operator==(const Seen&) const = default;
};
// Lets a failed comparison print records. It gives the length of the data and not the bytes, which
// may include zeros.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.kind << " '" << s.path << "' [" << s.data.size() << "]";
}

// viewed: the entries are taken where they lie; otherwise read a byte at a time into buffers of
// their own, which a file's name must outlive the reading of its data entry in.
// deferred: the walker defers the decoding of data entries, and the walk decodes them itself
// (decodePackEntry); a block that does not decode is seen as "bad block".
std::vector<Seen> walk(const Bytes& pack, bool viewed, PackStatus& status, std::string* dropped,
                       bool deferred = false) {
  Chunked s{{pack.data(), pack.size(), 0}};
  PackReader reader;
  reader.open(viewed ? memoryByteSource(s.memory) : chunkedSource(s, true));
  PackRecordWalker walker(reader, deferred);
  std::vector<Seen> seen;
  for (PackRecord r = walker.next(); r.kind != PackRecordKind::end; r = walker.next()) {
    if (r.kind == PackRecordKind::folder) {
      seen.push_back({"folder", std::string(r.path), ""});
    } else if (r.blockSize) {
      EXPECT_TRUE(deferred && viewed) << "only a deferring walk over a view defers";
      Bytes out(r.size);
      DecodeStatus decode;
      if (decodePackEntry(r.data, r.blockSize, out.data(), r.size, decode))
        seen.push_back({"file", std::string(r.path), std::string(out.begin(), out.end())});
      else
        seen.push_back({"bad block", std::string(r.path), ""});
    } else {
      seen.push_back(
          {"file", std::string(r.path), dataOf(r.data, static_cast<std::int32_t>(r.size))});
    }
  }
  if (dropped) *dropped = walker.droppedRecord() ? std::string(walker.droppedName()) : "<none>";
  status = reader.status();
  return seen;
}
}  // namespace

TEST(PackRecords, WalkFoldersAndFiles) {
  Bytes data45;
  Bytes b46 = block45in46(data45);
  struct Case {
    const char* name;
    Bytes pack;
    std::vector<Seen> expected;
    PackStatus status;
    std::string dropped;
  };
  const Case cases[] = {
      {"empty pack", {}, {}, PackStatus::ended, "<none>"},
      {"folders then files",
       storedEntry("DIR\0Help\\\0"s) + storedEntry("DIR\0Help\\de\\\0"s) +
           storedEntry("Readme.txt\0"s) + storedEntry("text") + storedEntry("Help\\de\\a.chm\0"s) +
           entry(8, abcBlock),
       {{"folder", "Help\\", ""},
        {"folder", "Help\\de\\", ""},
        {"file", "Readme.txt", "text"},
        {"file", "Help\\de\\a.chm", "abcabcab"}},
       PackStatus::ended,
       "<none>"},
      {"an empty file goes on to the next record",
       storedEntry("empty\0"s) + entry(0, {}) + storedEntry("next\0"s) + storedEntry("x"),
       {{"file", "empty", ""}, {"file", "next", "x"}},
       PackStatus::ended,
       "<none>"},
      {"DIR as a name entry is a folder; DIR as data is data",
       storedEntry("DIR\0DIR\\\0"s) + storedEntry("DIR\\f\0"s) +
           storedEntry("DIR\0not a folder\0"s),
       {{"folder", "DIR\\", ""}, {"file", "DIR\\f", "DIR\0not a folder\0"s}},
       PackStatus::ended,
       "<none>"},
      {"DIR in other case is a file name",
       storedEntry("dir\0"s) + storedEntry("d"),
       {{"file", "dir", "d"}},
       PackStatus::ended,
       "<none>"},
      {"compressed names",
       entry(45, b46) + entry(8, abcBlock),
       {{"file", std::string(45, 'a'), "abcabcab"}},
       PackStatus::ended,
       "<none>"},
      {"name without a zero byte",
       storedEntry("plain") + storedEntry("p"),
       {{"file", "plain", "p"}},
       PackStatus::ended,
       "<none>"},
      {"DIR without its path",
       storedEntry("DIR") + storedEntry("DIR\0"s),
       {{"folder", "", ""}, {"folder", "", ""}},
       PackStatus::ended,
       "<none>"},
      {"missing data entry at the end",
       storedEntry("a\0"s) + storedEntry("1") + storedEntry("last\0"s),
       {{"file", "a", "1"}},
       PackStatus::ended,
       "last"},
      {"damaged data entry",
       storedEntry("a\0"s) + entry(9, abcBlock),
       {},
       PackStatus::badBlock,
       "a"},
  };
  for (const Case& c : cases) {
    for (bool viewed : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (viewed ? ", viewed" : ", read"));
      PackStatus status;
      std::string dropped;
      EXPECT_EQ(walk(c.pack, viewed, status, &dropped), c.expected);
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(dropped, c.dropped);
      // Decoding deferred to the walk's caller gives the same records of every undamaged pack;
      // names are decoded by the walker all the same.
      if (c.status == PackStatus::ended) {
        EXPECT_EQ(walk(c.pack, viewed, status, &dropped, true), c.expected);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(dropped, c.dropped);
      }
    }
  }
}

// A walk that defers decoding finds damage of the entry headers itself, as any walk does, and
// leaves the blocks to its caller: a block that does not decode is the caller's finding, and the
// walk goes on past it.
TEST(PackRecords, DeferredDecodingLeavesTheBlocksToTheCaller) {
  Bytes badChecksum = abcBlock;
  badChecksum[6] ^= 1;
  struct Case {
    const char* name;
    Bytes pack;
    std::vector<Seen> expected;
    PackStatus status;
  };
  const Case cases[] = {
      {"two compressed files",
       storedEntry("a\0"s) + entry(8, abcBlock) + storedEntry("b\0"s) + entry(8, abcBlock),
       {{"file", "a", "abcabcab"}, {"file", "b", "abcabcab"}},
       PackStatus::ended},
      {"a bad block, and the walk goes on",
       storedEntry("a\0"s) + entry(8, badChecksum) + storedEntry("b\0"s) + storedEntry("x"),
       {{"bad block", "a", ""}, {"file", "b", "x"}},
       PackStatus::ended},
      {"a block of another size than its entry",
       storedEntry("a\0"s) + entry(9, abcBlock),
       {{"bad block", "a", ""}},
       PackStatus::ended},
      {"a block cut short by the pack's end is the reader's finding",
       storedEntry("a\0"s) + cut(entry(8, abcBlock), 3),
       {},
       PackStatus::truncatedData},
      {"an entry larger than its block can hold is the reader's finding",
       storedEntry("a\0"s) + entry(0x10000000, abcBlock),
       {},
       PackStatus::sizeBeyondBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackStatus status;
    EXPECT_EQ(walk(c.pack, true, status, nullptr, true), c.expected);
    EXPECT_EQ(status, c.status);
  }
}

// What the reader tells of a deferred entry: its block where the source's view has it, the block's
// size as the entry's size, and the size it decodes to; a source without a view decodes as always.
TEST(PackReader, DeferredEntryIsItsBlockInTheView) {
  Bytes pack = storedEntry("plain") + entry(8, abcBlock);
  Opened o(pack);
  const std::uint8_t* plain = o.reader.readNextEntry(true);
  ASSERT_EQ(dataOf(plain, o.reader.lastEntrySize()), "plain");
  EXPECT_FALSE(o.reader.lastEntry().deferred) << "a stored entry has nothing to defer";
  const std::uint8_t* block = o.reader.readNextEntry(true);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block, o.bytes.data() + 13 + 8);
  EXPECT_TRUE(o.reader.lastEntry().deferred);
  EXPECT_EQ(o.reader.lastEntrySize(), static_cast<std::int32_t>(abcBlock.size()));
  EXPECT_EQ(o.reader.lastEntry().unpackedSize, 8u);
  EXPECT_EQ(o.reader.takeLastEntry(), nullptr) << "the view's bytes are not the reader's to give";
  EXPECT_EQ(o.reader.readNextEntry(true), nullptr);
  EXPECT_EQ(o.reader.status(), PackStatus::ended);

  Chunked s{{pack.data(), pack.size(), 0}};
  PackReader read;
  read.open(chunkedSource(s, true));
  ASSERT_NE(read.readNextEntry(true), nullptr);
  const std::uint8_t* decoded = read.readNextEntry(true);
  EXPECT_EQ(dataOf(decoded, read.lastEntrySize()), "abcabcab");
  EXPECT_FALSE(read.lastEntry().deferred);
}

TEST(PackRecords, EntryTextStopsAtTheEntryEnd) {
  // With size 4 the text ends at the zero in third place, and with size 1 it ends before that zero
  // is reached. Neither the zero nor the c behind it may show up.
  const std::uint8_t bytes[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(PackRecordWalker::entryText(bytes, 4), "ab");
  EXPECT_EQ(PackRecordWalker::entryText(bytes, 1), "a");
  EXPECT_EQ(PackRecordWalker::entryText(bytes, 0), "");
  EXPECT_EQ(PackRecordWalker::entryText(nullptr, 4), "");
}
