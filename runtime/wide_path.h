// Paths with names that the system's code page cannot show. The programs work in the ANSI code
// page, but on the NT family a folder may hold letters that it lacks: a Greek or Cyrillic
// account's application data on a Western system, a Polish one's on a German system. The ANSI
// functions give such a name with '?' in it, or with a "best fit" look-alike that names another
// folder. So such a path is held as utf8PathMark and then its UTF-8 bytes, and reaches the system
// through its wide functions; every path that the code page can show stays in the code page.
// The mark is the UTF-8 byte-order mark, as the editor's own UTF-8 files begin; a full path
// begins with a drive or two backslashes, never with the mark.
//
// Pure: heldInUtf8 says whether a path has the mark, withoutMark gives its bytes after it (a path
// without the mark as it is). outsideCodePage says whether a folder cannot be installed into: it
// is held in UTF-8, or it holds '?', which no Windows name can hold and which the system puts for
// each letter that the code page cannot show (in the fields, the requester and the command line).
//
// Win32 (runtime/win32_wide_path.cpp): pathFromUtf8 turns a UTF-8 text that the wide functions
// gave into a path: the code page when it shows every letter (without "best fit"), else the mark
// and the UTF-8 bytes. shownPath gives a path as far as the code page can show it, '?' for each
// letter it cannot, for messages and the log. The *At functions are the system's file functions
// on a zero-terminated path: for a path with the mark the wide ones, looked up at run time
// (Windows 95 has none, and never holds such a path; where one is missing the call fails with
// ERROR_CALL_NOT_IMPLEMENTED), for every other path the ANSI ones. A marked path that is no
// UTF-8, or too long for the system, names nothing: its calls fail as for a missing file.
// moveFileAt with flags is MoveFileEx (looked up: Windows 95 has no MoveFileExA), without them
// MoveFile; linkFileAt gives a file a second name (a hard link: Windows 2000 and later).
#pragma once

#include <string_view>

#include "runtime/text.h"

inline constexpr char utf8PathMark[] = "\xEF\xBB\xBF";

inline bool heldInUtf8(std::string_view path) {
  return path.size() >= 3 && path[0] == utf8PathMark[0] && path[1] == utf8PathMark[1] &&
         path[2] == utf8PathMark[2];
}
inline std::string_view withoutMark(std::string_view path) {
  return heldInUtf8(path) ? path.substr(3) : path;
}
bool outsideCodePage(std::string_view folder);

#ifdef _WIN32
#include <windows.h>

void pathFromUtf8(Text& out, std::string_view utf8);
Text shownPath(std::string_view path);

HANDLE createFileAt(const char* path, DWORD access, DWORD share, DWORD disposition);
DWORD attributesAt(const char* path);
BOOL setAttributesAt(const char* path, DWORD attributes);
BOOL deleteFileAt(const char* path);
BOOL moveFileAt(const char* from, const char* to, DWORD flags = 0);
BOOL linkFileAt(const char* link, const char* existing);
#endif
