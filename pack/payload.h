// The installer payload: the block of bytes the installer carries between payloadStart and
// packEnd. Layout, with nothing between the fields and no length stored anywhere:
//   version text '\0'  location count (decimal) '\0'  count x (location '\0')
//   file count (decimal) '\0'  pack bytes ... up to packEnd
//
// readInstallPayload walks the header as the installer always has: counts are read as
// readDecimal reads them, a count of 0 or less steps over nothing, and the pack runs from the
// byte after the file count to the end of the block. The block is not validated (it is built by
// us and linked into the program), but the walk never leaves it: a text without its zero byte
// ends at the block's end, and the pack is then empty.
//
// layoutInstallPayload (host side) writes the same layout; readInstallPayload of its output gives
// back the version and the pack unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct InstallPayload {
  std::string_view versionText;  // points into the block
  const std::uint8_t* packBytes = nullptr;
  std::uint32_t packLength = 0;
};

InstallPayload readInstallPayload(const std::uint8_t* payloadStart, const std::uint8_t* packEnd);
// One text field of the layout: the bytes at cursor up to its zero byte (or end), cursor moved
// past the zero. Every reader of the layout walks it with this.
std::string_view takePayloadText(const std::uint8_t*& cursor, const std::uint8_t* end);
