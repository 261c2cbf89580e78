#include <cstdlib>

#include "app/install_journal.h"
#include "app/installation_run.h"
#include "app/installer_state.h"
#include "app/messages.h"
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

Text toolsFilePath() {
  Text path(installer.pbFolder);
  path.append(fileName);
  return path;
}

ToolsFileChange toolsFileContent(Text& out, Text& failure) {
  Text path = toolsFilePath();
  std::int32_t toolCount = 0;
  Text old;
  std::int64_t size = fileSizeOf(path);
  if (size == -1) {
    for (std::string_view line : {headLine1, headLine2, infoHeader, emptyCountLine}) {
      old.append(line);
      old.append("\r\n");
    }
  } else {
    if (alreadyRegistered(path, toolCount)) return ToolsFileChange::unchanged;
    std::uint32_t error = 0;
    if (!readWholeFile(path, old, error)) {
      Text system;
      systemErrorText(system, error);
      InstallationRun::describeFailure(failure, msg::readFileAction, path, system);
      return ToolsFileChange::failed;
    }
  }
  ToolsEdit edit;
  planEdit(edit, old, toolCount, installer.lwFolder);
  // A file whose head cannot take an entry is left byte for byte as it is; a new one is written
  // with its head and the entry.
  if (!edit.apply) {
    if (size != -1) return ToolsFileChange::unchanged;
    out = static_cast<Text&&>(old);
    return ToolsFileChange::changed;
  }
  applyEdit(out, old, edit);
  return ToolsFileChange::changed;
}

void registerTool() {
  Text content, failure;
  if (toolsFileContent(content, failure) != ToolsFileChange::changed) return;
  replaceWholeFile(toolsFilePath(), content, 0, failure);
}
