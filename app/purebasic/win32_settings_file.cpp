/*
 * Builds the settings file as six key lines and writes it whole. The folders and the version come
 * from the installer's state, while the library source folder, the last file and the manager flag
 * are carried over from the file already there. That file therefore has to be read before the
 * write replaces it.
 */
#include "app/program/installer_state.h"
#include "app/purebasic/settings_file.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "runtime/file_system.h"
#include "runtime/preference_scan.h"
#include "runtime/scanned_preferences.h"

void settingsFilePath(Text& out) {
  out.assign(installer.lwFolder);
  out.append(SettingsFile::fileName);
}

void settingsFileContent(Text& out) {
  using namespace SettingsFile;
  Text path;
  settingsFilePath(path);
  CarriedValues carried;
  setDefaults(carried, installer.lwFolder);

  // The old file read whole and scanned by the preference file's own rules; a file that cannot
  // be read comes back empty, so every value keeps its default.
  Text old;
  std::uint32_t error = 0;
  FileSystem::readWholeFile(path, old, error);
  ScannedPreferences prefs(old);
  Text flag;
  // A file without this key counts as "0", and managerFlagOf turns the old text into a number, so
  // the line written back holds digits whatever stood there.
  flag.appendNumber(managerFlagOf(prefs.readValue(managerOnTopKey, "0")));
  out.clear();
  PreferenceScan::appendKeyLine(out, pbFolderKey, installer.pbFolder);
  PreferenceScan::appendKeyLine(out, lwFolderKey, installer.lwFolder);
  PreferenceScan::appendKeyLine(out, libSourceKey,
                                prefs.readValue(libSourceKey, carried.libSourceFolder));
  PreferenceScan::appendKeyLine(out, lastFileKey, prefs.readValue(lastFileKey, carried.lastFile));
  PreferenceScan::appendKeyLine(out, managerOnTopKey, flag);
  PreferenceScan::appendKeyLine(out, versionKey, installer.versionText);
}

void writeSettingsFile() {
  Text path, content, failure;
  settingsFilePath(path);
  settingsFileContent(content);
  replaceWholeFile(path, content, 0, failure);
}
