/*
 * Builds the settings file's whole text from the installer's state, carrying over three values
 * from an existing file. That file is read and closed before the new text replaces it at the same
 * path. Keys other than the six written here do not survive the rewrite.
 */
#include "app/install_journal.h"
#include "app/installer_state.h"
#include "app/settings_file.h"
#include "runtime/preference_file.h"
#include "runtime/preference_scan.h"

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

  // Without a readable file the values from setDefaults stand.
  if (PreferenceFile::open(path)) {
    carried.libSourceFolder = PreferenceFile::readText(libSourceKey, carried.libSourceFolder);
    // A missing key falls back to the default set above, while a missing last file becomes empty
    // text.
    carried.lastFile = PreferenceFile::readText(lastFileKey, "");
    carried.managerOnTop = managerFlagOf(PreferenceFile::readText(managerOnTopKey, "0"));
    PreferenceFile::close();
  }

  Text flag;
  flag.appendNumber(carried.managerOnTop);
  out.clear();
  PreferenceScan::appendKeyLine(out, pbFolderKey, installer.pbFolder);
  PreferenceScan::appendKeyLine(out, lwFolderKey, installer.lwFolder);
  PreferenceScan::appendKeyLine(out, libSourceKey, carried.libSourceFolder);
  PreferenceScan::appendKeyLine(out, lastFileKey, carried.lastFile);
  PreferenceScan::appendKeyLine(out, managerOnTopKey, flag);
  PreferenceScan::appendKeyLine(out, versionKey, installer.versionText);
}

void writeSettingsFile() {
  Text path, content, failure;
  settingsFilePath(path);
  settingsFileContent(content);
  replaceWholeFile(path, content, 0, failure);
}
