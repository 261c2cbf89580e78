// The PureBasic editor's tools menu: registration adds the add-on's main program as a ToolEntry
// to the editor's tools file (which file: app/purebasic/folder_search.h), unless an entry "Tool_0"
// .. "Tool_<ToolCount>" already has the command lwFolder + "LibWeave.exe" (byte for byte, with
// case). A missing file is made of its four-line head first. The count line is updated where it
// stands: the digits after "ToolCount = " on the line after the exact line "[ToolsInfo]" become the
// count plus one, and when the count gains a digit (9 -> 10, 99 -> 100) everything after them moves
// back unchanged; the new entry is appended at the end, after a CR LF when the file's last line had
// none, so no existing value changes.
//
// Numbering: the editor reads "Tool_0" .. "Tool_<ToolCount - 1>". The new group is
// "Tool_<ToolCount>" in a file that has a "Tool_0" group or no tool group at all, and
// "Tool_<ToolCount + 1>" in a file whose groups start above 0 (as earlier installers numbered
// them from 1), so that every entry the file has stays readable where it was. A LibWeave entry
// that an earlier installer put where the editor does not read it (a file numbered from 0, the
// entry at "Tool_<ToolCount>", no group "Tool_<ToolCount - 1>") is renamed into that gap, no other
// byte changed. A file that starts with a UTF-8 byte-order mark is read after the mark; the
// caller gives lwFolder in the file's own encoding (UTF-8 there, the code page elsewhere).
//
// Hostile or odd files: a file without the exact line "[ToolsInfo]", whose next line does not begin
// with "ToolCount = " and exactly the count's digits (followed by no further digit), or whose count
// is negative or cannot grow, is left byte for byte unchanged. Nothing is ever written at an offset
// derived from a missing line or past the end.
//
// All of this is pure (ToolsMenu::registration gives the whole new file). Win32: toolsFileContent
// reads the tools file (app/purebasic/folder_search.h names it), converts lwFolder for it and
// builds the whole new file in memory that way (the installation run writes it with its other
// files); registerTool writes it whole under a staged name beside the file, flushed, and swaps it
// in, so that a kill leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace ToolsMenu {

inline constexpr const char fileName[] = "Tools.prefs";
// The file the registration starts from when there is none: its four-line head.
inline constexpr const char emptyFile[] =
    "; PureBasic IDE ToolsMenu Configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = 0\r\n";
inline constexpr std::string_view infoHeader = "[ToolsInfo]";
inline constexpr std::string_view infoGroup = "ToolsInfo";
inline constexpr std::string_view countPrefix = "ToolCount = ";
inline constexpr std::string_view countKey = "ToolCount";
inline constexpr const char groupPrefix[] = "Tool_";
inline constexpr const char commandKey[] = "Command";
inline constexpr const char nameKey[] = "MenuItemName";
inline constexpr const char separatorLine[] = ";";
inline constexpr const char mainProgram[] = "LibWeave.exe";
// The entry's name is the program's without ".exe".
inline constexpr std::string_view menuItemName = std::string_view(mainProgram).substr(0, 8);
static_assert(menuItemName == "LibWeave");

struct ToolsEdit {
  bool apply = false;              // false: leave the file unchanged (the rest then says nothing)
  std::uint32_t digitsOffset = 0;  // P, where the count's digits begin
  std::uint32_t oldDigits = 0;     // how many bytes the old digits take
  bool shift = false;              // the new count has more digits: the rest moves back
  bool lineEndFirst = false;       // the last line has no line end: CR LF before the entry
  Text newDigits;
  Text entry;  // the appended block: ";", ";", "[Tool_n]" and the eight key lines, each CR LF
};

// The readLine walk of the file: finds the exact line "[ToolsInfo]" and checks the count line
// after it against toolCount, then forms the new digits and the entry for lwFolder, numbered as
// the file numbers its groups.
void planEdit(ToolsEdit& edit, std::string_view file, std::int32_t toolCount,
              std::string_view lwFolder);
