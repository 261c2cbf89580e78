#include <windows.h>

#include "app/api_list.h"
#include "app/installation_run.h"
#include "app/installer_state.h"
#include "app/messages.h"
#include "app/settings_file.h"
#include "app/tools_menu.h"
#include "pack/pack_file.h"
#include "pack/payload.h"
#include "runtime/file_channels.h"
#include "runtime/window_layer.h"

namespace InstallationRun {

namespace {
bool windowMode() {
  return installer.autoInstall == 0;
}
bool isFolder(std::string_view path) {
  return fileSizeOf(path) == -2;
}
bool exists(std::string_view path) {
  return fileSizeOf(path) != -1;
}

Text joined(std::string_view folder, std::string_view name) {
  Text path(folder);
  path.append(name);
  return path;
}

// Step 1: the user's temporary folder, or the installer's own folder when the system gives none
// (or one that does not fit the 260 bytes).
void findTempFolder() {
  char temp[260];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (n >= sizeof temp) n = 0;
  char own[260];
  DWORD m = GetModuleFileNameA(nullptr, own, sizeof own);
  if (m >= sizeof own) m = sizeof own - 1;
  tempFolderFrom(installer.tempFolder, std::string_view(temp, n), std::string_view(own, m));
}

// Step 10: the records of the pack, written below lwFolder.
void writePackRecords() {
  PackRecordWalker walker(PackFile::reader());
  for (;;) {
    PackRecord record = walker.next();
    if (record.kind == PackRecordKind::end) return;
    if (!isSafePackPath(record.path)) continue;
    Text path = joined(installer.lwFolder, record.path);
    if (record.kind == PackRecordKind::folder) {
      if (!isFolder(path)) createFolder(path);
      continue;
    }
    if (isHelpFile(record.path)) installer.helpLanguages.append(record.path);
    if (!createChannel(1, path)) continue;
    writeBlock(record.data, record.size);
    closeChannel(1);
    if (record.path == mainProgram) installer.mainProgramWritten = 1;
  }
}

// Step 12: every entry of the helper folder goes to PureBasic's residents or user libraries.
void copyHelperLibraries() {
  Text helper = joined(installer.lwFolder, helperFolder);
  if (!examineFolder(0, helper, "")) return;
  while (nextFolderEntry() != 0) {
    Text name = folderEntryName();
    if (name.empty() || name == "." || name == "..") continue;
    Text target = joined(installer.pbFolder, helperTargetFolder(name));
    target.append(name);
    if (exists(target)) deleteFile(target);
    copyFile(joined(helper, name), target);
  }
}
}  // namespace

const char* perform(const std::uint8_t* payloadStart, const std::uint8_t* packEnd) {
  findTempFolder();  // 1

  InstallPayload payload = readInstallPayload(payloadStart, packEnd);  // 2
  installer.versionText.assign(payload.versionText);

  installer.packPath = joined(installer.tempFolder, packFileName);  // 3
  if (!createChannel(0, installer.packPath)) return msg::tempFileFailed;
  std::uint32_t written = writeBlock(payload.packBytes, payload.packLength);
  closeChannel(0);
  if (written != payload.packLength) {
    // A pack cut short would be walked as a damaged one; nothing of it is worth keeping.
    deleteFile(installer.packPath);
    return msg::tempFileFailed;
  }

  if (windowMode()) {  // 4
    removeControl(installButton);
    removeControl(cancelButton);
    createLabel(statusLabel, statusX, statusY, statusWidth, statusHeight, "");
  }

  if (!isFolder(installer.pbFolder)) return msg::pbFolderMissing;       // 5
  if (!isFolder(installer.lwFolder)) createFolder(installer.lwFolder);  // 6
  if (windowMode()) setControlText(statusLabel, installingText);        // 7

  Text oldManager = joined(installer.lwFolder, oldManagerFile);  // 8
  if (exists(oldManager)) deleteFile(oldManager);

  if (!PackFile::open(installer.packPath.c_str())) return msg::invalidPackFile;  // 9

  installer.mainProgramWritten = 0;  // 10
  writePackRecords();
  bool damaged = PackFile::failed();

  PackFile::close();  // 11
  deleteFile(installer.packPath);

  copyHelperLibraries();  // 12

  if (installer.mainProgramWritten == 1 && !damaged) {  // 13
    registerTool();
    writeSettingsFile();
  }

  buildApiList();  // 14

  if (windowMode()) removeControl(statusLabel);  // 15

  if (installer.mainProgramWritten == 0 || damaged) return msg::invalidPack;  // 16
  return nullptr;
}

}  // namespace InstallationRun
