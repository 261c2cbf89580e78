#include <cstdlib>

#include "app/installer_state.h"
#include "app/tools_menu.h"
#include "pack/decimal.h"
#include "runtime/file_channels.h"
#include "runtime/preference_file.h"

namespace {
using namespace ToolsMenu;

// The whole file through channel 0 (opened by the caller); null when it cannot be read whole.
char* readWhole(std::uint32_t& length) {
  length = channelLength();
  char* bytes = static_cast<char*>(std::malloc(length ? length : 1));
  if (!bytes) return nullptr;
  if (readBlock(bytes, length) != length) {
    std::free(bytes);
    return nullptr;
  }
  return bytes;
}

// Whether a Tool_<n> group already runs lwFolder's main program. Only the numbers whose groups
// the file has are asked, read from the bytes the preference file is made of.
bool alreadyRegistered(std::string_view path, std::int32_t& toolCount) {
  if (!PreferenceFile::open(path)) return false;
  if (PreferenceFile::selectGroup(infoGroup))
    toolCount = readDecimal(PreferenceFile::readText(countKey, ""));
  PreferenceFile::close();
  if (toolCount < 1) return false;

  std::uint32_t length = 0;
  char* bytes = nullptr;
  if (openChannel(0, path)) bytes = readWhole(length);
  closeChannel(0);
  if (!bytes) return false;  // unreadable for writing: the edit below fails the same way

  Text command(installer.lwFolder);
  command.append(mainProgram);
  bool registered = false;
  if (PreferenceFile::open(path)) {
    std::size_t pos = 0;
    std::string_view file(bytes, length);
    for (std::int32_t n = nextToolGroup(file, pos, toolCount); n != 0 && !registered;
         n = nextToolGroup(file, pos, toolCount)) {
      Text group(groupPrefix);
      group.appendNumber(n);
      if (PreferenceFile::selectGroup(group) && PreferenceFile::readText(commandKey, "") == command)
        registered = true;
    }
    PreferenceFile::close();
  }
  std::free(bytes);
  return registered;
}
}  // namespace

void registerTool() {
  Text path(installer.pbFolder);
  path.append(fileName);
  std::int32_t toolCount = 0;

  if (fileSizeOf(path) == -1) {
    if (createChannel(0, path)) {
      writeLine(headLine1);
      writeLine(headLine2);
      writeLine(infoHeader);
      writeLine(emptyCountLine);
      closeChannel(0);
    }
  } else if (alreadyRegistered(path, toolCount)) {
    return;
  }

  if (!openChannel(0, path)) return;
  std::uint32_t length = 0;
  char* bytes = readWhole(length);
  if (bytes) {
    ToolsEdit edit;
    planEdit(edit, std::string_view(bytes, length), toolCount, installer.lwFolder);
    if (edit.apply) {
      seekChannel(static_cast<std::int32_t>(edit.digitsOffset));
      writeText(edit.newDigits);
      if (edit.shift) {
        std::uint32_t from = edit.digitsOffset + edit.oldDigits;
        writeBlock(bytes + from, length - from);
      }
      seekChannel(static_cast<std::int32_t>(channelLength()));
      if (edit.lineEndFirst) writeText("\r\n");
      writeText(edit.entry);
    }
    std::free(bytes);
  }
  closeChannel(0);
}
