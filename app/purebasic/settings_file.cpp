#include "app/purebasic/settings_file.h"

#include "pack/decimal.h"

namespace SettingsFile {

void setDefaults(CarriedValues& values, std::string_view lwFolder) {
  values.libSourceFolder.assign(lwFolder);
  values.libSourceFolder.append(libSourceSubfolder);
  values.lastFile.clear();
  values.managerOnTop = 0;
}

std::int32_t managerFlagOf(std::string_view value) {
  return readDecimal(value);
}

}  // namespace SettingsFile
