#include <windows.h>

#include "app/folder_search.h"
#include "app/installer_state.h"
#include "app/os_version.h"
#include "runtime/file_channels.h"
#include "runtime/preference_file.h"

namespace {

struct OpenPreferenceFile {
  int selectGroup(std::string_view name) { return PreferenceFile::selectGroup(name); }
  std::int32_t readNumber(std::string_view key, std::int32_t defaultNumber) {
    return PreferenceFile::readNumber(key, defaultNumber);
  }
  Text readText(std::string_view key, std::string_view defaultText) {
    return PreferenceFile::readText(key, defaultText);
  }
  std::string_view text() { return PreferenceFile::loadedText(); }
};

bool fileExists(std::string_view path) {
  return fileSizeOf(path) != -1;
}

}  // namespace

Text findPureBasicFolder() {
  HKEY root = HKEY_LOCAL_MACHINE;
  const char* path = FolderSearch::classicCommandKey;
  if (isNtFamily()) {
    root = HKEY_CLASSES_ROOT;
    path = FolderSearch::ntCommandKey;
  }
  // Read access is all the search needs; asking for more would hide PureBasic from every user
  // who may not change the machine's file associations.
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  BYTE value[FolderSearch::valueBufferBytes];
  DWORD size = sizeof value;
  Text folder;
  if (RegQueryValueExA(key, nullptr, nullptr, nullptr, value, &size) == ERROR_SUCCESS) {
    if (size > sizeof value) size = sizeof value;
    folder = FolderSearch::pbFolderFromCommand(
        std::string_view(reinterpret_cast<const char*>(value), size));
  }
  RegCloseKey(key);
  return folder;
}

FolderSearch::PreviousInstall findPreviousInstallFolder(std::string_view pbFolder) {
  Text path(pbFolder);
  path.append(FolderSearch::toolsFile);
  if (!PreferenceFile::open(path)) return {};
  OpenPreferenceFile prefs;
  FolderSearch::PreviousInstall found = FolderSearch::findToolFolder(prefs);
  PreferenceFile::close();
  return found;
}

void completeInstallerFolders() {
  static constexpr FolderSearch::FolderLookups lookups = {&findPureBasicFolder, &fileExists,
                                                          &findPreviousInstallFolder};
  FolderSearch::complete(installer.pbFolder, installer.lwFolder, lookups);
}
