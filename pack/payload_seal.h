// The payload seal: 16 bytes that the build places in the installer's read-only data directly
// before the payload (the block between payloadStart and packEnd), outside the payload's own
// layout, so that the installer and the author's tools can tell an intact payload from a damaged
// one before anything is unpacked:
//   "LWSEAL01" (8 bytes)  payload length (u32 LE)  CRC-32 of the payload (u32 LE)
// The CRC is the common one (reflected polynomial 0xEDB88320, initial value and final xor
// 0xFFFFFFFF), as zlib's crc32 computes it; crc32Update continues a CRC over a further span, so
// the check can run alongside another pass over the same bytes.
//
// writePayloadSeal fills the 16 bytes for a payload. sealedPayloadSize reads a seal: it gives the
// payload length when the magic is there and the length fits into the bytes available after the
// seal, else -1; it does not look at the CRC, which the caller checks over the bytes it takes
// (payloadSealCrc gives the stored value). Any bytes are accepted; nothing is read outside the
// given span.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PayloadSeal {

inline constexpr char magic[8] = {'L', 'W', 'S', 'E', 'A', 'L', '0', '1'};
inline constexpr std::size_t size = 16;

}  // namespace PayloadSeal

// CRC-32 of [data, data + length), continuing from crc (0 for a fresh one).
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

void writePayloadSeal(std::uint8_t seal[PayloadSeal::size], const std::uint8_t* payload,
                      std::uint32_t length);
// The payload length a seal at seal[0..available) announces, or -1.
std::int64_t sealedPayloadSize(const std::uint8_t* seal, std::size_t available);
std::uint32_t payloadSealCrc(const std::uint8_t* seal);
