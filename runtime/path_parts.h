// Splitting paths: the extension of a path's last component and its folder part.
//
// Only '\' separates components; '/' is an ordinary character. extensionPart gives the text after
// the last '.' of the last component, without the dot, letter case unchanged, cut at its first
// '"'; a component without a dot (or a path ending in a dot) gives an empty text, whatever dots
// earlier folders hold, and a dot in the very first character counts (".chm" gives "chm").
// pathPart skips one leading '"', then gives everything up to and including the last '\', cut at
// its first '"'; a path without '\' gives an empty text. Both are pure, accept any bytes, never
// read past the view, and cut their result at the work-area limit (runtime/work_area.h).
#pragma once

#include <string_view>

#include "runtime/text.h"

std::string_view extensionView(std::string_view path);
std::string_view pathView(std::string_view path);

Text extensionPart(std::string_view path);
Text pathPart(std::string_view path);
