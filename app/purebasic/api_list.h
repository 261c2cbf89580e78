// The Windows API list: buildApiList reads every import description in pbFolder +
// "PureLibraries\Windows\" and writes lwFolder + "APILIST.TXT", hidden and read-only: the number
// of libraries, one line "<name>.DLL" per description file in folder-walk order, the number of
// functions, and one line "_<function>[A]@<4 x parameters>  <library index>" per entry.
// Folders and files that cannot be opened for reading and writing are left out and take no index.
// apiListContent builds the list in memory (the installation run writes it with its other files);
// buildApiList writes it whole under a staged name, flushed, and swaps it in, and removes the
// hidden "APILIST1.TXT" and "APILIST2.TXT" that earlier versions built the list in.
//
// An import description is untrusted bytes: its entries (a zero-terminated name, a parameter-count
// byte and an ANSI-flag byte, both signed) start name length + 10 bytes in; an entry that does not
// fit the loaded data (no zero before the end, or a missing byte after it) ends that file's
// entries, and nothing is read past the data. No failure is reported; the run goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/text.h"

namespace ApiList {

inline constexpr const char fileName[] = "APILIST.TXT";
inline constexpr const char libraryListName[] = "APILIST1.TXT";
inline constexpr const char functionListName[] = "APILIST2.TXT";
inline constexpr const char descriptionFolder[] = "PureLibraries\\Windows\\";
inline constexpr const char librarySuffix[] = ".DLL";
inline constexpr std::size_t skippedBytes = 10;  // after the file's name length

// One function line: "_", the name, "A" when ansiFlag > 0 and the name does not end in 'A', "@",
// 4 x parameterCount, two blanks, the library index, CR LF.
void appendFunctionLine(Text& out, std::string_view name, std::int8_t parameterCount,
                        std::int8_t ansiFlag, std::uint32_t libraryIndex);
// The function lines of one description file whose listed name is nameLength bytes long;
// returns how many lines were appended.
std::uint32_t appendFunctionLines(Text& out, std::span<const std::uint8_t> file,
                                  std::size_t nameLength, std::uint32_t libraryIndex);
// The library line: name, ".DLL", CR LF.
void appendLibraryLine(Text& out, std::string_view name);

}  // namespace ApiList

// Win32.
void apiListPath(Text& out);
void apiListContent(Text& out);
void buildApiList();
