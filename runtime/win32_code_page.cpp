#include <windows.h>

#include <cstdint>

#include "runtime/code_page.h"
#include "runtime/utf8.h"

namespace {
// Room for count UTF-16 units and then extra bytes, kept in a Text's bytes; null when memory runs
// out.
std::uint16_t* unitsIn(Text& store, std::size_t count, std::size_t extra) {
  if (!store.reserve(count * 2 + 2 + extra)) return nullptr;
  return reinterpret_cast<std::uint16_t*>(store.data());
}

bool fitsInt(std::size_t n) {
  return n < 0x3FFFFFFF;
}
}  // namespace

bool utf8FromAnsi(Text& out, std::string_view ansi) {
  if (!fitsInt(ansi.size())) return false;
  Text store;
  std::uint16_t* units = unitsIn(store, ansi.size(), 0);
  if (!units) return false;
  int count = 0;
  if (!ansi.empty()) {
    count = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                reinterpret_cast<LPWSTR>(units), static_cast<int>(ansi.size()));
    if (count <= 0) return false;
  }
  // The units hold the whole text now, so out may be the text that was converted.
  out.clear();
  utf8FromUtf16(out, units, static_cast<std::size_t>(count));
  return true;
}

bool ansiFromUtf8(Text& out, std::string_view utf8, bool whole) {
  if (!fitsInt(utf8.size())) return false;
  // The code-page bytes go behind the units: a character takes at most two bytes there, and
  // there are at most as many units as UTF-8 bytes.
  Text store;
  std::uint16_t* units = unitsIn(store, utf8.size(), utf8.size() * 2);
  if (!units) return false;
  std::size_t count = 0;
  if (!utf16FromUtf8(utf8, units, count)) return false;
  char* ansi = store.data() + utf8.size() * 2 + 2;
  int n = 0;
  if (count != 0) {
    // Without "best fit": a look-alike letter would name another folder. Windows 95 to NT 4 do
    // not know the flag and convert without it.
    BOOL usedDefault = FALSE;
    for (DWORD flags : {DWORD{WC_NO_BEST_FIT_CHARS}, DWORD{0}}) {
      n = WideCharToMultiByte(CP_ACP, flags, reinterpret_cast<LPCWSTR>(units),
                              static_cast<int>(count), ansi, static_cast<int>(count * 2), nullptr,
                              &usedDefault);
      if (n > 0 || GetLastError() != ERROR_INVALID_FLAGS) break;
    }
    if (n <= 0 || (usedDefault && whole)) return false;
  }
  return out.assign(std::string_view(ansi, static_cast<std::size_t>(n)));
}
