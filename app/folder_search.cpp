#include "app/folder_search.h"

namespace FolderSearch {

Text pbFolderFromCommand(std::string_view valueBytes) {
  std::string_view s = valueBytes.substr(0, valueBytes.find('\0'));
  if (s.size() <= droppedHead + droppedTail) return {};
  return pathPart(s.substr(droppedHead, s.size() - droppedHead - droppedTail));
}

void complete(Text& pbFolder, Text& lwFolder, const FolderLookups& lookups) {
  if (pbFolder.empty()) pbFolder = lookups.pureBasicFolder();
  pbFolder.removeAll('"');
  if (!pbFolder.empty()) {
    Text tools(pbFolder);
    tools.append(toolsFile);
    if (lookups.fileExists(tools)) {
      PreviousInstall previous = lookups.previousInstall(pbFolder);
      if (previous.found) lwFolder = previous.folder;
    }
  }
  if (lwFolder.empty()) {
    Text folder(pbFolder);
    folder.append(defaultSubfolder);
    lwFolder = folder;
  }
  lwFolder.removeAll('"');
}

}  // namespace FolderSearch
