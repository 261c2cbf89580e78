#include <windows.h>

#include <cstdlib>

#include "app/api_list.h"
#include "app/installer_state.h"
#include "runtime/file_channels.h"
#include "runtime/program_folder.h"

namespace {
using namespace ApiList;

constexpr std::string_view lineEnd = "\r\n";

Text joined(std::string_view folder, std::string_view name) {
  Text path(folder);
  path.append(name);
  return path;
}

void setAttributes(const Text& path, DWORD attributes) {
  enterProgramFolder();
  SetFileAttributesA(path.c_str(), attributes);
}

// The current channel's file read whole; null when memory runs out.
std::uint8_t* readWhole(std::uint32_t& got) {
  std::uint32_t length = channelLength();
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(length ? length : 1));
  got = bytes ? readBlock(bytes, length) : 0;
  return bytes;
}

// Copies the file on channel 7 into the file on channel 6; false when it cannot be opened.
bool appendList(const Text& path) {
  if (!openChannel(7, path)) return false;
  std::uint32_t got = 0;
  std::uint8_t* bytes = readWhole(got);
  closeChannel(7);
  useChannel(6);
  if (bytes) writeBlock(bytes, got);
  std::free(bytes);
  return true;
}

void counterLine(std::uint32_t count) {
  Text line;
  line.appendNumber(count);
  line.append(lineEnd);
  writeText(line);
}
}  // namespace

void buildApiList() {
  Text libraries = joined(installer.lwFolder, libraryListName);
  Text functions = joined(installer.lwFolder, functionListName);
  Text list = joined(installer.lwFolder, fileName);

  // Lists left hidden by an earlier run that ended early would refuse to be created anew.
  if (fileSizeOf(libraries) >= 0) setAttributes(libraries, FILE_ATTRIBUTE_NORMAL);
  if (fileSizeOf(functions) >= 0) setAttributes(functions, FILE_ATTRIBUTE_NORMAL);

  if (!createChannel(6, libraries)) return;
  if (!createChannel(7, functions)) {
    closeChannel(6);
    deleteFile(libraries);
    return;
  }
  setAttributes(libraries, FILE_ATTRIBUTE_HIDDEN);
  setAttributes(functions, FILE_ATTRIBUTE_HIDDEN);

  std::uint32_t libraryCount = 0;
  std::uint32_t functionCount = 0;
  Text folder = joined(installer.pbFolder, descriptionFolder);
  if (examineFolder(0, folder, "*.*")) {
    while (nextFolderEntry() != 0) {
      Text name = folderEntryName();
      if (name == "." || name == "..") continue;
      Text path = joined(folder, name);
      if (fileSizeOf(path) == -2) continue;
      if (!openChannel(1, path)) continue;
      std::uint32_t got = 0;
      std::uint8_t* bytes = readWhole(got);
      closeChannel(1);
      if (!bytes) continue;
      Text lines;
      functionCount += appendFunctionLines(lines, std::span<const std::uint8_t>(bytes, got),
                                           name.size(), libraryCount);
      std::free(bytes);
      useChannel(7);
      writeText(lines);
      Text libraryLine;
      appendLibraryLine(libraryLine, name);
      useChannel(6);
      writeText(libraryLine);
      ++libraryCount;
    }
  }
  closeChannel(7);
  closeChannel(6);

  if (fileSizeOf(list) != -1) {
    setAttributes(list, FILE_ATTRIBUTE_HIDDEN);
    deleteFile(list);
  }
  if (!createChannel(6, list)) return;
  counterLine(libraryCount);
  if (appendList(libraries)) {
    counterLine(functionCount);
    appendList(functions);
  }
  closeChannel(6);
  setAttributes(list, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  deleteFile(libraries);
  deleteFile(functions);
}
