#include "pack/payload_seal.h"

namespace {

// The tables of the reflected polynomial: entry[0] is the byte-wise table, entry[k] advances a
// byte that stands k bytes earlier, so eight bytes are taken in one step (the whole payload and
// every installed file pass through here at every run). They are filled at the first use, so that
// the 8 KiB lie in zeroed memory rather than in the program file, and no code runs for them before
// the program's own first step. The installer computes checksums on its main thread only; the
// host tools' threads are served by the compiler's guard of the local static.
struct CrcTable {
  std::uint32_t entry[8][256];
  CrcTable() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
      for (int k = 1; k < 8; ++k)
        entry[k][n] = (entry[k - 1][n] >> 8) ^ entry[0][entry[k - 1][n] & 0xFF];
  }
};
const CrcTable& crcTable() {
  static const CrcTable table;
  return table;
}

std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void writeU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  crc = ~crc;
  std::size_t i = 0;
  const auto& e = crcTable().entry;
  for (; i + 8 <= length; i += 8) {
    std::uint32_t a = crc ^ readU32(data + i), b = readU32(data + i + 4);
    crc = e[7][a & 0xFF] ^ e[6][(a >> 8) & 0xFF] ^ e[5][(a >> 16) & 0xFF] ^ e[4][a >> 24] ^
          e[3][b & 0xFF] ^ e[2][(b >> 8) & 0xFF] ^ e[1][(b >> 16) & 0xFF] ^ e[0][b >> 24];
  }
  for (; i < length; ++i) crc = e[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void writePayloadSeal(std::uint8_t seal[PayloadSeal::size], const std::uint8_t* payload,
                      std::uint32_t length) {
  for (std::size_t i = 0; i < sizeof PayloadSeal::magic; ++i)
    seal[i] = static_cast<std::uint8_t>(PayloadSeal::magic[i]);
  writeU32(seal + 8, length);
  writeU32(seal + 12, crc32Update(0, payload, length));
}

std::int64_t sealedPayloadSize(const std::uint8_t* seal, std::size_t available) {
  if (available < PayloadSeal::size) return -1;
  for (std::size_t i = 0; i < sizeof PayloadSeal::magic; ++i)
    if (seal[i] != static_cast<std::uint8_t>(PayloadSeal::magic[i])) return -1;
  std::uint32_t length = readU32(seal + 8);
  if (length > available - PayloadSeal::size) return -1;
  return length;
}

std::uint32_t payloadSealCrc(const std::uint8_t* seal) {
  return readU32(seal + 12);
}
