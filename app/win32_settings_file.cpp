#include "app/install_journal.h"
#include "app/installer_state.h"
#include "app/settings_file.h"
#include "runtime/preference_file.h"

namespace {
void keyLine(Text& out, std::string_view key, std::string_view value) {
  out.append(key);
  out.append(" = ");
  out.append(value);
  out.append("\r\n");
}
}  // namespace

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

  if (PreferenceFile::open(path)) {
    carried.libSourceFolder = PreferenceFile::readText(libSourceKey, carried.libSourceFolder);
    carried.lastFile = PreferenceFile::readText(lastFileKey, "");
    carried.managerOnTop = managerFlagOf(PreferenceFile::readText(managerOnTopKey, "0"));
    PreferenceFile::close();
  }

  Text flag;
  flag.appendNumber(carried.managerOnTop);
  out.clear();
  keyLine(out, pbFolderKey, installer.pbFolder);
  keyLine(out, lwFolderKey, installer.lwFolder);
  keyLine(out, libSourceKey, carried.libSourceFolder);
  keyLine(out, lastFileKey, carried.lastFile);
  keyLine(out, managerOnTopKey, flag);
  keyLine(out, versionKey, installer.versionText);
}

void writeSettingsFile() {
  Text path, content, failure;
  settingsFilePath(path);
  settingsFileContent(content);
  replaceWholeFile(path, content, 0, failure);
}
