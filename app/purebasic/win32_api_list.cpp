#include <windows.h>

#include "app/program/installer_state.h"
#include "app/purebasic/api_list.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "runtime/file_channels.h"
#include "runtime/program_folder.h"

namespace {
using namespace ApiList;

constexpr char lineEnd[] = "\r\n";

Text joined(std::string_view folder, std::string_view name) {
  Text path(folder);
  path.append(name);
  return path;
}

void setAttributes(const Text& path, DWORD attributes) {
  enterProgramFolder();
  SetFileAttributesA(path.c_str(), attributes);
}

// A part of the list: the number of its lines on a line of its own, then the lines.
void appendPart(Text& out, std::uint32_t count, const Text& lines) {
  out.appendNumber(count);
  out.append(lineEnd);
  out.append(lines);
}
}  // namespace

void apiListPath(Text& out) {
  out.assign(installer.lwFolder);
  out.append(fileName);
}

void apiListContent(Text& out) {
  Text libraryLines, functionLines;
  std::uint32_t libraryCount = 0;
  std::uint32_t functionCount = 0;
  // The folder's path, each entry's name put behind it in turn.
  Text path = joined(installer.pbFolder, descriptionFolder);
  const std::size_t folderSize = path.size();
  Text bytes;
  if (examineFolder(0, path, {})) {  // every entry
    // The walk tells folders from files ("." and ".." among the folders); asking the system
    // again for each costs a folder search.
    for (int kind; (kind = nextFolderEntry()) != FolderEntry::end;) {
      if (kind == FolderEntry::folder) continue;
      Text name = folderEntryName();
      path.truncate(folderSize);
      path.append(name);
      // Opened for reading and writing, as always: a description that cannot be written is left
      // out and takes no index.
      if (!readOpenedFile(path, bytes)) continue;
      functionCount += appendFunctionLines(
          functionLines,
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.c_str()), bytes.size()),
          name.size(), libraryCount);
      appendLibraryLine(libraryLines, name);
      ++libraryCount;
    }
  }
  out.clear();
  appendPart(out, libraryCount, libraryLines);
  appendPart(out, functionCount, functionLines);
}

void buildApiList() {
  // Lists left hidden by runs of earlier versions, which built the list in two such files.
  for (const char* name : {libraryListName, functionListName}) {
    Text path = joined(installer.lwFolder, name);
    if (fileSizeOf(path) < 0) continue;
    setAttributes(path, FILE_ATTRIBUTE_NORMAL);
    deleteFile(path);
  }
  Text path, content, failure;
  apiListPath(path);
  apiListContent(content);
  replaceWholeFile(path, content, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, failure);
}
