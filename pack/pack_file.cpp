#include "pack/pack_file.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "pack/block_bound.h"

namespace {
// Joins single bytes, so neither the pointer's alignment nor the host's byte order matters: 10 27
// 00 00 gives 0x2710, which is 10000.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::int64_t memoryRead(void* context, void* buffer, std::uint32_t size) {
  auto* m = static_cast<MemorySource*>(context);
  std::size_t left = m->position < m->size ? m->size - m->position : 0;
  std::size_t n = size < left ? size : left;
  if (n) std::memcpy(buffer, m->bytes + m->position, n);
  m->position += n;
  return static_cast<std::int64_t>(n);
}

std::int64_t memoryRemaining(void* context) {
  auto* m = static_cast<MemorySource*>(context);
  return static_cast<std::int64_t>(m->position < m->size ? m->size - m->position : 0);
}

const std::uint8_t* memoryView(void* context, std::uint32_t size) {
  auto* m = static_cast<MemorySource*>(context);
  // Subtracting instead of adding position and size keeps the test from wrapping around. The
  // position moves only when the whole range fits.
  if (m->position > m->size || size > m->size - m->position) return nullptr;
  const std::uint8_t* at = m->bytes + m->position;
  m->position += size;
  return at;
}

// Every buffer is at least one byte, so an empty entry still has an address to return.
std::uint8_t* allocate(std::uint32_t size) {
  return static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
}
}  // namespace

ByteSource memoryByteSource(MemorySource& memory) {
  ByteSource s;
  s.context = &memory;
  s.read = memoryRead;
  s.remaining = memoryRemaining;
  s.view = memoryView;
  return s;
}

// Failed means anything but the three named states, so a status added later counts as failed
// unless it is listed here.
bool packStatusFailed(PackStatus status) {
  return status != PackStatus::closed && status != PackStatus::reading &&
         status != PackStatus::ended;
}

std::string_view packStatusText(PackStatus status) {
  // The texts in the order of the statuses.
  static constexpr std::string_view texts[] = {
      "closed",
      "reading",
      "ended",
      "entry header cut short",
      "stored bytes cut short",
      "compressed entry does not decode",
      "read error",
      "entry too large to hold",
      "compressed entry declares more bytes than its block can hold",
  };
  static_assert(std::size(texts) == static_cast<unsigned>(PackStatus::sizeBeyondBlock) + 1);
  unsigned n = static_cast<unsigned>(status);
  return n < std::size(texts) ? texts[n] : "unknown";
}

// The entry limit is kept from one pack to the next; the position and the entry information start
// over.
void PackReader::open(const ByteSource& source) {
  close();
  source_ = source;
  status_ = PackStatus::reading;
  offset_ = 0;
  returned_ = false;
  info_ = PackEntryInfo{};
}

std::uint8_t* PackReader::takeLastEntry() {
  // A viewed entry belongs to the source and must not reach std::free, so it gives null. returned_
  // stays set, which keeps lastEntrySize valid after the transfer.
  std::uint8_t* taken = returned_ && !viewed_ ? entry_ : nullptr;
  if (taken) entry_ = nullptr;
  return taken;
}

void PackReader::close() {
  // The status guards against releasing the source twice. After a failure it is not closed, so the
  // source is still released here.
  if (status_ != PackStatus::closed && source_.close) source_.close(source_.context);
  source_ = ByteSource{};
  status_ = PackStatus::closed;
  std::free(entry_);
  entry_ = nullptr;
  viewed_ = nullptr;
  returned_ = false;
}

void PackReader::stop(PackStatus status) {
  if (status_ != PackStatus::closed) fail(status);
}

// Leaves the source bound and info_ filled, so a caller can still ask which entry was damaged.
const std::uint8_t* PackReader::fail(PackStatus status) {
  status_ = status;
  viewed_ = nullptr;
  std::free(entry_);
  entry_ = nullptr;
  returned_ = false;
  return nullptr;
}

