/*
 * Holds one preference file at a time, in either writing or reading mode, with its state in the
 * variables below. After create, group and key lines go to the file as they are given. After open,
 * the whole text is in memory: selectGroup places the cursor and the read functions search from
 * it. Both first close what was open, and a call that does not fit the mode writes nothing or
 * gives the default.
 */
#include <windows.h>

#include <cstdlib>

#include "runtime/preference_file.h"
#include "runtime/preference_scan.h"
#include "runtime/program_folder.h"
#include "runtime/work_area.h"

namespace {

HANDLE file = nullptr;
char* bytes = nullptr;  // the loaded file and one zero byte, only while reading
std::string_view text;  // the scanned part of bytes
std::size_t cursor = PreferenceScan::noCursor;
bool writing = false;

void writeAll(std::string_view line) {
  DWORD done = 0;
  if (file && writing && !line.empty())
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
}

// Null on failure. The program folder is entered first, so a relative path means the same file to
// the attribute check and to CreateFileA.
HANDLE openPath(std::string_view path, DWORD access, DWORD disposition) {
  Text p;
  if (path.empty() || path.find('\0') != std::string_view::npos || !p.assign(path)) return nullptr;
  enterProgramFolder();
  // Windows refuses to write a read-only file; Wine run by root would not, so ask first.
  DWORD attributes = GetFileAttributesA(p.c_str());
  if ((access & GENERIC_WRITE) && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY))
    return nullptr;
  HANDLE h = CreateFileA(p.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool reading() {
  return file && !writing;
}

}  // namespace

namespace PreferenceFile {

void start() {
  registerEndStep(&close);
}

// Also runs with nothing open. The text is a view into bytes, so both are dropped together.
void close() {
  if (file) CloseHandle(file);
  file = nullptr;
  std::free(bytes);
  bytes = nullptr;
  text = {};
  cursor = PreferenceScan::noCursor;
  writing = false;
}

int create(std::string_view path) {
  close();
  file = openPath(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (!file) return 0;
  writing = true;
  return 1;
}

int open(std::string_view path) {
  close();
  HANDLE h = openPath(path, GENERIC_READ, OPEN_EXISTING);
  if (!h) return 0;
  DWORD high = 0;
  // INVALID_FILE_SIZE can also be the low half of a real size, so GetLastError decides. The upper
  // limit keeps size + 2 from overflowing.
  DWORD size = GetFileSize(h, &high);
  // A file that cannot be held in memory is treated as not opened, so no cursor ever points
  // into a text that was not loaded.
  if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 ||
      size > 0x7FFFFFF0u) {
    CloseHandle(h);
    return 0;
  }
  char* loaded = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 2));
  if (!loaded) {
    CloseHandle(h);
    return 0;
  }
  // One ReadFile may deliver less than asked. A failed read or an early end keeps the bytes read
  // so far.
  DWORD total = 0;
  while (total < size) {
    DWORD got = 0;
    if (!ReadFile(h, loaded + total, size - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  loaded[total] = '\0';
  loaded[total + 1] = '\0';
  // The handle stays open though all is loaded: reading() tests it, and its share mode keeps
  // writers out.
  file = h;
  bytes = loaded;
  text = PreferenceScan::textOf(std::string_view(loaded, total));
  cursor = 0;
  writing = false;
  return 1;
}

int selectGroup(std::string_view name) {
  if (file && writing) {
    Text line;
    if (line.append("[") && line.append(name) && line.append("]\r\n")) writeAll(line);
    return 1;
  }
  // Cleared first, so a failed search does not leave the former group selected.
  cursor = PreferenceScan::noCursor;
  if (!reading()) return 0;
  cursor = PreferenceScan::findGroup(text, name);
  return cursor == PreferenceScan::noCursor ? 0 : 1;
}

Text readText(std::string_view key, std::string_view defaultText) {
  std::string_view value;
  if (reading() && PreferenceScan::findValue(text, cursor, key, value))
    return WorkArea::result(value);
  return WorkArea::result(defaultText);
}

std::int32_t readNumber(std::string_view key, std::int32_t defaultNumber) {
  std::string_view value;
  if (reading() && PreferenceScan::findValue(text, cursor, key, value))
    return PreferenceScan::valueNumber(value);
  return defaultNumber;
}

void write(std::string_view key, std::string_view value) {
  if (!file || !writing || key.empty()) return;
  // The line is built whole before writing: Folder and Temp give "Folder = Temp". If memory runs
  // out, nothing is written.
  Text line;
  if (line.append(key) && line.append(" = ") && line.append(value) && line.append("\r\n"))
    writeAll(line);
}

}  // namespace PreferenceFile
