// The pack reader and the record walk on arbitrary bytes: walked as the installer walks a pack
// (through the global PackFile reader, with short reads when the first byte is odd) and checked
// as lwpack checks one. Nothing may read or write outside a buffer; a record's data must be
// exactly its stated size; null must always come with size -1 and stay null.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pack/encode/pack_check.h"
#include "pack/pack_file.h"

namespace {
struct Slow {
  MemorySource memory;
};
std::int64_t slowRead(void* c, void* buffer, std::uint32_t size) {
  auto* s = static_cast<Slow*>(c);
  std::uint32_t n = size > 3 ? 3 : size;  // never more than 3 bytes per call
  return memoryByteSource(s->memory).read(&s->memory, buffer, n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Slow slow{{data, size, 0}};
  ByteSource source = memoryByteSource(slow.memory);
  if (size && (data[0] & 1)) {
    source.context = &slow;
    source.read = slowRead;
    source.remaining = nullptr;
    source.view = nullptr;  // every byte through the short reads
  }
  PackFile::openSource(source);
  PackFile::reader().setEntryLimit(1 << 22);  // keeps hostile sizes from exhausting memory
  PackRecordWalker walker(PackFile::reader());
  std::uint64_t sum = 0;
  for (PackRecord r = walker.next(); r.kind != PackRecordKind::end; r = walker.next()) {
    for (char c : r.path) sum += static_cast<unsigned char>(c);
    for (std::uint32_t i = 0; i < r.size; ++i) sum += r.data[i];  // touches every byte
  }
  if (PackFile::readNextEntry() != nullptr || PackFile::lastEntrySize() != -1) std::abort();
  bool failed = PackFile::failed();
  PackFile::close();

  PackCheck check = PackCheck::run({data, size}, true, 1 << 22);
  if (check.damaged != failed) std::abort();  // both ways of reading agree
  for (const CheckedRecord& r : check.records)
    if (r.kind == PackRecordKind::file && r.data.size() != r.entry.unpackedSize) std::abort();
  return static_cast<int>(sum & 0);
}
