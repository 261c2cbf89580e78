// The installation record: what a successful run put where, kept in lwFolder +
// "LibWeave.record", so that the add-on can be removed again exactly, and only as far as nothing
// was changed since. One line per fact, each ending in CR LF, after the head line:
//   "V <version text>"                 the add-on's version
//   "P <folder>"                       the PureBasic folder the run integrated with
//   "T <file>"                         the tools file the registration edited
//   "C <command>"                      the tool entry's Command, as written into that file
//   "N"                                the run created the tools file
//   "D <folder>"                       a folder the run created, parents first
//   "F <size> <crc> <file>"            a file the run wrote below lwFolder
//   "L <size> <crc> <file>"            a file of an older version the new one no longer has
//   "H <size> <crc> <file>"            a file the run wrote into PureBasic's folders
//   "M <size> <crc> <file>"            the help file moved into PureBasic's help folder
//   "K <crc>"                          the last line: the CRC-32 of every byte before it
// Paths are full paths as the run used them; sizes are decimal, CRCs eight upper-case
// hexadecimal digits. The settings files that every installation has (the tools file,
// "LibWeave.prefs", "APILIST.TXT") are known by name and not listed as files.
//
// readRecord checks a whole text: the head line, every line of a known kind and form, and the
// closing check over the bytes before it; anything else (a cut, a flipped bit, a line added by
// hand) gives false, so a damaged record never leads to removing a file. nextRecordLine walks the
// lines of a record that readRecord accepted. carryLeftOvers appends to a new record, as "L"
// lines, the files ("F" and "L") of an older record whose names the new one does not list (ASCII
// case ignored, as Windows compares names), and the older record's "H" lines that the new one does
// not have, so that removing the new version also removes what the old one left. carryCreated
// appends to a new record what an older record says the earlier runs created and a run over their
// installation no longer creates itself, since it is there already: the folders ("D", those the new
// record does not list yet) and, when the older record's tools file is the new one's, the "N" line;
// so that removing the add-on after an upgrade or a repeated run still removes them. It is called
// before the new run's own folder lines, which keeps parents first. Pure; any bytes are accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace InstallRecord {

inline constexpr const char fileName[] = "LibWeave.record";
inline constexpr const char recordHead[] = "LibWeave installation record 1";

inline constexpr char versionLine = 'V';
inline constexpr char pbFolderLine = 'P';
inline constexpr char toolsFileLine = 'T';
inline constexpr char commandLine = 'C';
inline constexpr char toolsCreatedLine = 'N';
inline constexpr char folderLine = 'D';
inline constexpr char fileLine = 'F';
inline constexpr char leftOverLine = 'L';
inline constexpr char helperLine = 'H';
inline constexpr char movedHelpLine = 'M';
inline constexpr char checkLine = 'K';

struct RecordLine {
  char kind = 0;
  std::uint32_t size = 0;  // files only
  std::uint32_t crc = 0;   // files only
  std::string_view text;   // the path, folder, version or command; empty for "N"
};

void startRecord(Text& record);
// "<kind> <text>" (or "<kind>" alone for an empty text).
void appendText(Text& record, char kind, std::string_view text);
// appendText unless the record has that line already (listsLine).
void appendTextOnce(Text& record, char kind, std::string_view text);
// "<kind> <size> <crc> <path>".
void appendFile(Text& record, char kind, std::uint32_t size, std::uint32_t crc,
                std::string_view path);
// The closing "K" line.
void sealRecord(Text& record);

bool readRecord(std::string_view record);
// The lines one by one from pos (start at 0), the head and the check left out; false after the
// last one.
bool nextRecordLine(std::string_view record, std::size_t& pos, RecordLine& line);

void carryLeftOvers(Text& record, std::string_view olderRecord);
void carryCreated(Text& record, std::string_view olderRecord);
// The text of the last line of this kind, as the removal takes it; empty when there is none.
std::string_view lastText(std::string_view record, char kind);
// Whether a record (sealed or not) has a line of this kind and text (ASCII case ignored).
bool listsLine(std::string_view record, char kind, std::string_view text);
// Turns the "F" line of from (ASCII case ignored) into an "M" line of to with the same size and
// CRC, placed last, and seals the record again: a file the run wrote that has moved on as it was
// (the help file). false (record unchanged) for a record readRecord refuses or one without that
// line.
bool moveFileLine(Text& record, std::string_view from, std::string_view to);

}  // namespace InstallRecord
