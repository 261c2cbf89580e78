#include "runtime/code_page.h"
#include "runtime/system_library.h"
#include "runtime/wide_path.h"

namespace {

// The wide functions take paths of at most MAX_PATH units without the "\\?\" form, which the
// programs do not use; the room holds more, so that a longer path fails in the system's own way.
constexpr std::size_t wideRoom = 2 * MAX_PATH;
WCHAR firstPath[wideRoom];
WCHAR secondPath[wideRoom];

// The wide form of a marked path, zero-terminated in room; empty (a name that no call finds) when
// its bytes are no UTF-8 or too many. Null for a path without the mark. The system converts: such
// a path is only held on the NT family, where every version knows UTF-8 (those before XP SP2 do
// not check it; the bytes are those that pathFromUtf8 wrote, UTF-8 always).
const WCHAR* widened(std::string_view path, WCHAR* room) {
  if (!heldInUtf8(path)) return nullptr;
  path = withoutMark(path);
  int n = 0;
  for (DWORD flags : {DWORD{MB_ERR_INVALID_CHARS}, DWORD{0}}) {
    if (path.empty()) break;
    n = MultiByteToWideChar(CP_UTF8, flags, path.data(), static_cast<int>(path.size()), room,
                            static_cast<int>(wideRoom - 1));
    if (n > 0 || GetLastError() != ERROR_INVALID_FLAGS) break;
  }
  room[n] = 0;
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
  const WCHAR* wide = widened(path, firstPath);
  int n = 0;
  // At most two bytes a letter in the code page; '?' for one it lacks, never a look-alike
  // (Windows 95 to NT 4 do not know the flag and convert without it).
  if (wide && shown.reserve(2 * wideRoom)) {
    for (DWORD flags : {DWORD{WC_NO_BEST_FIT_CHARS}, DWORD{0}}) {
      n = WideCharToMultiByte(CP_ACP, flags, wide, -1, shown.data(), 2 * wideRoom, nullptr,
                              nullptr);
      if (n > 0 || GetLastError() != ERROR_INVALID_FLAGS) break;
    }
  }
  if (n > 1)
    shown.assign(std::string_view(shown.data(), static_cast<std::size_t>(n - 1)));
  else
    shown.assign(path);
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
