// A file given to lwpack as an installer: the search for its sealed payload, the walk of the
// payload's header and the check of its pack, on arbitrary bytes. With the first byte 0xFF the
// rest is taken as a payload and sealed inside a small program first, so that the header walk
// and the pack check see payloads whose seal matches. Nothing may read outside the file; a
// payload found must lie inside it and match its seal; the pack must lie inside the payload.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/encode/pack_check.h"
#include "pack/payload_seal.h"
#include "tools/lwpack/installer_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file;
  const bool wrapped = size && data[0] == 0xFF;
  if (wrapped) {
    const std::string program = "MZ\x90 a program with the magic LWSEAL01 in its code";
    file.assign(program.begin(), program.end());
    std::uint8_t seal[PayloadSeal::size];
    writePayloadSeal(seal, data + 1, static_cast<std::uint32_t>(size - 1));
    file.insert(file.end(), seal, seal + sizeof seal);
    file.insert(file.end(), data + 1, data + size);
    file.insert(file.end(), {'s', 'i', 'g', 'n', 'e', 'd'});
  } else {
    file.assign(data, data + size);  // an exact copy, so reads past its end are caught
  }
  const std::uint8_t* begin = file.data();
  const std::uint8_t* end = begin + file.size();
  SealedPayload found = findInstallerPayload(file);
  if (wrapped && found.result != SealSearch::found) std::abort();
  if (found.result != SealSearch::found) return 0;
  const std::uint8_t* payload = found.payload.data();
  if (payload < begin || payload + found.payload.size() > end) std::abort();
  if (crc32Update(0, payload, found.payload.size()) != payloadSealCrc(payload - PayloadSeal::size))
    std::abort();
  PayloadHeader header = readPayloadHeader(found.payload);
  if (!header.pack.empty() &&
      (header.pack.data() < payload ||
       header.pack.data() + header.pack.size() > payload + found.payload.size()))
    std::abort();
  PackCheck check = PackCheck::run(header.pack, true, 1 << 22);
  for (const CheckedRecord& r : check.records)
    if (r.kind == PackRecordKind::file && r.data.size() != r.entry.unpackedSize) std::abort();
  return 0;
}
