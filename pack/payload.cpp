#include "pack/payload.h"

#include "pack/decimal.h"

namespace {
// The text at cursor up to its zero byte (or the end of the block); advances past the zero.
std::string_view takeText(const std::uint8_t*& cursor, const std::uint8_t* end) {
  const std::uint8_t* start = cursor;
  while (cursor < end && *cursor != 0) ++cursor;
  std::string_view text(reinterpret_cast<const char*>(start),
                        static_cast<std::size_t>(cursor - start));
  if (cursor < end) ++cursor;
  return text;
}
}  // namespace

InstallPayload readInstallPayload(const std::uint8_t* payloadStart, const std::uint8_t* packEnd) {
  InstallPayload result;
  const std::uint8_t* cursor = payloadStart;
  result.versionText = takeText(cursor, packEnd);
  std::int32_t locationCount = readDecimal(takeText(cursor, packEnd));
  for (std::int32_t i = 1; i <= locationCount && cursor < packEnd; ++i) takeText(cursor, packEnd);
  takeText(cursor, packEnd);  // the file count, which nothing uses
  result.packBytes = cursor;
  result.packLength = static_cast<std::uint32_t>(packEnd - cursor);
  return result;
}
