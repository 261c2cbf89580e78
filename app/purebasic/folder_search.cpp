#include "app/purebasic/folder_search.h"

#include "runtime/preference_scan.h"

namespace FolderSearch {

namespace {
constexpr AssociationKey ntOrder[associationKeyCount] = {
    {Hive::classesRoot, applicationsKey},
    {Hive::currentUser, classesKey},
    {Hive::localMachine, classesKey},
};
constexpr AssociationKey classicOrder[associationKeyCount] = {
    {Hive::localMachine, classesKey},
    {Hive::currentUser, classesKey},
    {Hive::classesRoot, applicationsKey},
};

// The bytes from..to of line, both inside it (no check needed, unlike substr's).
std::string_view between(std::string_view line, std::size_t from, std::size_t to) {
  return {line.data() + from, to - from};
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The next argument of a command line from pos on; false when none is left.
bool nextArgument(std::string_view line, std::size_t& pos, std::string_view& argument) {
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  if (pos >= line.size()) return false;
  std::size_t start = pos;
  if (line[pos] == '"') {
    std::size_t close = line.find('"', pos + 1);
    std::size_t end = close == std::string_view::npos ? line.size() : close;
    argument = between(line, start + 1, end);
    pos = close == std::string_view::npos ? line.size() : close + 1;
    return true;
  }
  while (pos < line.size() && !isBlank(line[pos])) ++pos;
  argument = between(line, start, pos);
  return true;
}

Text joined(std::string_view folder, std::string_view name) {
  Text path(folder);
  path.append(name);
  return path;
}
}  // namespace

const AssociationKey* associationKeys(bool ntFamily) {
  return ntFamily ? ntOrder : classicOrder;
}

namespace {
// An unquoted program path may hold blanks ("C:\Program Files\PureBasic\PureBasic.exe %1"), as
// Windows reads such a command: it then runs to the first ".exe" that a blank or the end follows,
// before any quoted argument.
bool unquotedProgram(std::string_view line, std::size_t& pos, std::string_view& program) {
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] == '"') return false;
  std::size_t end = line.find('"', pos);
  if (end == std::string_view::npos) end = line.size();
  for (std::size_t at = pos; at + 4 <= end; ++at) {
    if (!PreferenceScan::sameName(between(line, at, at + 4), ".exe")) continue;
    if (at + 4 < line.size() && !isBlank(line[at + 4])) continue;
    program = between(line, pos, at + 4);
    pos = at + 4;
    return true;
  }
  return false;
}
}  // namespace

void readAssociation(Association& out, std::string_view valueBytes) {
  out.folder.clear();
  out.toolsFile.clear();
  std::string_view line = valueBytes.substr(0, valueBytes.find('\0'));
  std::size_t pos = 0;
  std::string_view argument;
  if (!unquotedProgram(line, pos, argument) && !nextArgument(line, pos, argument)) return;
  out.folder = pathPart(argument);
  while (nextArgument(line, pos, argument)) {
    if (!PreferenceScan::sameName(argument, toolsFileOption)) continue;
    if (nextArgument(line, pos, argument)) out.toolsFile = WorkArea::result(argument);
    return;
  }
}

std::string_view pureBasicFolder(const Associations& found, const FolderLookups& lookups) {
  const Association* named = nullptr;
  for (const Association& a : found.entry) {
    if (a.folder.empty()) continue;
    if (lookups.folderExists(a.folder)) return a.folder;
    if (!named) named = &a;
  }
  return named ? named->folder.view() : std::string_view();
}

Text toolsFileFor(std::string_view pbFolder, const Associations& found,
                  const FolderLookups& lookups) {
  for (const Association& a : found.entry)
    if (!a.toolsFile.empty() && PreferenceScan::sameName(a.folder, pbFolder)) return a.toolsFile;
  Text beside = joined(pbFolder, toolsFile);
  if (lookups.fileExists(beside)) return beside;
  std::string_view appData = lookups.appDataFolder();
  if (!appData.empty()) {
    Text editorFolder = joined(appData, appDataSubfolder);
    if (lookups.folderExists(editorFolder)) return joined(editorFolder, toolsFile);
  }
  return beside;
}

void complete(Text& pbFolder, Text& lwFolder, const Associations& found,
              const FolderLookups& lookups) {
  if (pbFolder.empty()) pbFolder.assign(pureBasicFolder(found, lookups));
  pbFolder.removeAll('"');
  if (!pbFolder.empty()) {
    Text tools = toolsFileFor(pbFolder, found, lookups);
    if (lookups.fileExists(tools)) {
      PreviousInstall previous = lookups.previousInstall(tools);
      if (previous.found) lwFolder = previous.folder;
    }
  }
  if (lwFolder.empty() && lwFolder.assign(pbFolder)) lwFolder.append(defaultSubfolder);
  lwFolder.removeAll('"');
}

}  // namespace FolderSearch
