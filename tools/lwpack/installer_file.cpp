#include "tools/lwpack/installer_file.h"

#include <algorithm>
#include <string_view>

#include "pack/decimal.h"
#include "pack/payload.h"
#include "pack/payload_seal.h"

bool isProgramFile(std::span<const std::uint8_t> file) {
  return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

SealedPayload findInstallerPayload(std::span<const std::uint8_t> file) {
  SealedPayload out;
  const auto* begin = file.data();
  const auto* end = begin + file.size();
  const auto* magicEnd =
      reinterpret_cast<const std::uint8_t*>(PayloadSeal::magic) + sizeof PayloadSeal::magic;
  for (const std::uint8_t* at = begin; at < end; ++at) {
    at = std::search(at, end, reinterpret_cast<const std::uint8_t*>(PayloadSeal::magic), magicEnd);
    if (at == end) break;
    const std::size_t offset = static_cast<std::size_t>(at - begin);
    std::int64_t length = sealedPayloadSize(at, file.size() - offset);
    if (length < 0) continue;
    const std::uint8_t* payload = at + PayloadSeal::size;
    const auto size = static_cast<std::size_t>(length);
    if (crc32Update(0, payload, size) == payloadSealCrc(at)) {
      out.result = SealSearch::found;
      out.sealOffset = offset;
      out.payload = {payload, size};
      return out;
    }
    if (out.result == SealSearch::none) {
      out.result = SealSearch::damaged;
      out.sealOffset = offset;
    }
  }
  return out;
}

PayloadHeader readPayloadHeader(std::span<const std::uint8_t> payload) {
  PayloadHeader h;
  const std::uint8_t* cursor = payload.data();
  const std::uint8_t* end = cursor + payload.size();
  h.versionText = std::string(takePayloadText(cursor, end));
  h.locationCount = readDecimal(takePayloadText(cursor, end));
  for (std::int32_t i = 1; i <= h.locationCount && cursor < end; ++i)
    h.downloadLocations.emplace_back(takePayloadText(cursor, end));
  h.fileCountText = std::string(takePayloadText(cursor, end));
  // The installer's own walk decides where the pack starts; both walks must agree.
  InstallPayload installer = readInstallPayload(payload.data(), end);
  h.pack = {installer.packBytes, installer.packLength};
  return h;
}
