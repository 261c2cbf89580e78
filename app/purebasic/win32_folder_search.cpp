#include <shlobj.h>
#include <windows.h>

#include "app/program/installer_state.h"
#include "app/program/os_version.h"
#include "app/purebasic/folder_search.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "runtime/code_page.h"
#include "runtime/file_channels.h"
#include "runtime/file_system.h"
#include "runtime/preference_scan.h"
#include "runtime/system_library.h"
#include "runtime/utf8.h"
#include "runtime/wide_path.h"
#include "runtime/window_layer.h"
#include "runtime/work_area.h"

namespace {

// The predefined keys are numbered from HKEY_CLASSES_ROOT on in the order of Hive.
HKEY rootOf(FolderSearch::Hive hive) {
  return reinterpret_cast<HKEY>(reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT) +
                                static_cast<ULONG_PTR>(hive));
}

// The default value of a key, as many bytes as it holds (up to the work area), read into room of
// buffer's; empty when the key or its value cannot be read or is longer. With wide (the NT
// family), read in UTF-16, so that no letter is lost, and given in UTF-8. Read access is all the
// search needs; asking for more would hide PureBasic from every user who may not change the
// machine's file associations.
std::string_view readDefaultValue(const FolderSearch::AssociationKey& where, Text& buffer,
                                  bool wide) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(rootOf(where.hive), where.path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return {};
  using QueryWide = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  auto queryWide = reinterpret_cast<QueryWide>(
      reinterpret_cast<void*>(loadedFunction(advapiLibrary, "RegQueryValueExW")));
  Text units;
  Text& room = wide ? units : buffer;
  DWORD size = workAreaSize;
  LONG read = ERROR_CALL_NOT_IMPLEMENTED;
  if (room.reserve(size)) {
    auto bytes = reinterpret_cast<BYTE*>(room.data());
    read = wide ? (queryWide ? queryWide(key, nullptr, nullptr, nullptr, bytes, &size) : read)
                : RegQueryValueExA(key, nullptr, nullptr, nullptr, bytes, &size);
  }
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || size > workAreaSize) return {};
  if (!wide) return std::string_view(buffer.data(), size);
  buffer.clear();
  utf8FromUtf16(buffer, reinterpret_cast<const std::uint16_t*>(units.data()), size / 2);
  return buffer;
}

bool fileExists(std::string_view path) {
  return fileSizeOf(path) != FileSize::nothing;
}

bool folderExists(std::string_view path) {
  return fileSizeOf(path) == FileSize::folder;
}

// The user's application data folder, with its backslash; empty where the shell has none (the
// first Windows 95 shell) or cannot say. Looked up at run time like the folder requester.
Text askAppDataFolder() {
  using Locate = HRESULT(WINAPI*)(HWND, int, LPITEMIDLIST*);
  auto locate = reinterpret_cast<Locate>(
      reinterpret_cast<void*>(loadedFunction(shellLibrary, "SHGetSpecialFolderLocation")));
  LPITEMIDLIST list = nullptr;
  if (!locate || locate(nullptr, CSIDL_APPDATA, &list) != S_OK || !list) return {};
  return itemFolder(list);
}

// The shell takes a millisecond and more for each answer, and a run asks for the tools file
// several times; the folder does not change while the installer runs, so it is asked once.
Text appDataAnswer;
bool appDataAsked = false;

std::string_view appDataFolder() {
  if (!appDataAsked) {
    appDataAnswer = askAppDataFolder();
    appDataAsked = true;
  }
  return appDataAnswer;
}

constexpr FolderSearch::FolderLookups lookups = {&folderExists, &fileExists, &appDataFolder,
                                                 &findPreviousInstallFolder};

}  // namespace

void readAssociations(FolderSearch::Associations& out) {
  bool wide = isNtFamily();
  const FolderSearch::AssociationKey* keys = FolderSearch::associationKeys(wide);
  Text buffer;
  for (std::size_t i = 0; i < FolderSearch::associationKeyCount; ++i) {
    FolderSearch::Association& found = out.entry[i];
    FolderSearch::readAssociation(found, readDefaultValue(keys[i], buffer, wide));
    if (!wide) continue;
    // PureBasic's folder as far as the code page shows it: one that it cannot show is refused
    // by name before anything is written. The tools file is reached whatever its name.
    ansiFromUtf8(found.folder, found.folder, false);
    pathFromUtf8(found.toolsFile, found.toolsFile);
  }
}

namespace {
// The associations as the last search read them; every search reads them again.
FolderSearch::Associations associations;
}  // namespace

Text toolsFilePath(std::string_view pbFolder) {
  readAssociations(associations);
  return FolderSearch::toolsFileFor(pbFolder, associations, lookups);
}

FolderSearch::PreviousInstall findPreviousInstallFolder(std::string_view toolsFile) {
  Text bytes;
  std::uint32_t error = 0;
  if (!FileSystem::readWholeFile(toolsFile, bytes, error)) return {};
  ScannedPreferences prefs(bytes);
  FolderSearch::PreviousInstall found = FolderSearch::findToolFolder(prefs);
  // The editor writes a file with a byte-order mark in UTF-8; the installer works in the code
  // page. Bytes that are no UTF-8 were written in the code page (by an earlier installer) and
  // stand as they are; a UTF-8 folder that the code page cannot show cannot be installed into,
  // and gives the default folder.
  if (found.found && PreferenceScan::startsWithUtf8Mark(bytes) && isUtf8(found.folder)) {
    Text folder;
    if (ansiFromUtf8(folder, found.folder))
      found.folder = folder;
    else
      found.folder.clear();
  }
  return found;
}

void completeInstallerFolders() {
  readAssociations(associations);
  FolderSearch::complete(installer.pbFolder, installer.lwFolder, associations, lookups);
}
