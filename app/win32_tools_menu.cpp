#include "app/folder_search.h"
#include "app/install_journal.h"
#include "app/installer_state.h"
#include "app/messages.h"
#include "app/tools_menu.h"
#include "runtime/code_page.h"
#include "runtime/file_channels.h"
#include "runtime/preference_scan.h"

Text toolsFilePath() {
  return toolsFilePath(installer.pbFolder);
}

ToolsFileChange toolsFileContent(Text& out, Text& failure) {
  Text path = toolsFilePath();
  bool exists = fileSizeOf(path) != -1;
  Text bytes;
  if (exists) {
    // A file that cannot be read whole cannot be edited without losing what it holds.
    std::uint32_t error = 0;
    if (!readWholeFile(path, bytes, error)) {
      describeSystemFailure(failure, msg::readFileAction, path, error);
      return ToolsFileChange::failed;
    }
  }
  // The editor reads a file with a byte-order mark as UTF-8: the folder goes in as UTF-8 there.
  Text folder(installer.lwFolder);
  if (PreferenceScan::startsWithUtf8Mark(bytes) && !utf8FromAnsi(folder, installer.lwFolder))
    return ToolsFileChange::unchanged;
  // Already registered, or a file whose head cannot take an entry: left byte for byte as it is.
  if (!ToolsMenu::registration(out, bytes, exists, folder)) return ToolsFileChange::unchanged;
  return ToolsFileChange::changed;
}

void registerTool() {
  Text content, failure;
  if (toolsFileContent(content, failure) != ToolsFileChange::changed) return;
  replaceWholeFile(toolsFilePath(), content, 0, failure);
}

Text toolsEntryCommand() {
  Text bytes;
  std::uint32_t error = 0;
  Text path = toolsFilePath();
  readWholeFile(path, bytes, error);  // a file that cannot be read leaves bytes empty
  Text command(installer.lwFolder);
  if (PreferenceScan::startsWithUtf8Mark(bytes)) utf8FromAnsi(command, installer.lwFolder);
  command.append(ToolsMenu::mainProgram);
  return command;
}
