/*
 * Splits and builds command lines, names and recognises the copy's folder, edits WININIT.INI text
 * and picks folders out of an installation record. The functions work on text handed in by the
 * caller and keep no state between calls, so they need no order among themselves. copyFolderName
 * and isCopyFolder share one format, so a change to either has to be matched in the other.
 */
#include "app/removal/self_removal.h"

#include "app/install/install_record.h"
#include "app/removal/removal_plan.h"
#include "runtime/preference_scan.h"

namespace SelfRemoval {

namespace {
constexpr char hexDigits[] = "0123456789ABCDEF";

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The line of text starting at pos, without its line end; pos moves past the line end.
std::string_view nextLine(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  // Without a line feed pos lands on text.size(), which ends the caller's loop.
  pos = end < text.size() ? end + 1 : end;
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string_view argumentsAfterProgram(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    // A quote that is never closed makes the whole rest the program's name, so no arguments are
    // left.
    return close == std::string_view::npos ? std::string_view() : line.substr(close + 1);
  }
  std::size_t space = line.find(' ', i);
  return space == std::string_view::npos ? std::string_view() : line.substr(space);
}

void copyCommandLine(Text& out, std::string_view copyPath, std::string_view arguments,
                     std::string_view lwFolder) {
  out.assign("\"");
  out.append(copyPath);
  out.append('"');
  // The arguments keep their own separating blank; a token glued to the closing quote of the
  // program's name gets one.
  if (!arguments.empty() && arguments.front() != ' ') out.append(' ');
  out.append(arguments);
  out.append(" \"");
  out.append(folderOption);
  out.append(lwFolder);
  out.append('"');
}

void copyFolderName(Text& out, std::string_view tempFolder, std::uint32_t number) {
  out.assign(tempFolder);
  out.append(folderPrefix);
  // Highest four bits first, leading zeros kept: 0x1A2B gives 00001A2B. isCopyFolder relies on
  // this fixed width.
  for (int shift = 28; shift >= 0; shift -= 4) out.append(hexDigits[(number >> shift) & 0xF]);
  out.append('\\');
}

bool isCopyFolder(std::string_view programFolder, std::string_view tempFolder) {
  std::size_t prefix = sizeof folderPrefix - 1;
  // The 9 stands for eight digits and the closing backslash. Settling the exact length first keeps
  // the substr calls and back() below in range.
  if (tempFolder.empty() || programFolder.size() != tempFolder.size() + prefix + 9) return false;
  if (!PreferenceScan::sameName(programFolder.substr(0, tempFolder.size()), tempFolder) ||
      !PreferenceScan::sameName(programFolder.substr(tempFolder.size(), prefix), folderPrefix) ||
      programFolder.back() != '\\')
    return false;
  for (char c : programFolder.substr(tempFolder.size() + prefix, 8))
    if (std::string_view(hexDigits).find(c) == std::string_view::npos) return false;
  return true;
}

void addWininitRemovals(Text& out, std::string_view current, const TextList& paths) {
  Text lines;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    lines.append(deleteKey);
    lines.append(paths[i]);
    lines.append("\r\n");
  }
  // The end of the "[rename]" section: after its last line that is not blank.
  std::size_t insertAt = std::string_view::npos;
  bool inSection = false;
  for (std::size_t pos = 0; pos < current.size();) {
    // nextLine has moved pos past this line, so insertAt = pos below means directly after it.
    std::string_view line = trimmed(nextLine(current, pos));
    if (!line.empty() && line.front() == '[') {
      if (inSection) break;
      inSection = PreferenceScan::sameName(line, renameSection);
      if (inSection) insertAt = pos;
      continue;
    }
    // Blank lines do not move insertAt, so they stay between the new lines and the next section.
    // In "[rename]\r\nNUL=A\r\n\r\n[x]" it goes from 10 to 17 and stays there.
    if (inSection && !line.empty()) insertAt = pos;
  }
  if (insertAt == std::string_view::npos) {
    out.assign(current);
    if (!current.empty() && current.back() != '\n') out.append("\r\n");
    out.append(renameSection);
    out.append("\r\n");
    out.append(lines.view());
    return;
  }
  out.assign(current.substr(0, insertAt));
  // A last line without its line end gets one before the new lines.
  if (insertAt > 0 && current[insertAt - 1] != '\n') out.append("\r\n");
  out.append(lines.view());
  out.append(current.substr(insertAt));
}

void foldersAround(TextList& out, std::string_view record, std::string_view lwFolder) {
  using namespace InstallRecord;
  out.clear();
  if (!readRecord(record)) return;
  std::string_view pbFolder;
  std::size_t pos = 0;
  RecordLine line;
  // The last line of this kind wins. A separate pass finds it first, so its place among the folder
  // lines does not matter.
  while (nextRecordLine(record, pos, line))
    if (line.kind == pbFolderLine) pbFolder = line.text;
  if (pbFolder.empty()) return;
  TextList found;
  for (pos = 0; nextRecordLine(record, pos, line);) {
    std::string_view folder = line.text;
    // The closing backslash makes the prefix test match whole names: "C:\PB\Li\" does not hold
    // "C:\PB\LibWeave\". The size test leaves out lwFolder itself.
    if (line.kind != folderLine || folder.size() < 2 || folder.back() != '\\' ||
        folder.size() >= lwFolder.size() ||
        !PreferenceScan::sameName(lwFolder.substr(0, folder.size()), folder) ||
        !RemovalPlan::safelyBelow(folder.substr(0, folder.size() - 1), pbFolder))
      continue;
    found.append(folder);
  }
  // Deepest first: the longest text first, each once.
  for (std::size_t left = found.size(); left > 0; --left) {
    // Every candidate is a prefix of the same lwFolder, so a longer text is a deeper folder.
    std::size_t longest = 0;
    for (std::size_t i = 0; i < found.size(); ++i)
      if (found[i].size() > found[longest].size()) longest = i;
    // Entries already taken were cleared, and candidates have at least two characters, so an empty
    // longest means none is left.
    if (found[longest].empty()) break;
    bool listed = false;
    for (std::size_t i = 0; i < out.size(); ++i)
      listed = listed || PreferenceScan::sameName(out[i], found[longest]);
    if (!listed) out.append(found[longest]);
    found[longest].clear();
  }
}

}  // namespace SelfRemoval
