#include <cstdint>

#include "runtime/code_page.h"
#include "runtime/system_library.h"
#include "runtime/utf8.h"
#include "runtime/wide_path.h"

namespace {

// The wide functions take paths of at most MAX_PATH units without the "\\?\" form, which the
// programs do not use; the room holds more, so that a longer path fails in the system's own way.
constexpr std::size_t wideRoom = 2 * MAX_PATH;
WCHAR firstPath[wideRoom];
WCHAR secondPath[wideRoom];

// The wide form of a marked path, zero-terminated in room; empty (a name that no call finds) when
// its bytes are no UTF-8 or too many. Null for a path without the mark.
const WCHAR* widened(const char* path, WCHAR* room) {
  std::string_view p(path);
  if (!heldInUtf8(p)) return nullptr;
  p = withoutMark(p);
  std::size_t count = 0;
  if (p.size() >= wideRoom || !utf16FromUtf8(p, reinterpret_cast<std::uint16_t*>(room), count))
    count = 0;
  room[count] = 0;
  return room;
}

template <typename Call>
Call wideFunction(const char* name) {
  auto call = reinterpret_cast<Call>(reinterpret_cast<void*>(kernelFunction(name)));
  if (!call) SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return call;
}

}  // namespace

void pathFromUtf8(Text& out, std::string_view utf8) {
  Text path;
  if (!ansiFromUtf8(path, utf8)) {
    path.assign(utf8PathMark);
    path.append(utf8);
  }
  out = static_cast<Text&&>(path);
}

Text shownPath(std::string_view path) {
  Text shown;
  if (!heldInUtf8(path) || !ansiFromUtf8(shown, withoutMark(path), false)) shown.assign(path);
  return shown;
}

HANDLE createFileAt(const char* path, DWORD access, DWORD share, DWORD disposition) {
  if (const WCHAR* wide = widened(path, firstPath)) {
    auto call = wideFunction<decltype(&CreateFileW)>("CreateFileW");
    return call ? call(wide, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)
                : INVALID_HANDLE_VALUE;
  }
  return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD attributesAt(const char* path) {
  if (const WCHAR* wide = widened(path, firstPath)) {
    auto call = wideFunction<decltype(&GetFileAttributesW)>("GetFileAttributesW");
    return call ? call(wide) : INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesA(path);
}

BOOL setAttributesAt(const char* path, DWORD attributes) {
  if (const WCHAR* wide = widened(path, firstPath)) {
    auto call = wideFunction<decltype(&SetFileAttributesW)>("SetFileAttributesW");
    return call && call(wide, attributes);
  }
  return SetFileAttributesA(path, attributes);
}

BOOL deleteFileAt(const char* path) {
  if (const WCHAR* wide = widened(path, firstPath)) {
    auto call = wideFunction<decltype(&DeleteFileW)>("DeleteFileW");
    return call && call(wide);
  }
  return DeleteFileA(path);
}

// Both paths of a rename or a link are of one kind: a file's staged and backup names are formed
// from its own. (A marked path given to an ANSI call has a colon inside a name, and names
// nothing.)
BOOL moveFileAt(const char* from, const char* to, DWORD flags) {
  if (const WCHAR* wideFrom = widened(from, firstPath)) {
    const WCHAR* wideTo = widened(to, secondPath);
    auto call = wideFunction<decltype(&MoveFileExW)>("MoveFileExW");
    return call && wideTo && call(wideFrom, wideTo, flags);
  }
  if (!flags) return MoveFileA(from, to);
  auto call = wideFunction<decltype(&MoveFileExA)>("MoveFileExA");
  return call && call(from, to, flags);
}

BOOL linkFileAt(const char* link, const char* existing) {
  if (const WCHAR* wideLink = widened(link, firstPath)) {
    const WCHAR* wideExisting = widened(existing, secondPath);
    auto call = wideFunction<decltype(&CreateHardLinkW)>("CreateHardLinkW");
    return call && wideExisting && call(wideLink, wideExisting, nullptr);
  }
  auto call = wideFunction<decltype(&CreateHardLinkA)>("CreateHardLinkA");
  return call && call(link, existing, nullptr);
}
