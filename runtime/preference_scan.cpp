/*
 * Finds groups and values by walking the text line by line, on views into the caller's bytes and
 * with no state kept between calls. textOf trims the raw bytes first. findGroup then yields a
 * cursor, from which findValue reads on to the key or the next header, and valueNumber turns the
 * value found into a number.
 */
#include "runtime/preference_scan.h"

#include "pack/decimal.h"

namespace PreferenceScan {
namespace {
constexpr std::size_t npos = std::string_view::npos;

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t lineEnd(std::string_view text, std::size_t from) {
  std::size_t lf = text.find('\n', from);
  return lf == npos ? text.size() : lf;
}
}  // namespace

void appendKeyLine(Text& out, std::string_view key, std::string_view value) {
  out.append(key);
  out.append(" = ");
  out.append(value);
  out.append("\r\n");
}

void appendKeyLine(Text& out, const char* key, std::string_view value) {
  appendKeyLine(out, std::string_view(key), value);
}

bool startsWithUtf8Mark(std::string_view bytes) {
  return bytes.substr(0, sizeof utf8Mark - 1) == std::string_view(utf8Mark, sizeof utf8Mark - 1);
}

std::string_view textOf(std::string_view bytes) {
  if (startsWithUtf8Mark(bytes)) bytes.remove_prefix(sizeof utf8Mark - 1);
  std::size_t zero = bytes.find('\0');
  return zero == npos ? bytes : bytes.substr(0, zero);
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view nextLine(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  std::size_t end = lineEnd(text, pos);
  // Without an LF, end is the text's size and pos stops there, which ends the callers' loops.
  // "a\nb" moves pos from 0 to 2, then to 3.
  pos = end < text.size() ? end + 1 : text.size();
  return text.substr(start, end - start);
}

std::string_view headerName(std::string_view line) {
  // The line must not be empty. "[ab]" has its ']' at 3, so 2 bytes are taken; without one, npos -
  // 1 is still huge and substr cuts it to the line.
  return line.substr(1, line.find(']') - 1);
}

std::size_t findGroup(std::string_view text, std::string_view name) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string_view line = nextLine(text, pos);
    // nextLine has already moved pos past the header, so a header on the last line gives
    // text.size(), an empty section.
    if (line.starts_with('[') && sameName(headerName(line), name)) return pos;
  }
  return noCursor;
}

bool findValue(std::string_view text, std::size_t cursor, std::string_view key,
               std::string_view& value) {
  if (cursor == noCursor || key.empty()) return false;
  std::size_t pos = cursor;
  while (pos < text.size()) {
    std::string_view line = nextLine(text, pos);
    if (line.starts_with('[')) return false;
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i < line.size() && line[i] == ';') continue;
    std::size_t eq = line.find('=', i);
    if (eq == npos) continue;
    // The trim stops at i, so "  = x" has an empty key, which matches no key asked for.
    std::size_t keyEnd = eq;
    while (keyEnd > i && line[keyEnd - 1] == ' ') --keyEnd;
    if (!sameName(line.substr(i, keyEnd - i), key)) continue;
    std::size_t v = eq + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    std::size_t stop = line.find('\r', v);
    value = line.substr(v, (stop == npos ? line.size() : stop) - v);
    return true;
  }
  return false;
}

std::int32_t valueNumber(std::string_view value) {
  return readDecimal(value, valueBlanks);
}

}  // namespace PreferenceScan
