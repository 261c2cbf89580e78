#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "runtime/file_channels.h"
#include "runtime/path_parts.h"
#include "runtime/program_folder.h"
#include "runtime/wide_path.h"
#include "runtime/window_rules.h"
#include "runtime/work_area.h"

namespace {

constexpr std::size_t initialSlots = 10;

struct Walk {
  HANDLE search;  // null: never started; INVALID_HANDLE_VALUE: closed
  bool started;
};

HANDLE* channels = nullptr;
std::size_t channelCount = 0;
HANDLE current = nullptr;

Walk* walks = nullptr;
std::size_t walkCount = 0;
int currentWalk = -1;        // an index, since the table may move when it grows
WIN32_FIND_DATAA lastEntry;  // shared by all walks
bool haveEntry = false;

// Grows table to number + 10 zeroed slots when number is not below its size; false when the
// number is negative or memory runs out (the table then stays as it was).
template <typename T>
bool reach(T*& table, std::size_t& count, int number) {
  if (number < 0) return false;
  std::size_t n = static_cast<std::size_t>(number);
  if (n < count) return true;
  void* items = table;
  if (n + initialSlots < n || !growZeroed(items, count, n + initialSlots, sizeof(T))) return false;
  table = static_cast<T*>(items);
  return true;
}

// A zero-terminated copy of a path; an absent or empty path stays empty.
struct PathText {
  Text text;
  bool ok;
  explicit PathText(std::string_view path) : ok(text.assign(path)) {}
  const char* c_str() const { return text.c_str(); }
};

// Windows refuses write access to a read-only file; a host that lets its superuser write anyway
// (Wine run by root) would otherwise empty or change it, so the service asks first.
// Device and pipe names are left to the system: probing a pipe's attributes would open it.
bool refusesWriting(const char* path) {
  if (path[0] == '\\' && path[1] == '\\' && path[2] == '.' && path[3] == '\\') return false;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool holdsZero(std::string_view s) {
  return s.find('\0') != std::string_view::npos;
}

// The file at a zero-terminated path opened as every channel opens it (others may read only);
// null on failure, and for an empty path or one with a zero inside (size: its length).
HANDLE openPath(const char* path, std::size_t size, DWORD access, DWORD disposition) {
  if (size == 0 || holdsZero(std::string_view(path, size))) return nullptr;
  enterProgramFolder();
  if (refusesWriting(path)) return nullptr;
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

std::uintptr_t openInto(int number, std::string_view path, DWORD access, DWORD disposition) {
  if (!reach(channels, channelCount, number)) {
    current = nullptr;
    return 0;
  }
  closeChannel(number);
  current = nullptr;
  PathText p(path);
  HANDLE h = p.ok ? openPath(p.c_str(), path.size(), access, disposition) : nullptr;
  if (!h) return 0;
  channels[number] = h;
  current = h;
  return reinterpret_cast<std::uintptr_t>(h);
}

DWORD positionOf(HANDLE h) {
  DWORD p = SetFilePointer(h, 0, nullptr, FILE_CURRENT);
  return p == INVALID_SET_FILE_POINTER ? 0 : p;
}

void endWalk(Walk& w) {
  if (w.search && w.search != INVALID_HANDLE_VALUE) FindClose(w.search);
  w.search = INVALID_HANDLE_VALUE;
}

}  // namespace

void startFileService() {
  for (std::size_t i = 0; i < channelCount; ++i)
    if (channels[i]) CloseHandle(channels[i]);
  for (std::size_t i = 0; i < walkCount; ++i) endWalk(walks[i]);
  std::free(channels);
  std::free(walks);
  channels = nullptr;
  walks = nullptr;
  channelCount = walkCount = 0;
  current = nullptr;
  currentWalk = -1;
  haveEntry = false;
  reach(channels, channelCount, 0);
  reach(walks, walkCount, 0);
}

std::size_t channelTableSize() {
  return channelCount;
}
std::size_t folderWalkTableSize() {
  return walkCount;
}

std::uintptr_t createChannel(int number, std::string_view path) {
  return openInto(number, path, GENERIC_WRITE, CREATE_ALWAYS);
}

std::uintptr_t openChannel(int number, std::string_view path) {
  return openInto(number, path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
}

void closeChannel(int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= channelCount) return;
  HANDLE h = channels[number];
  if (!h) return;
  CloseHandle(h);
  channels[number] = nullptr;
  // The handle value may be reused by the system for another object.
  if (current == h) current = nullptr;
}

void useChannel(int number) {
  current =
      (number >= 0 && static_cast<std::size_t>(number) < channelCount) ? channels[number] : nullptr;
}

Text readLine() {
  Text line;
  if (!current) return line;
  DWORD start = SetFilePointer(current, 0, nullptr, FILE_CURRENT);
  if (start == INVALID_SET_FILE_POINTER) return line;
  // Reads ahead in chunks but puts the file pointer back to just past the bytes the line
  // consumed, so positions, seeks and writes stay exactly where a byte-wise reader would be.
  char chunk[512];
  DWORD consumed = 0;
  DWORD got = 0;
  DWORD at = 0;
  bool afterCr = false;
  for (;;) {
    if (at == got) {
      got = 0;
      at = 0;
      if (!ReadFile(current, chunk, sizeof chunk, &got, nullptr)) got = 0;
      if (got == 0) break;  // end of file or a failed read: a zero byte
    }
    char c = chunk[at++];
    ++consumed;  // a zero byte too, or a file holding one would never get past it
    if (afterCr || c == '\0' || c == '\n') break;
    if (c == '\r') {
      afterCr = true;
      continue;
    }
    if (line.size() < workAreaTextLimit) line.append(c);
  }
  SetFilePointer(current, static_cast<LONG>(start + consumed), nullptr, FILE_BEGIN);
  return line;
}

void writeText(std::string_view text) {
  if (!current || text.empty()) return;
  DWORD done = 0;
  WriteFile(current, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

void writeLine(std::string_view text) {
  writeText(text);
  writeText("\r\n");
}

std::uint32_t readBlock(void* buffer, std::uint32_t length) {
  if (!current || !buffer || length == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(current, buffer, length, &got, nullptr)) return 0;
  return got;
}

std::uint32_t writeBlock(const void* buffer, std::uint32_t length) {
  if (!current || !buffer || length == 0) return 0;
  DWORD done = 0;
  if (!WriteFile(current, buffer, length, &done, nullptr)) return 0;
  return done;
}

std::uint32_t channelPosition() {
  return current ? positionOf(current) : 0;
}

std::uint32_t channelLength() {
  if (!current) return 0;
  DWORD size = GetFileSize(current, nullptr);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

void seekChannel(std::int32_t offset) {
  if (current) SetFilePointer(current, offset, nullptr, FILE_BEGIN);
}

bool readOpenedFile(const Text& path, Text& bytes) {
  bytes.clear();
  HANDLE h = openPath(path.c_str(), path.size(), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (!h) return false;
  DWORD length = GetFileSize(h, nullptr);
  if (length == INVALID_FILE_SIZE) length = 0;
  bool room = bytes.reserve(length);
  DWORD got = 0;
  if (room && length != 0 && !ReadFile(h, bytes.data(), length, &got, nullptr)) got = 0;
  CloseHandle(h);
  bytes.assign(std::string_view(bytes.data(), got));
  return room;
}

int copyFile(std::string_view source, std::string_view target) {
  PathText s(source), t(target);
  if (!s.ok || !t.ok || holdsZero(source) || holdsZero(target)) return 0;
  enterProgramFolder();
  return CopyFileA(s.c_str(), t.c_str(), FALSE) ? 1 : 0;
}

int deleteFile(const Text& path) {
  if (holdsZero(path)) return 0;
  enterProgramFolder();
  return DeleteFileA(path.c_str()) ? 1 : 0;
}

int deleteFile(std::string_view path) {
  PathText p(path);
  return p.ok ? deleteFile(p.text) : 0;
}

int createFolder(std::string_view path) {
  PathText p(path);
  if (!p.ok || holdsZero(path)) return 0;
  enterProgramFolder();
  return CreateDirectoryA(p.c_str(), nullptr) ? 1 : 0;
}

int examineFolder(int walk, std::string_view folder, std::string_view pattern) {
  haveEntry = false;
  if (!reach(walks, walkCount, walk)) {
    currentWalk = -1;
    return 0;
  }
  Walk& w = walks[walk];
  endWalk(w);
  w.started = false;
  currentWalk = walk;
  if (pattern.empty()) pattern = "*.*";
  bool slash = !folder.empty() && folder.back() != '\\';
  char search[folderWalkPathLimit];
  std::size_t n = folder.size() + (slash ? 1 : 0) + pattern.size();
  if (n >= sizeof search || holdsZero(folder) || holdsZero(pattern)) return 0;
  std::memcpy(search, folder.data(), folder.size());
  if (slash) search[folder.size()] = '\\';
  std::memcpy(search + n - pattern.size(), pattern.data(), pattern.size());
  search[n] = '\0';
  enterProgramFolder();
  HANDLE h = FindFirstFileA(search, &lastEntry);
  if (h == INVALID_HANDLE_VALUE) return 0;
  w.search = h;
  return 1;
}

int nextFolderEntry() {
  if (currentWalk < 0) return FolderEntry::end;
  Walk& w = walks[currentWalk];
  if (!w.search || w.search == INVALID_HANDLE_VALUE) {
    haveEntry = false;
    return FolderEntry::end;
  }
  if (w.started && !FindNextFileA(w.search, &lastEntry)) {
    endWalk(w);
    haveEntry = false;
    return FolderEntry::end;
  }
  w.started = true;
  haveEntry = true;
  return (lastEntry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FolderEntry::folder
                                                                 : FolderEntry::file;
}

Text folderEntryName() {
  if (!haveEntry) return Text();
  std::size_t n = 0;
  while (n < sizeof lastEntry.cFileName && lastEntry.cFileName[n]) ++n;
  return WorkArea::result(std::string_view(lastEntry.cFileName, n));
}

std::int64_t fileSizeOf(std::string_view path) {
  if (path.empty()) return FileSize::nothing;
  char p[sizeProbePathLimit];
  if (path.size() >= sizeof p || holdsZero(path)) return FileSize::nothing;
  std::memcpy(p, path.data(), path.size());
  std::size_t n = path.size();
  p[n] = '\0';
  enterProgramFolder();
  if ((n == 2 || n == 3) && p[1] == ':') {
    if (n == 2) {
      p[2] = '\\';
      p[3] = '\0';
    }
    return GetDriveTypeA(p) >= 2 ? FileSize::folder : FileSize::nothing;
  }
  if (endsWithBackslash(std::string_view(p, n))) p[--n] = '\0';
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == '*' || p[i] == '?') return FileSize::nothing;
  // The attributes answer for nothing there and for a folder at a fraction of a folder search's
  // cost; only a file's size needs the search.
  DWORD attributes = attributesAt(p);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileSize::nothing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileSize::folder;
  if (heldInUtf8(path)) {
    // Opened for no access at all (NT, where alone such a path is held), which no other program's
    // sharing refuses: the size is the file's own.
    HANDLE file =
        createFileAt(p, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return FileSize::nothing;
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size;
  }
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(p, &found);
  if (h == INVALID_HANDLE_VALUE) return FileSize::nothing;
  FindClose(h);
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileSize::folder;
  return static_cast<std::int64_t>(found.nFileSizeLow);
}
