// Texts between the system's ANSI code page, in which the installer works, and UTF-8, in which
// PureBasic's editor writes its files (Win32: runtime/win32_code_page.cpp, over the system's own
// tables through UTF-16; the UTF-8 rules are those of runtime/utf8.h).
//
// utf8FromAnsi converts a code-page text; false (out unchanged) when the system cannot convert
// it. ansiFromUtf8 converts back; false (out unchanged) when the bytes are not strict UTF-8 or
// hold a character the code page cannot show, so a folder read from such a file is never
// replaced by a look-alike with '?' in it; with whole false, such a character becomes the code
// page's '?' instead (never a look-alike). ASCII texts come out as they went in both ways.
#pragma once

#include <string_view>

#include "runtime/text.h"

// Fills codePageLeadBytes (runtime/path_parts.h) from the system's ANSI code page; the first step
// of a program, before it looks at any path.
void learnCodePage();
bool utf8FromAnsi(Text& out, std::string_view ansi);
bool ansiFromUtf8(Text& out, std::string_view utf8, bool whole = true);
