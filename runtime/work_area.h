// The shared work area for temporary text results.
//
// The installer builds every temporary text result of the runtime services (a line read from a
// channel, a folder entry's name, a preference value, a path part) within one work area of
// workAreaSize bytes. A single result must fit into it together with its terminating zero byte,
// so no result is longer than workAreaTextLimit bytes. A longer result is cut to its first
// workAreaTextLimit bytes; nothing is ever written past the area, and the operation still
// succeeds with the cut text. The operations that cut are: readLine (the whole line is still
// consumed, so the channel stands at the next line), folderEntryName, PreferenceFile::readText
// (for values and for the copy of the default), extensionPart and pathPart. Texts are heap-based
// (runtime/text.h), so the area is a limit, not a buffer: there is nothing to allocate, and no
// result can run out of it because another one is still held.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/text.h"

constexpr std::size_t workAreaSize = 64000;
constexpr std::size_t workAreaTextLimit = workAreaSize - 1;

namespace WorkArea {
// The first workAreaTextLimit bytes of text (all of it when it fits).
std::string_view clipToLimit(std::string_view text);
// A Text holding clipToLimit(text); an empty Text when memory runs out.
Text result(std::string_view text);
}  // namespace WorkArea
