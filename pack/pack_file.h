// Pack files: the reader of the add-on's packed tree and the walk over its records.
//
// A pack is a run of entries and nothing else: unpackedSize (u32 LE), packedSize (u32 LE), then
// packedSize stored bytes. Equal sizes mean the bytes are the data unchanged; different sizes mean
// the bytes are one JC block that decodes to unpackedSize bytes. On the entries sit two records:
// a folder record is one entry "DIR\0" + folder path ending in a backslash + "\0"; a file record
// is a name entry (path + "\0") followed by a data entry (the file's bytes).
//
// PackReader reads entries one at a time through a ByteSource (a context pointer and plain
// function pointers, so the installer's Win32 file and the host's memory or stdio read through
// the same logic). readNextEntry returns the entry's data, owned by the reader and valid until
// the next read or close, or null (a stored entry of a source with a view lies in the source
// itself, valid as long as the source). Null is either the clean end of the pack or damage, and the
// reader tells them apart through status(): a header cut short (1 to 7 bytes), stored bytes cut
// short, a compressed entry whose block does not decode cleanly to exactly unpackedSize bytes
// (bad stream, checksum mismatch, a block header that disagrees with the entry), a read error
// and an entry larger than the reader can hold all end the pack as failed, never as good data.
// Nothing past such a point is read; after null every further read returns null again.
// Hostile input cannot make the reader read or write outside its buffers; the sizes in a header
// are checked before anything is allocated for them: the stored bytes against what the source
// still holds, and a compressed entry's size against what its block can decode to at most.
//
// PackFile:: is the installer's interface: one global reader, one pack at a time;
// PackFile::openSource binds a source (the installer's payload in memory) to it.
//
// PackRecordWalker turns the entries of a reader into records. The name of a file record stays
// where its entry lies: the walker takes the name entry's buffer over from the reader, so that
// reading the data entry does not free it (a stored entry in the source's view needs nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pack/block_decoder.h"

// Reads up to size bytes into buffer; returns the number read (0 at the end), or -1 on a read
// error. remaining (optional, may be null) returns how many bytes are still unread, or -1 when
// the source cannot tell. view (optional) is for bytes that already lie in memory: it returns
// where the next size bytes lie and moves past them, or null (not moving) when fewer are left;
// the reader then takes stored bytes and blocks from there instead of copying them. close
// (optional) releases what the context holds.
struct ByteSource {
  void* context = nullptr;
  std::int64_t (*read)(void* context, void* buffer, std::uint32_t size) = nullptr;
  std::int64_t (*remaining)(void* context) = nullptr;
  void (*close)(void* context) = nullptr;
  const std::uint8_t* (*view)(void* context, std::uint32_t size) = nullptr;
};

// A source over bytes in memory (the fuzzer, the host tools, the installer's own payload and
// tests), with a view. The bytes are not owned and must stay valid while the pack is open.
struct MemorySource {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
};
ByteSource memoryByteSource(MemorySource& memory);

enum class PackStatus : std::uint8_t {
  closed,           // no pack open
  reading,          // open, entries still to come
  ended,            // the last entry was read and the pack ended cleanly after it
  truncatedHeader,  // 1 to 7 bytes where an entry header should be
  truncatedData,    // fewer stored bytes than the header announces
  badBlock,         // a compressed entry that does not decode cleanly
  readError,        // the source reported an error
  tooLarge,         // an entry the reader cannot hold (over the limit, or out of memory)
  sizeBeyondBlock,  // a compressed entry larger than its block can decode to (block_bound.h)
};

// True for every status that means the pack is damaged or could not be read to its end.
bool packStatusFailed(PackStatus status);
std::string_view packStatusText(PackStatus status);

// What the reader knows of the entry it read last, also when that entry was damaged.
struct PackEntryInfo {
  std::uint64_t offset = 0;  // of the entry header in the pack
  std::uint32_t unpackedSize = 0;
  std::uint32_t packedSize = 0;
  bool compressed = false;
  bool deferred = false;  // a compressed entry returned as its block, not decoded (readNextEntry)
  std::uint32_t blockChecksum = 0;         // as carried by the block; 0 = none
  DecodeStatus decode = DecodeStatus::ok;  // of a compressed entry
};

class PackReader {
 public:
  PackReader() = default;
  PackReader(const PackReader&) = delete;
  PackReader& operator=(const PackReader&) = delete;
  ~PackReader() { close(); }

