#include <windows.h>

#include <cstring>
#include <iterator>

#include "app/install/installation_run.h"
#include "app/install/uninstall_entry.h"
#include "app/program/installer_state.h"
#include "app/program/run_log.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "runtime/file_channels.h"

namespace UninstallEntry {

namespace {
void describe(Text& failure, const char* action, LONG status) {
  Text system;
  systemErrorText(system, static_cast<std::uint32_t>(status));
  failure.assign(action);
  failure.append(" HKEY_LOCAL_MACHINE\\");
  failure.append(keyPath);
  if (!system.empty()) {
    failure.append(": ");
    failure.append(system.view());
  }
}
}  // namespace

bool writeEntry(const Entry& entry, Text& failure) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) {
    describe(failure, "Unable to create", status);
    return false;
  }
  // The values in the order they are written: the texts with their zeros, then the three
  // numbers. An empty Publisher is left out.
  static constexpr const char* const names[] = {"DisplayName",     "DisplayVersion",
                                                "Publisher",       "InstallLocation",
                                                "UninstallString", "QuietUninstallString",
                                                "DisplayIcon",     "EstimatedSize",
                                                "NoModify",        "NoRepair"};
  static_assert(std::size(names) == textValueCount + 3);
  const char* publisherName = names[publisherValue];
  bool ok = true;
  for (std::size_t i = 0; ok && i < textValueCount + 3; ++i) {
    const char* name = names[i];
    DWORD number = i == textValueCount ? entry.estimatedSize : 1;
    bool text = i < textValueCount;
    std::string_view value = text ? entry.value(static_cast<TextValue>(i)) : std::string_view();
    if (i == publisherValue && value.empty()) continue;
    status = RegSetValueExA(
        key, name, 0, text ? REG_SZ : REG_DWORD,
        text ? reinterpret_cast<const BYTE*>(value.data()) : reinterpret_cast<const BYTE*>(&number),
        text ? static_cast<DWORD>(value.size() + 1) : sizeof number);
    ok = status == ERROR_SUCCESS;
  }
  // A Publisher of an earlier build that now has none does not stay behind.
  if (ok && entry.publisher().empty()) RegDeleteValueA(key, publisherName);
  RegCloseKey(key);
  if (!ok) describe(failure, "Unable to write", status);
  return ok;
}

void addAfterInstall(std::string_view uninstallerName, const char16_t* publisher,
                     std::string_view record) {
  if (uninstallerName.empty()) return;
  // Up to 512 bytes and the zero, kept out of the frame: its other places stay near at hand.
  static char ansi[513];
  // The text with its zero: its length is one less; 0 is a failure.
  int length = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(publisher), -1, ansi,
                                   sizeof ansi, nullptr, nullptr);
  Entry entry;
  composeEntry(entry, installer.versionText,
               std::string_view(ansi, length > 1 ? static_cast<std::size_t>(length - 1) : 0),
               installer.lwFolder, uninstallerName, recordedBytes(record));
  // The uninstaller's path is the icon's, without its index.
  std::string_view program = entry.displayIcon();
  if (fileSizeOf(program.substr(0, program.size() - (sizeof iconIndex - 1))) < 0) return;
  Text failure;
  if (writeEntry(entry, failure))
    RunLog::line("step: Add/Remove Programs entry written:", keyPath);
  else
    RunLog::line("note: no Add/Remove Programs entry:", failure);
}

void removeEntry(std::string_view lwFolder) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  char location[MAX_PATH + 1];
  DWORD type = 0, size = sizeof location - 1;
  LONG status = RegQueryValueExA(key, "InstallLocation", nullptr, &type,
                                 reinterpret_cast<BYTE*>(location), &size);
  RegCloseKey(key);
  // Only a text that fitted is read: for a longer one size is the room it would need.
  if (status != ERROR_SUCCESS || type != REG_SZ) return;
  std::string_view theirs(location, size && location[size - 1] == 0 ? size - 1 : size);
  if (sameFileName(theirs, installLocationOf(lwFolder))) RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath);
}

}  // namespace UninstallEntry