// Loops because a source may deliver less than was asked for. False means a read error only; an
// early end returns true with got below size.
bool PackReader::readFully(void* buffer, std::uint32_t size, std::uint32_t& got) {
  got = 0;
  while (got < size) {
    std::int64_t n =
        source_.read(source_.context, static_cast<std::uint8_t*>(buffer) + got, size - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool decodePackEntry(const std::uint8_t* block, std::uint32_t packedSize, std::uint8_t* out,
                     std::uint32_t unpackedSize, DecodeStatus& status) {
  DecodeResult r = BlockDecompressor::decodeBlockChecked(block, packedSize, out, unpackedSize);
  status = r.status;
  // The block's own header must repeat the entry's size; a block that decodes cleanly to some
  // other size is not this entry's data.
  return r.status == DecodeStatus::ok && r.written == unpackedSize &&
         blockUnpackedSize(block, packedSize) == unpackedSize;
}

const std::uint8_t* PackReader::readNextEntry(bool deferDecoding) {
  // The entry read before is over, whatever comes next.
  returned_ = false;
  viewed_ = nullptr;
  std::free(entry_);
  entry_ = nullptr;
  if (status_ != PackStatus::reading || !source_.read) return nullptr;

  std::uint8_t header[8];
  std::uint32_t got = 0;
  if (!readFully(header, sizeof header, got)) return fail(PackStatus::readError);
  if (got == 0) {
    status_ = PackStatus::ended;
    return nullptr;
  }
  info_ = PackEntryInfo{};
  info_.offset = offset_;
  if (got < sizeof header) return fail(PackStatus::truncatedHeader);
  const std::uint32_t unpacked = le32(header);
  const std::uint32_t packed = le32(header + 4);
  info_.unpackedSize = unpacked;
  info_.packedSize = packed;
  info_.compressed = unpacked != packed;
  offset_ += sizeof header;

  // A header that announces more than the pack holds is damage, found before allocating for it.
  if (source_.remaining) {
    std::int64_t left = source_.remaining(source_.context);
    if (left >= 0 && packed > static_cast<std::uint64_t>(left))
      return fail(PackStatus::truncatedData);
  }
  const std::uint32_t limit = limit_ ? limit_ : 0x7FFFFFFF;
  if (unpacked > limit || packed > limit) return fail(PackStatus::tooLarge);
  // A block's words can write only so much; a header claiming more is refused unallocated.
  if (info_.compressed && unpacked > blockOutputBound(packed)) {
    if (packed >= 10) return fail(PackStatus::sizeBeyondBlock);
    info_.decode = DecodeStatus::badTag;  // not even a block's header
    return fail(PackStatus::badBlock);
  }
  // Bytes that lie in memory already are taken where they lie, not copied; others are read into
  // a buffer of their own, which a stored entry then keeps as its data (and fail releases).
  const std::uint8_t* stored = nullptr;
  if (source_.view) {
    stored = source_.view(source_.context, packed);
    if (!stored) return fail(PackStatus::truncatedData);
  } else {
    stored = entry_ = allocate(packed);
    if (!entry_) return fail(PackStatus::tooLarge);
    bool read = readFully(entry_, packed, got);
    if (!read || got < packed)
      return fail(read ? PackStatus::truncatedData : PackStatus::readError);
  }
  if (info_.compressed && packed >= 10) info_.blockChecksum = le32(stored + 6);
  info_.deferred = info_.compressed && deferDecoding && !entry_;
  if (info_.compressed && !info_.deferred) {
    std::uint8_t* copy = entry_;  // the packed bytes, when they were read into a buffer
    entry_ = allocate(unpacked);
    bool clean = entry_ && decodePackEntry(stored, packed, entry_, unpacked, info_.decode);
    std::free(copy);
    if (!entry_) return fail(PackStatus::tooLarge);
    if (!clean) return fail(PackStatus::badBlock);
    stored = entry_;
  }
  viewed_ = entry_ ? nullptr : stored;
  offset_ += packed;
  returned_ = true;
  size_ = info_.deferred ? packed : unpacked;
  return stored;
}

namespace {
// Shared by all PackFile functions, so opening a second pack closes the first and ends the life of
// its buffered entry.
PackReader globalReader;
}  // namespace

namespace PackFile {
void openSource(const ByteSource& source) {
  globalReader.open(source);
}
const std::uint8_t* readNextEntry() {
  return globalReader.readNextEntry();
}
std::int32_t lastEntrySize() {
  return globalReader.lastEntrySize();
}
void close() {
  globalReader.close();
}
bool failed() {
  return globalReader.failed();
}
PackReader& reader() {
  return globalReader;
}
}  // namespace PackFile

PackRecordWalker::~PackRecordWalker() {
  std::free(nameEntry_);
}

// Copies nothing: the result points into data and lives only as long as it. Without a zero byte
// the text is the whole entry.
std::string_view PackRecordWalker::entryText(const std::uint8_t* data, std::size_t size) {
  if (!data) return {};
  const void* zero = std::memchr(data, 0, size);
  std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size;
  return {reinterpret_cast<const char*>(data), n};
}

PackRecord PackRecordWalker::next() {
  PackRecord record;
  dropped_ = false;
  nameEntrySize_ = 0;
  std::free(nameEntry_);
  nameEntry_ = nullptr;
  const std::uint8_t* entry = reader_.readNextEntry();
  if (!entry) return record;
  std::uint32_t size = static_cast<std::uint32_t>(reader_.lastEntrySize());
  std::string_view text = entryText(entry, size);
  if (text == packFolderTag) {
    record.kind = PackRecordKind::folder;
    record.path = size > 4 ? entryText(entry + 4, size - 4) : std::string_view();
    return record;
  }
  nameEntry_ = reader_.takeLastEntry();
  name_ = text;
  nameEntrySize_ = size;
  const std::uint8_t* data = reader_.readNextEntry(deferData_);
  if (!data) {
    dropped_ = true;
    return record;
  }
  record.kind = PackRecordKind::file;
  record.path = text;
  record.data = data;
  record.size = static_cast<std::uint32_t>(reader_.lastEntrySize());
  if (reader_.lastEntry().deferred) {
    record.blockSize = record.size;
    record.size = reader_.lastEntry().unpackedSize;
  }
  return record;
}
