// The reading rules of preference files, as pure functions over the file's text.
//
// A line ends with LF; a CR before it is part of the line end. A line whose first byte is '['
// is a group header named by the bytes up to the first ']' (the rest of the line is ignored);
// without ']' the name runs to the LF or the end of the text. Every other line is a key line:
// after leading spaces (byte 32 only) a ';' makes it a comment, otherwise the key is the text
// before the first '=' without trailing spaces and the value follows the '=' after its leading
// spaces, up to the first CR or LF; a line without '=' has no key. Group names and keys are
// compared ignoring ASCII case. A group reaches to the next line that begins with '['; the lines
// before the first header are the unnamed top section. The first header of a name and the first
// line of a key win.
//
// The text ends at the end of the view or at its first zero byte, whichever comes first (the
// loaded file is a zero-terminated text), and it begins after a UTF-8 byte-order mark (EF BB BF)
// when the bytes start with one, as PureBasic's editor writes its files: the first line is then
// read like any other, a header included. Every function accepts any bytes and never reads past
// the view; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace PreferenceScan {

constexpr std::size_t noCursor = static_cast<std::size_t>(-1);

inline constexpr char utf8Mark[] = "\xEF\xBB\xBF";
// A key line as preference files are written: key " = " value CR LF, appended to out.
void appendKeyLine(Text& out, std::string_view key, std::string_view value);
// The same for a key given as a zero-terminated text (the named keys): callers pass one word.
void appendKeyLine(Text& out, const char* key, std::string_view value);

// Whether bytes start with the UTF-8 byte-order mark.
bool startsWithUtf8Mark(std::string_view bytes);
// The scanned text: bytes after a leading byte-order mark up to their first zero byte; a view
// into bytes, so its offset in them is its data() minus theirs.
std::string_view textOf(std::string_view bytes);
bool sameName(std::string_view a, std::string_view b);  // equal ignoring ASCII case

// The line at pos without its LF; pos moves past the LF, or to the end after the last line.
std::string_view nextLine(std::string_view text, std::size_t& pos);
// The name of a group header's line (its first byte '['): the bytes after it up to the first ']'.
std::string_view headerName(std::string_view line);
// The cursor just past the line of the first header named name, or noCursor.
std::size_t findGroup(std::string_view text, std::string_view name);
// The value of key in the section that begins at cursor; false when the key is not there, the
// key is empty or there is no cursor.
bool findValue(std::string_view text, std::size_t cursor, std::string_view key,
               std::string_view& value);
// The decimal number a value begins with: readDecimal (pack/decimal.h) with blanks, tabs,
// vertical tabs and form feeds skipped, an optional sign, the digits up to the first other byte;
// no digits give 0. Wraps modulo 2^32.
inline constexpr std::string_view valueBlanks = " \t\v\f";
std::int32_t valueNumber(std::string_view value);

}  // namespace PreferenceScan
