#include "app/folder_search.h"
#include "app/installer_state.h"
#include "app/tools_menu.h"
#include "runtime/code_page.h"
#include "runtime/file_channels.h"
#include "runtime/preference_scan.h"

void registerTool() {
  Text path = toolsFilePath(installer.pbFolder);
  bool exists = fileSizeOf(path) != -1;
  Text bytes;
  // A file that cannot be read whole cannot be edited without losing what it holds.
  if (exists && !readWholeFile(path, bytes)) return;
  // The editor reads a file with a byte-order mark as UTF-8: the folder goes in as UTF-8 there.
  Text folder(installer.lwFolder);
  if (PreferenceScan::startsWithUtf8Mark(bytes) && !utf8FromAnsi(folder, installer.lwFolder))
    return;
  Text edited;
  if (!ToolsMenu::registration(edited, bytes, exists, folder)) return;
  if (!createChannel(0, path)) return;
  writeBlock(edited.c_str(), static_cast<std::uint32_t>(edited.size()));
  closeChannel(0);
}
