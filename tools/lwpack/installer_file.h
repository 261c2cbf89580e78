// The payload inside a finished installer (host only): what lwpack list, verify and unpack read
// when they are given a LibWeaveSetup.exe instead of a pack, signed or not.
//
// The build places the payload in the program's read-only data right after its seal
// (pack/payload_seal.h: "LWSEAL01", the payload's length, its CRC-32). findInstallerPayload looks
// at every place where the seal's magic stands, in file order, and takes the first whose length
// fits into the rest of the file and whose CRC matches the bytes it covers; what comes before
// (the program) and after it (other data, an Authenticode signature appended at the end) does not
// matter. When no seal matches its bytes, the result tells whether some magic with a fitting
// length was there (damaged: the payload or its seal was changed) or none at all (none: not an
// installer with a sealed payload). The program's own copy of the magic, which its check of the
// seal uses, is such a place too; it is simply not a seal that matches.
//
// readPayloadHeader walks the payload's header as the installer does (readInstallPayload, the
// counts read as readDecimal reads them) and also keeps the download locations and the file
// count text, which the installer steps over.
//
// Any bytes are accepted; nothing is read outside the given span; the results point into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class SealSearch : std::uint8_t { none, damaged, found };

struct SealedPayload {
  SealSearch result = SealSearch::none;
  std::size_t sealOffset = 0;  // of the seal that matched, or of the first one that fitted
  std::span<const std::uint8_t> payload;  // when found
};

struct PayloadHeader {
  std::string versionText;
  std::int32_t locationCount = 0;
  std::vector<std::string> downloadLocations;
  std::string fileCountText;
  std::span<const std::uint8_t> pack;
};

// A Windows program: the file begins with "MZ". No pack begins so: its first entry would
// announce at least 0x5A4D (23117) bytes for a folder record or a file name.
bool isProgramFile(std::span<const std::uint8_t> file);
SealedPayload findInstallerPayload(std::span<const std::uint8_t> file);
PayloadHeader readPayloadHeader(std::span<const std::uint8_t> payload);
