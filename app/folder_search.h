// Locating PureBasic and an earlier installation of the add-on: completes pbFolder and lwFolder
// before the window opens.
//
// pbFolderFromCommand turns the default value of PureBasic's "open" command in the registry into
// the PureBasic folder: the value is taken as text up to its first zero byte (or its end), its
// first character and its last six are dropped (for "C:\PB\PureBasic.exe" "%1" that leaves the
// unquoted program path) and the path part of the rest is the folder, with its backslash; seven
// characters or fewer, or no backslash, give an empty folder. findToolFolder looks through the
// tool groups "Tool_1" .. "Tool_<ToolCount>" of a Tools.prefs reader for the first whose
// "MenuItemName" is exactly "LibWeave" (with case) and gives the path part of its "Command",
// which may be empty. FolderSearch::complete is the folder completion over injected look-ups: an
// empty pbFolder comes from the registry (the registry is not read when the option gave one),
// quotes are removed, a recorded tool folder replaces lwFolder even when the option gave one,
// an empty lwFolder becomes pbFolder + "LibWeave\", and quotes are removed again.
//
// All of this is pure and accepts any bytes: values are bounded by the byte count read, texts are
// cut at the work-area limit as pathPart cuts them, and no failure is reported; a folder that
// cannot be found simply stays empty or at its default.
//
// Win32: findPureBasicFolder reads "Applications\PureBasic.exe\shell\open\command" under
// HKEY_CLASSES_ROOT on the NT family, "Software\Classes\PureBasic.exe\shell\open\command" under
// HKEY_LOCAL_MACHINE on the 95 family, opening the key for reading only so that users who may not
// write it still find PureBasic; a value over valueBufferBytes gives an empty folder.
// findPreviousInstallFolder reads pbFolder + "Tools.prefs" through PreferenceFile.
// completeInstallerFolders is start-up step 8 on the installer's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/tools_menu.h"
#include "runtime/path_parts.h"
#include "runtime/preference_scan.h"
#include "runtime/text.h"
#include "runtime/work_area.h"

namespace FolderSearch {

inline constexpr const char ntCommandKey[] = "Applications\\PureBasic.exe\\shell\\open\\command";
inline constexpr const char classicCommandKey[] =
    "Software\\Classes\\PureBasic.exe\\shell\\open\\command";
inline constexpr std::size_t valueBufferBytes = 522;
inline constexpr std::size_t droppedHead = 1;  // the opening quote of the program path
inline constexpr std::size_t droppedTail = 6;  // the closing quote, the space and "%1" quoted

// The tools file's names are those of the tools menu, which writes the entry found here.
inline constexpr const auto& toolsFile = ToolsMenu::fileName;
using ToolsMenu::commandKey;
using ToolsMenu::countKey;
using ToolsMenu::groupPrefix;
using ToolsMenu::infoGroup;
using ToolsMenu::menuItemName;
using ToolsMenu::nameKey;
inline constexpr const char defaultSubfolder[] = "LibWeave\\";

Text pbFolderFromCommand(std::string_view valueBytes);

struct PreviousInstall {
  bool found = false;
  Text folder;  // with its trailing backslash, or empty when the command names no folder
};

// Reader: selectGroup(name) -> nonzero when found; readNumber(key, default) -> std::int32_t;
// readText(key, default) -> Text; text() -> the whole text being read. PreferenceFile and
// ScannedPreferences both fit.
template <class Reader>
PreviousInstall findToolFolder(Reader& prefs) {
  PreviousInstall result;
  prefs.selectGroup(infoGroup);
  std::int32_t count = prefs.readNumber(countKey, 0);
  // The first match of "Tool_1" .. "Tool_<count>" is the lowest matching number; only numbers
  // whose group header the file has can match, so those are asked, in file order, instead of
  // every number up to a count that may be in the thousands of millions.
  std::int32_t best = 0;
  std::size_t pos = 0;
  for (std::int32_t n = ToolsMenu::nextToolGroup(prefs.text(), pos, count); n != 0;
       n = ToolsMenu::nextToolGroup(prefs.text(), pos, count)) {
    if (best != 0 && n >= best) continue;
    Text group(groupPrefix);
    group.appendNumber(n);
    prefs.selectGroup(group);
    if (prefs.readText(nameKey, {}) == std::string_view(menuItemName)) {
      best = n;
      result.found = true;
      result.folder = pathPart(prefs.readText(commandKey, {}));
    }
  }
  return result;
}

// The reading rules of PreferenceFile over a text in memory, for the pure search and its tests.
class ScannedPreferences {
 public:
  explicit ScannedPreferences(std::string_view bytes)
      : text_(PreferenceScan::textOf(bytes)), cursor_(0) {}
  int selectGroup(std::string_view name) {
    cursor_ = PreferenceScan::findGroup(text_, name);
    return cursor_ == PreferenceScan::noCursor ? 0 : 1;
  }
  std::int32_t readNumber(std::string_view key, std::int32_t defaultNumber) const {
    std::string_view value;
    if (PreferenceScan::findValue(text_, cursor_, key, value))
      return PreferenceScan::valueNumber(value);
    return defaultNumber;
  }
  Text readText(std::string_view key, std::string_view defaultText) const {
    std::string_view value;
    if (PreferenceScan::findValue(text_, cursor_, key, value)) return WorkArea::result(value);
    return WorkArea::result(defaultText);
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::size_t cursor_;
};

// Where the completion gets its facts from; the installer's come from the registry and the disk.
struct FolderLookups {
  Text (*pureBasicFolder)();
  bool (*fileExists)(std::string_view path);
  PreviousInstall (*previousInstall)(std::string_view pbFolder);
};

void complete(Text& pbFolder, Text& lwFolder, const FolderLookups& lookups);

}  // namespace FolderSearch

// Win32.
Text findPureBasicFolder();
FolderSearch::PreviousInstall findPreviousInstallFolder(std::string_view pbFolder);
void completeInstallerFolders();
