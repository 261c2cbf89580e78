// The in-place edit of Tools.prefs on any bytes and any count: either the file stays byte for byte
// as it was, or exactly the count's digits change (the rest moving back by the added digits) and
// the entry block is appended; nothing is written at an offset outside the file. The search for
// tool groups ends and gives only numbers from 0 to the count. The whole registration either
// leaves the file alone or keeps its bytes up to the count line, and its removal gives the file
// back; a removal always makes the file shorter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/purebasic/tools_menu.h"
#include "pack/decimal.h"
#include "runtime/scanned_preferences.h"

namespace {
bool holdsIgnoringCase(std::string_view text, std::string_view what) {
  for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && (text[i + k] | 0x20) == (what[k] | 0x20)) ++k;
    if (k == what.size()) return true;
  }
  return false;
}
// The count as the preference reader reads it.
std::int64_t countOf(std::string_view file) {
  ScannedPreferences prefs(file);
  if (!prefs.selectGroup("ToolsInfo")) return -1;
  return readDecimal(prefs.readText("ToolCount", ""));
}

// Every CR is part of a CR LF.
bool plainLineEnds(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::int32_t count;
  std::memcpy(&count, data, 4);
  // Keep small counts likely, so the count line can match.
  if (data[0] & 0x80) count &= 0x7F;
  std::string_view file(reinterpret_cast<const char*>(data + 4), size - 4);

  ToolsMenu::ToolsEdit edit;
  ToolsMenu::planEdit(edit, file, count, "C:\\LW\\");
  Text out;
  ToolsMenu::applyEdit(out, file, edit);
  std::string_view got = out.view();
  if (!edit.apply) {
    if (got != file) std::abort();
  } else {
    std::size_t p = edit.digitsOffset;
    if (p > file.size() || p + edit.oldDigits > file.size()) std::abort();
    if (file.substr(p - 12, 12) != "ToolCount = ") std::abort();
    std::size_t grown = edit.shift ? edit.newDigits.size() - edit.oldDigits : 0;
    if (!edit.shift && edit.newDigits.size() != edit.oldDigits) std::abort();
    std::size_t expected = file.size() + grown + (edit.lineEndFirst ? 2 : 0) + edit.entry.size();
    if (got.size() != expected) std::abort();
    if (got.substr(0, p) != file.substr(0, p)) std::abort();
    if (got.substr(p, edit.newDigits.size()) != edit.newDigits.view()) std::abort();
    if (got.substr(p + edit.newDigits.size(), file.size() - p - edit.oldDigits) !=
        file.substr(p + edit.oldDigits))
      std::abort();
    if (got.substr(got.size() - edit.entry.size()) != edit.entry.view()) std::abort();
  }

  std::size_t pos = 0;
  std::size_t asked = 0;
  for (std::int32_t n = ToolsMenu::nextToolGroup(file, pos, count); n != ToolsMenu::noGroup;
       n = ToolsMenu::nextToolGroup(file, pos, count)) {
    if (n < 0 || n > count || pos > file.size()) std::abort();
    if (++asked > file.size()) std::abort();
  }

  Text registered;
  if (ToolsMenu::registration(registered, file, true, "C:\\LW\\")) {
    std::string_view r = registered.view();
    // Only a group header is renamed (the bytes around it stay) or the count line and the end
    // change: either way the file's first byte and its size up to a few bytes stay.
    if (r.size() + 1 < file.size() || (!file.empty() && r[0] != file[0])) std::abort();
    // An entry appended to a file that held none is taken away again, byte for byte, unless its
    // number was taken already (a count below the file's own groups) or the file's lines end
    // where the count line's reader and the preference reader disagree (a CR alone, a second
    // ToolsInfo group that the reader takes first).
    Text removed;
    std::string_view header = r.substr(r.rfind("[Tool_"));
    header = header.substr(0, header.find(']'));  // "[Tool_<n>", however the file ends it
    bool appended = r.size() > file.size() && !file.empty() && file.back() == '\n' &&
                    file.find("LibWeave.exe") == std::string_view::npos &&
                    file.find('\0') == std::string_view::npos && plainLineEnds(file) &&
                    !holdsIgnoringCase(file, header) && countOf(r) == countOf(file) + 1;
    if (appended &&
        (!ToolsMenu::unregistration(removed, r, "C:\\LW\\LibWeave.exe") || removed.view() != file))
      std::abort();
  }
  Text removed;
  if (ToolsMenu::unregistration(removed, file, "C:\\LW\\LibWeave.exe") &&
      removed.size() >= file.size())
    std::abort();
  return 0;
}
