// What a removal takes away and what it keeps, decided from the installation record
// (app/install/install_record.h), the state of the files it lists as they are now, the files below
// lwFolder and the tools file's bytes. Pure: the Win32 side (app/removal/win32_removal_run.cpp)
// gathers the facts and carries the plan out.
//
// recordedFiles lists the record's file lines ("F", "L", "H", "M") in record order: the files whose
// state the caller finds out (there or not, size, CRC-32) and passes back in the same order.
//
// planRemoval gives, for a record that readRecord accepts:
//  - remove: every recorded file that is there with exactly its recorded size and CRC-32, then
//    "APILIST.TXT" (and the two lists earlier versions built it from), "LibWeave.prefs", the list
//    of kept files of an earlier removal and the record
//    itself, each one in lwFolder that is there;
//  - kept: every recorded file that is there but changed, or the link on its way (each once),
//    then every link below lwFolder, then every other file below lwFolder (the user's own), in
//    that order. A removal renames, deletes and compares nothing through a link: the link stays,
//    and so does what lies behind it;
//  - folders: the record's folders and lwFolder itself, deepest first, each once; the caller
//    removes each that is empty once the files are gone;
//  - the tools file (the record's "T" file): its bytes without the add-on's entry
//    (ToolsMenu::unregistration with the record's Command), or, when the run created it ("N") and
//    it is then exactly the head that a run writes into a file it creates, removed; a file without
//    the entry (or in a form the registration does not edit) stays as it is.
// A record names its own paths, and a record can be edited by hand (its check recomputed): so only
// places that an installation writes are ever planned for removal: "F" and "L" files and "D"
// folders below lwFolder, "H" files directly in pbFolder's "Residents\" or
// "PureLibraries\UserLibraries\", the "M" file only as pbFolder + "Help\LibWeave.chm", "D" folders
// below pbFolder; every relative part a safe name (isSafePackPath). A line that names anything else
// is passed over (its file neither removed nor listed). The file given as spared (the running
// uninstaller, which goes its own way) is neither removed nor listed. Names compare with ASCII
// case ignored, as Windows compares them.
//
// False, with an empty plan, for a record that readRecord does not accept: nothing is removed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/text.h"

namespace RemovalPlan {

// The list of kept files an unattended removal leaves in lwFolder: one full path a line, CR LF.
inline constexpr const char keptListName[] = "LibWeave kept files.txt";
inline constexpr const char movedHelpFile[] = "Help\\LibWeave.chm";
inline constexpr const char residentsFolder[] = "Residents\\";
inline constexpr const char userLibrariesFolder[] = "PureLibraries\\UserLibraries\\";

// linkEnd: where the file itself, or a folder on its way below lwFolder or the record's pbFolder,
// is a link (a reparse point): path.substr(0, linkEnd) is it, and nothing behind it is looked at;
// 0 when there is none.
struct FileState {
  bool exists = false;
  std::uint32_t size = 0;
  std::uint32_t crc = 0;
  std::size_t linkEnd = 0;
};

void recordedFiles(std::string_view record, TextList& files);

struct Facts {
  std::string_view lwFolder;             // ends with a backslash
  std::string_view record;               // the record's bytes
  std::span<const FileState> states;     // one for each of recordedFiles, in its order
  const TextList* filesBelow = nullptr;  // every file below lwFolder now, full paths
  const TextList* linksBelow = nullptr;  // every link below lwFolder (not below another one)
  bool toolsExists = false;
  std::string_view toolsBytes;
  std::string_view spared;  // may be empty
};

enum class ToolsChange { none, rewrite, remove };

struct Plan {
  TextList remove;
  TextList kept;
  TextList folders;
  Text toolsFile;
  ToolsChange tools = ToolsChange::none;
  Text toolsContent;  // for rewrite
};

bool planRemoval(const Facts& facts, Plan& plan);

// The completion text: "LibWeave was removed from <lwFolder>." and, when files were kept, a line
// feed, the sentence that says so and one line for each of them.
void removalText(Text& out, std::string_view lwFolder, const TextList& keptFiles);

// Whether path lies below folder (folder ends with a backslash; ASCII case ignored) with a safe
// relative part.
bool safelyBelow(std::string_view path, std::string_view folder);

}  // namespace RemovalPlan
