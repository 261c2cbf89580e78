#include "app/program/installer_state.h"
#include "app/program/messages.h"
#include "app/purebasic/folder_search.h"
#include "app/purebasic/tools_menu.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "runtime/code_page.h"
#include "runtime/file_channels.h"
#include "runtime/file_system.h"
#include "runtime/preference_scan.h"

ToolsFileChange toolsFileContent(ToolsFile& tools, Text& out, Text& failure) {
  tools.path = toolsFilePath(installer.pbFolder);
  tools.exists = fileSizeOf(tools.path) != FileSize::nothing;
  Text bytes;
  if (tools.exists) {
    // A file that cannot be read whole cannot be edited without losing what it holds.
    std::uint32_t error = 0;
    if (!FileSystem::readWholeFile(tools.path, bytes, error)) {
      describeSystemFailure(failure, msg::readFileAction, tools.path, error);
      return ToolsFileChange::failed;
    }
  }
  // The editor reads a file with a byte-order mark as UTF-8: the folder goes in as UTF-8 there.
  Text folder(installer.lwFolder);
  bool converted =
      !PreferenceScan::startsWithUtf8Mark(bytes) || utf8FromAnsi(folder, installer.lwFolder);
  tools.command.assign(folder);
  tools.command.append(ToolsMenu::mainProgram);
  // Already registered, or a file whose head cannot take an entry: left byte for byte as it is.
  if (!converted || !ToolsMenu::registration(out, bytes, tools.exists, folder))
    return ToolsFileChange::unchanged;
  return ToolsFileChange::changed;
}

void registerTool() {
  ToolsFile tools;
  Text content, failure;
  if (toolsFileContent(tools, content, failure) != ToolsFileChange::changed) return;
  replaceWholeFile(tools.path, content, 0, failure);
}
