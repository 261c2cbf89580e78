// The PureBasic editor's tools menu: registerTool adds the add-on's main program as a ToolEntry
// to pbFolder + "Tools.prefs", unless an entry "Tool_1" .. "Tool_<ToolCount>" already has the
// command lwFolder + "LibWeave.exe" (byte for byte, with case). A missing file is created with its
// four-line head first. The count line is updated in place: the digits after "ToolCount = " on the
// line after the exact line "[ToolsInfo]" are overwritten, and when the count gains a digit
// (9 -> 10, 99 -> 100) everything after them moves back unchanged; the new entry is appended at the
// end, after a CR LF when the file's last line had none, so no existing value changes.
//
// Hostile or odd files: a file without the exact line "[ToolsInfo]", whose next line does not begin
// with "ToolCount = " and exactly the count's digits (followed by no further digit), or whose count
// is negative or cannot grow, is left byte for byte unchanged. Nothing is ever written at an offset
// derived from a missing line or past the end. No failure is reported; the run goes on.
//
// The portable part plans the edit over the file's bytes (ToolsMenu::planEdit) and applies it to a
// copy (ToolsMenu::applyEdit). Win32: toolsFileContent builds the whole new file in memory that
// way (the installation run writes it with its other files); registerTool writes it whole under a
// staged name beside the file, flushed, and swaps it in, so that a kill leaves the old file or the
// new one. toolsFilePath is the one place that names the tools file.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace ToolsMenu {

inline constexpr const char fileName[] = "Tools.prefs";
inline constexpr const char headLine1[] = "; PureBasic IDE ToolsMenu Configuration";
inline constexpr const char headLine2[] = ";";
inline constexpr const char infoHeader[] = "[ToolsInfo]";
inline constexpr const char infoGroup[] = "ToolsInfo";
inline constexpr const char countKey[] = "ToolCount";
inline constexpr const char countPrefix[] = "ToolCount = ";
inline constexpr const char emptyCountLine[] = "ToolCount = 0";
inline constexpr const char groupPrefix[] = "Tool_";
inline constexpr const char commandKey[] = "Command";
inline constexpr const char nameKey[] = "MenuItemName";
inline constexpr const char separatorLine[] = ";";
inline constexpr const char menuItemName[] = "LibWeave";
inline constexpr const char mainProgram[] = "LibWeave.exe";

struct ToolsEdit {
  bool apply = false;              // false: leave the file unchanged
  std::uint32_t digitsOffset = 0;  // P, where the count's digits begin
  std::uint32_t oldDigits = 0;     // how many bytes the old digits take
  bool shift = false;              // the new count has more digits: the rest moves back
  bool lineEndFirst = false;       // the last line has no line end: CR LF before the entry
  Text newDigits;
  Text entry;  // the appended block: ";", ";", "[Tool_n]" and the eight key lines, each CR LF
};

// The readLine walk of the file: finds the exact line "[ToolsInfo]" and checks the count line
// after it against toolCount, then forms the new digits and the entry for lwFolder.
void planEdit(ToolsEdit& edit, std::string_view file, std::int32_t toolCount,
              std::string_view lwFolder);
// The file as the in-place edit leaves it (unchanged when the plan does not apply).
void applyEdit(Text& out, std::string_view file, const ToolsEdit& edit);
// The numbers n from 1 to toolCount for which the file has a group header "Tool_<n>" (the header
// rules of the preference reader: ASCII case ignored, no leading zeros), one per call in file
// order from pos on; 0 when none is left. The search for an existing entry asks only these, so a
// huge count costs nothing.
std::int32_t nextToolGroup(std::string_view file, std::size_t& pos, std::int32_t toolCount);
// The appended block for entry number n.
void entryBlock(Text& out, std::int32_t number, std::string_view lwFolder);

}  // namespace ToolsMenu

// Win32.
Text toolsFilePath();
enum class ToolsFileChange { unchanged, changed, failed };
// changed: out is the new file; unchanged: the file stays as it is (already registered, or a head
// that cannot take an entry); failed: an existing file could not be read, failure says why.
ToolsFileChange toolsFileContent(Text& out, Text& failure);
void registerTool();
