// Locating PureBasic, its editor's tools file and an earlier installation of the add-on:
// completes pbFolder and lwFolder before the window opens, and names the tools file that the
// registration of the add-on's tool edits.
//
// PureBasic's association: the default value of "PureBasic.exe\shell\open\command", which the
// editor rewrites at each start as "<folder>\PureBasic.exe" "%1" /P "<prefs>" /T "<templates>"
// /A "<tools file>" /H "<history>" (older releases and installers wrote only "<path>" "%1").
// readAssociation takes the value as text up to its first zero byte (or its end) and as a command
// line: arguments are separated by blanks and tabs, an argument that begins with a double quote
// runs to the next one (or the end) without the quotes; the program is the first argument (an
// unquoted one runs, as Windows reads it, to the first ".exe" followed by a blank or the end,
// blanks in its folders included) and the folder its path part, with its backslash (empty
// without a backslash); the tools file is the
// argument after the first "/A" (ASCII case ignored), when there is one. associationKeys gives the
// keys in the order they are read: the family's own first (HKCR "Applications\..." on the NT
// family, HKLM "Software\Classes\..." on the 95 family), then the user's own HKCU
// "Software\Classes\..." (where XP and later keep it; Windows merges it into HKCR, Wine does not),
// then the other family's.
//
// FolderSearch::complete is the folder completion over injected look-ups: an empty pbFolder
// becomes the folder of the first association whose folder exists (else of the first that names
// a folder at all, so that the run can say that it is missing); quotes are removed; when the tools
// file (toolsFileFor) exists, a recorded tool folder replaces lwFolder even when the option gave
// one; an empty lwFolder becomes pbFolder + "LibWeave\"; quotes are removed again. toolsFileFor
// picks, the first that applies: the "/A" file of an association whose folder is pbFolder (ASCII
// case ignored); pbFolder + "Tools.prefs" when it exists (an editor started with /LOCAL or
// /PORTABLE, or an old one); "Tools.prefs" in "PureBasic\" of the user's application data when
// that folder exists (the editor's default); else pbFolder + "Tools.prefs". findToolFolder looks
// through the tool groups "Tool_0" .. "Tool_<ToolCount>" of a tools-file reader (both the
// editor's numbering from 0 and the older one from 1) for the lowest-numbered whose
// "MenuItemName" is exactly "LibWeave" (with case) and gives the path part of its "Command",
// which may be empty.
//
// All of this is pure and accepts any bytes: values are bounded by the byte count read, texts are
// cut at the work-area limit as pathPart cuts them, and no failure is reported; a folder that
// cannot be found simply stays empty or at its default.
//
// Win32: readAssociations reads the keys with read access only (users who may not change the
// machine's associations still find PureBasic), values of any length up to the work area;
// toolsFilePath decides the tools file for a PureBasic folder; findPreviousInstallFolder reads a
// tools file, taking the command of a file that starts with a UTF-8 byte-order mark as UTF-8;
// completeInstallerFolders is the start-up's folder completion on the installer's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/purebasic/tools_menu.h"
#include "runtime/path_parts.h"
#include "runtime/scanned_preferences.h"
#include "runtime/text.h"

namespace FolderSearch {

// In the order of the system's predefined keys from HKEY_CLASSES_ROOT on.
enum class Hive { classesRoot, currentUser, localMachine };
struct AssociationKey {
  Hive hive;
  const char* path;
};
inline constexpr const char applicationsKey[] = "Applications\\PureBasic.exe\\shell\\open\\command";
inline constexpr const char classesKey[] = "Software\\Classes\\PureBasic.exe\\shell\\open\\command";
inline constexpr std::size_t associationKeyCount = 3;
const AssociationKey* associationKeys(bool ntFamily);

inline constexpr const char toolsFileOption[] = "/A";
inline constexpr const char appDataSubfolder[] = "PureBasic\\";
// The tools file's names are those of the tools menu, which writes the entry found here.
inline constexpr const auto& toolsFile = ToolsMenu::fileName;
using ToolsMenu::commandKey;
using ToolsMenu::countKey;
using ToolsMenu::groupPrefix;
using ToolsMenu::infoGroup;
using ToolsMenu::menuItemName;
using ToolsMenu::nameKey;
inline constexpr const char defaultSubfolder[] = "LibWeave\\";

struct Association {
  Text folder;     // the program's folder with its backslash; empty when the key gave none
  Text toolsFile;  // the argument after "/A"; empty when there is none
};
void readAssociation(Association& out, std::string_view valueBytes);

struct Associations {
  Association entry[associationKeyCount];  // in the order of associationKeys
};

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
  // The first match of "Tool_0" .. "Tool_<count>" is the lowest matching number.
  std::int32_t best = ToolsMenu::lowestGroupWith(prefs, prefs.text(), count, nameKey,
                                                 std::string_view(menuItemName));
  if (best == ToolsMenu::noGroup) return result;
  ToolsMenu::selectToolGroup(prefs, best);
  result.found = true;
  result.folder = pathPart(prefs.readText(commandKey, {}));
  return result;
}

// Where the completion gets its facts from; the installer's come from the disk and the shell.
struct FolderLookups {
  bool (*folderExists)(std::string_view path);
  bool (*fileExists)(std::string_view path);
  // The user's application data with its backslash, or empty; the text stays valid.
  std::string_view (*appDataFolder)();
  PreviousInstall (*previousInstall)(std::string_view toolsFile);
};

// A view into found.
std::string_view pureBasicFolder(const Associations& found, const FolderLookups& lookups);
Text toolsFileFor(std::string_view pbFolder, const Associations& found,
                  const FolderLookups& lookups);
void complete(Text& pbFolder, Text& lwFolder, const Associations& found,
              const FolderLookups& lookups);

}  // namespace FolderSearch

// Win32.
void readAssociations(FolderSearch::Associations& out);
Text toolsFilePath(std::string_view pbFolder);
FolderSearch::PreviousInstall findPreviousInstallFolder(std::string_view toolsFile);
void completeInstallerFolders();
