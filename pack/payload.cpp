/*
 * A single cursor runs front to back through the block: each takePayloadText call hands out a view
 * and moves the cursor on, so the order of calls in readInstallPayload is the order of the layout.
 */
#include "pack/payload.h"

#include "pack/decimal.h"

std::string_view takePayloadText(const std::uint8_t*& cursor, const std::uint8_t* end) {
  const std::uint8_t* start = cursor;
  while (cursor < end && *cursor != 0) ++cursor;
  std::string_view text(reinterpret_cast<const char*>(start),
                        static_cast<std::size_t>(cursor - start));
  if (cursor < end) ++cursor;
  return text;
}

InstallPayload readInstallPayload(const std::uint8_t* payloadStart, const std::uint8_t* packEnd) {
  InstallPayload result;
  const std::uint8_t* cursor = payloadStart;
  result.versionText = takePayloadText(cursor, packEnd);
  std::int32_t locationCount = readDecimal(takePayloadText(cursor, packEnd));
  // The cursor test ends the loop once the block is used up, however large the count.
  for (std::int32_t i = 1; i <= locationCount && cursor < packEnd; ++i)
    takePayloadText(cursor, packEnd);
  takePayloadText(cursor, packEnd);  // the file count, which nothing uses
  result.packBytes = cursor;
  result.packLength = static_cast<std::uint32_t>(packEnd - cursor);
  return result;
}