// The file as the edit leaves it (unchanged when the plan does not apply).
void applyEdit(Text& out, std::string_view file, const ToolsEdit& edit);

inline constexpr std::int32_t noGroup = -1;
// The numbers n from 0 to toolCount for which the file has a group header "Tool_<n>" (the header
// rules of the preference reader: ASCII case ignored, no leading zeros), one per call in file
// order from pos on; noGroup when none is left. The searches for an existing entry ask only these,
// so a huge count costs nothing.
std::int32_t nextToolGroup(std::string_view file, std::size_t& pos, std::int32_t toolCount);
// Whether the file numbers its tool groups from 0: it has "Tool_0", or no tool group at all.
bool numberedFromZero(std::string_view file);
// The lowest n of 0 .. toolCount whose group "Tool_<n>" has exactly this Command; noGroup if none.
std::int32_t registeredNumber(std::string_view file, std::int32_t toolCount,
                              std::string_view command);
// Selects the group "Tool_<n>" of a preference reader; nonzero when it is there.
template <class Reader>
int selectToolGroup(Reader& prefs, std::int32_t n) {
  Text group(fixedText(groupPrefix));
  group.appendNumber(n);
  return prefs.selectGroup(group);
}
// The search behind registeredNumber, for any key and value: the lowest n of the groups
// "Tool_<n>" (0 .. toolCount) that nextToolGroup finds in file whose key has exactly that value,
// read through prefs (a ScannedPreferences of the same file); noGroup if none. Only numbers whose
// header the file has are asked, in file order, so a count in the thousands of millions costs
// nothing.
template <class Reader>
std::int32_t lowestGroupWith(Reader& prefs, std::string_view file, std::int32_t toolCount,
                             std::string_view key, std::string_view value) {
  std::int32_t best = noGroup;
  std::size_t pos = 0;
  for (std::int32_t n = nextToolGroup(file, pos, toolCount); n != noGroup;
       n = nextToolGroup(file, pos, toolCount)) {
    if (best != noGroup && n >= best) continue;
    if (selectToolGroup(prefs, n) && prefs.readValue(key, {}) == value) best = n;
  }
  return best;
}
// The appended block for entry number n.
void entryBlock(Text& out, std::int32_t number, std::string_view lwFolder);

// The tools file as the registration leaves it, from its bytes (exists false: there is no file
// yet) and lwFolder in the file's encoding; false when the file stays as it is.
bool registration(Text& out, std::string_view file, bool exists, std::string_view lwFolder);

// The inverse of the registration, for removing the add-on: the first group of "Tool_0" ..
// "Tool_<ToolCount>" whose Command is exactly command goes, with the ";" lines directly before it,
// up to the ";" lines before the next group; every later "Tool_<n>" header that the count covers
// (up to "Tool_<ToolCount - 1>" in a file numbered from 0, "Tool_<ToolCount>" in one numbered
// from 1) becomes "Tool_<n - 1>" and the count line's digits become ToolCount - 1; no other byte
// changes. False (the file stays)
// when there is no such group or the count line is not in the form the registration edits.
bool unregistration(Text& out, std::string_view file, std::string_view command);

}  // namespace ToolsMenu

// Win32: the tools file for the installer's pbFolder, read once: its path, whether it is there and
// the Command of the add-on's entry as it holds it (UTF-8 in a file with a mark); and the file as
// the registration leaves it.
struct ToolsFile {
  Text path;
  bool exists = false;
  Text command;
};
enum class ToolsFileChange { unchanged, changed, failed };
// changed: out is the new file; unchanged: the file stays as it is (already registered, or a head
// that cannot take an entry); failed: an existing file could not be read, failure says why.
ToolsFileChange toolsFileContent(ToolsFile& tools, Text& out, Text& failure);
void registerTool();
