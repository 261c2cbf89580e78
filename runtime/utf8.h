// UTF-8 and UTF-16 code units, for the texts the installer exchanges with files that PureBasic's
// editor writes in UTF-8 while the installer itself works in the system's ANSI code page (the
// conversion between the code page and UTF-16 is the system's: runtime/win32_code_page.cpp).
//
// utf8FromUtf16 encodes UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD. utf16FromUtf8
// decodes strictly: overlong forms, surrogates encoded in UTF-8, values past U+10FFFF, stray
// continuation bytes and cut sequences make it fail (false), so a text that is not UTF-8 is never
// taken for one. Both append to their output, are pure, accept any input and never read past it;
// utf16FromUtf8 writes at most as many units as the input has bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

void utf8FromUtf16(Text& out, const std::uint16_t* units, std::size_t count);
// Decodes into units (room for at least utf8.size() units); count receives the units written.
bool utf16FromUtf8(std::string_view utf8, std::uint16_t* units, std::size_t& count);
// Whether the bytes are strict UTF-8 (the rules of utf16FromUtf8).
bool isUtf8(std::string_view bytes);
