// Splitting paths: the extension of a path's last component and its folder part.
//
// Only '\' separates components; '/' is an ordinary character. extensionPart gives the text after
// the last '.' of the last component, without the dot, letter case unchanged, cut at its first
// '"'; a component without a dot (or a path ending in a dot) gives an empty text, whatever dots
// earlier folders hold, and a dot in the very first character counts (".chm" gives "chm").
// pathPart skips one leading '"', then gives everything up to and including the last '\', cut at
// its first '"'; a path without '\' gives an empty text. Both are pure, accept any bytes, never
// read past the view, and cut their result at the work-area limit (runtime/work_area.h).
//
// A '\' is one only where it is a character of its own: in code pages of two-byte characters
// (932, 936, 949, 950) a lead byte begins a character whose second byte may be 0x5C, the byte of
// the backslash ("表" is 95 5C in code page 932). codePageLeadBytes flags the lead bytes of the
// code page the program's texts are in; all clear (a code page of single bytes) until the program
// fills them at its start (learnCodePage, runtime/code_page.h). lastBackslash gives the position
// of the last backslash character, or npos; endsWithBackslash whether it is the last character.
//
// sameFileName compares ASCII letters without case and every other byte exactly, as Windows
// compares the file names of the pack's own texts. endFolderText appends a backslash to a folder
// text that is not empty and lacks it. inFolder says whether path is folder (ending with its
// backslash, not empty) or lies in it, ASCII letters without case.
#pragma once

#include <string_view>

#include "runtime/text.h"

extern bool codePageLeadBytes[256];
std::size_t lastBackslash(std::string_view path);
bool endsWithBackslash(std::string_view path);

bool sameFileName(std::string_view a, std::string_view b);
bool sameFileName(const Text& a, const Text& b);  // the same, for the texts a run holds
void endFolderText(Text& folder);
bool inFolder(std::string_view path, std::string_view folder);

std::string_view extensionView(std::string_view path);
std::string_view pathView(std::string_view path);

Text extensionPart(std::string_view path);
Text pathPart(std::string_view path);
