#include "app/installer_state.h"
#include "app/settings_file.h"
#include "runtime/preference_file.h"

void writeSettingsFile() {
  using namespace SettingsFile;
  Text path(installer.lwFolder);
  path.append(fileName);
  CarriedValues carried;
  setDefaults(carried, installer.lwFolder);

  if (PreferenceFile::open(path)) {
    carried.libSourceFolder = PreferenceFile::readText(libSourceKey, carried.libSourceFolder);
    carried.lastFile = PreferenceFile::readText(lastFileKey, "");
    carried.managerOnTop = managerFlagOf(PreferenceFile::readText(managerOnTopKey, "0"));
    PreferenceFile::close();
  }

  if (!PreferenceFile::create(path)) return;
  Text flag;
  flag.appendNumber(carried.managerOnTop);
  PreferenceFile::write(pbFolderKey, installer.pbFolder);
  PreferenceFile::write(lwFolderKey, installer.lwFolder);
  PreferenceFile::write(libSourceKey, carried.libSourceFolder);
  PreferenceFile::write(lastFileKey, carried.lastFile);
  PreferenceFile::write(managerOnTopKey, flag);
  PreferenceFile::write(versionKey, installer.versionText);
  PreferenceFile::close();
}
