// PreferenceFile: one settings file of group headers and key lines at a time, either read whole
// into memory or written anew. Win32 only (runtime/win32_preference_file.cpp); the reading rules
// are the pure ones of runtime/preference_scan.h.
//
// open loads an existing file (others may read it meanwhile, nobody may write it until close) and
// sets the cursor to the top section, so keys before the first header are found without a group.
// selectGroup finds the first header of that name, ignoring ASCII case, and moves the cursor to
// the line after it; a failed selection leaves no cursor, so every read then gives its default.
// readText/readNumber look the key up from the cursor to the next header and never move the
// cursor; they give the default when nothing is open, the file is being written, there is no
// cursor, or the key is empty. create makes or empties a file for writing (others may read);
// selectGroup then writes "[" name "]" CR LF and write writes key " = " value CR LF, each at
// once, in call order. Both create and open first close whatever file is open and enter
// programFolder. Results: 1 (nonzero) on success, 0 on failure; a failed open or create leaves
// the service closed.
//
// Hostile input: any bytes are accepted; the text ends at the file's end or at its first zero
// byte; a value longer than the work area is cut (runtime/work_area.h); a file too big for
// memory is treated as not opened.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace PreferenceFile {

// Start-up: registers the end step that closes an open file when the program ends.
void start();

int create(std::string_view path);
int open(std::string_view path);
void close();
int selectGroup(std::string_view name);
Text readText(std::string_view key, std::string_view defaultText = {});
std::int32_t readNumber(std::string_view key, std::int32_t defaultNumber);
void write(std::string_view key, std::string_view value);

}  // namespace PreferenceFile
