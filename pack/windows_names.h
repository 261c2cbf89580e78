// Names that Windows can hold: the one rule for the paths of a pack, shared by the installer's
// check of every name before it creates anything and by the author's tools (pack, verify,
// unpack), so that a pack the tools call good is a pack the installer can write.
//
// A pack path is relative to the installation folder, with backslashes between its components;
// a folder's path ends with one backslash ("Helper Libraries\"), a file's does not. The path is
// safe for Windows when
//  - it is 1 to maxPackPathLength bytes long, a folder's backslash included; the limit leaves
//    room for the installation folder within MAX_PATH (260 bytes with the closing zero):
//    C:\Program Files\PureBasic\LibWeave\ (36 bytes) and a temporary suffix fit with room to
//    spare;
//  - it does not start with a backslash, and no component is empty, "." or "..";
//  - no byte is a control character (below 0x20) or one of < > : " | ? * / (':' would name a
//    drive or a stream, '/' is a second separator to Windows);
//  - no component ends with a dot or a space (Windows drops them, so "a." would be "a");
//  - no component is a device name: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 or LPT1
//    to LPT9, in any ASCII letter case, alone or before a dot or blanks ("nul.txt", "COM1 ").
// The rule reads bytes. It holds for every code page whose bytes 0x00 to 0x7F are ASCII, the
// only ones a pack is made for: there a separator, a dot or a colon is always that byte, and a
// byte of 0x80 and above is never one of them.
//
// Two names of one folder that differ only in letter case are one file on Windows: a pack holds
// no such twins. sameWindowsName compares with the case of ASCII letters ignored, which is what
// the installer can tell without the tables of a code page; the author's tools fold the letters
// of the code page as well.
//
// Pure functions over the given bytes; no allocation; any bytes are accepted.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t maxPackPathLength = 200;

// True when Windows can hold path below the installation folder, by every rule above.
bool isWindowsSafeName(std::string_view path);

namespace WindowsNames {
// Why path breaks the rule, as a short fixed text, or null when it is safe.
const char* pathProblem(std::string_view path);
// The part of the rule that keeps a path inside the installation folder: not empty, not
// starting with a backslash, no '/' or ':', no empty, "." or ".." component. path is given
// without a folder's trailing backslash. No length or name rules.
const char* placeProblem(std::string_view path);
// The rules of one component (no separator counted as such: a backslash in it is refused).
const char* componentProblem(std::string_view component);
// The same name to Windows, ASCII letter case ignored.
bool sameWindowsName(std::string_view a, std::string_view b);
}  // namespace WindowsNames