  // Closes what is open and starts reading source. The source is closed by close().
  void open(const ByteSource& source);
  // With deferDecoding, a compressed entry of a source with a view is not decoded: the data
  // returned is its block where the view has it (lastEntry().deferred), checked against its
  // header as any entry is, and the caller decodes it with decodePackEntry, at a time and on a
  // thread of its choosing. Its damage is then the caller's to find; the reader goes on.
  const std::uint8_t* readNextEntry(bool deferDecoding = false);
  // The byte count of the data last returned (a deferred entry's: its block's); -1 after null,
  // before any entry and when closed.
  std::int32_t lastEntrySize() const { return returned_ ? static_cast<std::int32_t>(size_) : -1; }
  // Hands the data last returned over to the caller, who frees it with std::free; the reader no
  // longer holds it (lastEntrySize still tells its size). Null when there is none, and for a
  // stored entry that lies in the source's view (the caller has it there already).
  std::uint8_t* takeLastEntry();
  void close();

  PackStatus status() const { return status_; }
  bool failed() const { return packStatusFailed(status_); }
  const PackEntryInfo& lastEntry() const { return info_; }
  // Largest unpackedSize or packedSize accepted; larger entries end the pack as tooLarge. Also
  // the way tests and the fuzzer keep allocations small. The default is the largest size that
  // lastEntrySize can report, which 0 also stands for.
  void setEntryLimit(std::uint32_t limit) { limit_ = limit; }
  // Ends the pack with a failed status.
  void stop(PackStatus status);

 private:
  bool readFully(void* buffer, std::uint32_t size, std::uint32_t& got);
  const std::uint8_t* fail(PackStatus status);

  ByteSource source_{};
  PackStatus status_ = PackStatus::closed;  // closed exactly when no source is bound
  std::uint8_t* entry_ = nullptr;
  const std::uint8_t* viewed_ = nullptr;  // the last stored entry, where the source's view has it
  bool returned_ = false;                 // the last read returned data, of size_ bytes
  std::uint32_t size_ = 0;
  std::uint64_t offset_ = 0;
  std::uint32_t limit_ = 0;  // 0: the default
  PackEntryInfo info_{};
};

namespace PackFile {
void openSource(const ByteSource& source);
const std::uint8_t* readNextEntry();
std::int32_t lastEntrySize();
void close();
// The walk ended on damage rather than at the end of the pack.
bool failed();
PackReader& reader();
}  // namespace PackFile

// The rule for a compressed entry's bytes: true when block (packedSize bytes) decodes cleanly to
// exactly unpackedSize bytes into out and the block's own header repeats that size; status gets
// the decoder's finding. False for anything else, which the reader reports as badBlock. Touches
// nothing but out; safe to call for different entries on different threads.
bool decodePackEntry(const std::uint8_t* block, std::uint32_t packedSize, std::uint8_t* out,
                     std::uint32_t unpackedSize, DecodeStatus& status);

inline constexpr std::string_view packFolderTag = "DIR";

enum class PackRecordKind : std::uint8_t { end, folder, file };

struct PackRecord {
  PackRecordKind kind = PackRecordKind::end;
  std::string_view path;  // folder path (with its backslash) or file path; valid until next()
  const std::uint8_t* data = nullptr;  // a file's bytes; valid until next()
  std::uint32_t size = 0;
  // Of a walker that defers decoding, for a compressed file: data is the block, of blockSize
  // bytes, that decodes to the file's size bytes (decodePackEntry), valid as long as the source.
  // 0 for every other record.
  std::uint32_t blockSize = 0;
};

class PackRecordWalker {
 public:
  // With deferData, the data entries of files are read with deferred decoding (readNextEntry);
  // names are always decoded.
  explicit PackRecordWalker(PackReader& reader, bool deferData = false)
      : reader_(reader), deferData_(deferData) {}
  PackRecordWalker(const PackRecordWalker&) = delete;
  PackRecordWalker& operator=(const PackRecordWalker&) = delete;
  ~PackRecordWalker();

  // The next record; kind end when the entries are over (the reader's status tells whether the
  // pack ended cleanly), or when a name entry is the last entry (the name is dropped).
  PackRecord next();

  // The text at the start of an entry, up to its first zero byte or the entry's end.
  static std::string_view entryText(const std::uint8_t* data, std::size_t size);

  // After next() gave a record: the byte count of the name entry of a file record. After
  // next() gave end because the data entry was missing: that name (empty otherwise).
  std::uint32_t nameEntrySize() const { return nameEntrySize_; }
  bool droppedRecord() const { return dropped_; }
  std::string_view droppedName() const { return dropped_ ? name_ : std::string_view(); }

 private:
  PackReader& reader_;
  std::uint8_t* nameEntry_ = nullptr;  // the name entry's buffer, taken from the reader
  std::string_view name_;              // the last file record's name, inside its entry
  std::uint32_t nameEntrySize_ = 0;
  bool dropped_ = false;
  bool deferData_ = false;
};
