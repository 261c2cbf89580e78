#include <windows.h>

#include <cstdint>

#include "runtime/code_page.h"
#include "runtime/utf8.h"

namespace {
// Room for count UTF-16 units, kept in a Text's bytes; null when memory runs out.
std::uint16_t* unitsIn(Text& store, std::size_t count) {
  if (!store.reserve(count * 2 + 2)) return nullptr;
  return reinterpret_cast<std::uint16_t*>(store.data());
}

bool fitsInt(std::size_t n) {
  return n < 0x3FFFFFFF;
}
}  // namespace

bool utf8FromAnsi(Text& out, std::string_view ansi) {
  if (!fitsInt(ansi.size())) return false;
  Text store;
  std::uint16_t* units = unitsIn(store, ansi.size());
  if (!units) return false;
  int count = 0;
  if (!ansi.empty()) {
    count = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                reinterpret_cast<LPWSTR>(units), static_cast<int>(ansi.size()));
    if (count <= 0) return false;
  }
  Text result;
  utf8FromUtf16(result, units, static_cast<std::size_t>(count));
  out = static_cast<Text&&>(result);
  return true;
}

bool ansiFromUtf8(Text& out, std::string_view utf8) {
  if (!fitsInt(utf8.size())) return false;
  Text store;
  std::uint16_t* units = unitsIn(store, utf8.size());
  if (!units) return false;
  std::size_t count = 0;
  if (!utf16FromUtf8(utf8, units, count)) return false;
  Text result;
  if (count != 0) {
    // A character takes at most two bytes in the code page.
    if (!result.reserve(count * 2)) return false;
    BOOL usedDefault = FALSE;
    int n =
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(units), static_cast<int>(count),
                            result.data(), static_cast<int>(count * 2), nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    return out.assign(std::string_view(result.data(), static_cast<std::size_t>(n)));
  }
  out.clear();
  return true;
}
