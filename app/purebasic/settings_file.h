// The add-on's settings file lwFolder + "LibWeave.prefs": writeSettingsFile rewrites it at every
// installation that unpacked the main program with six key lines in the unnamed top section, in
// this order: "PBFolder" (pbFolder), "LWFolder" (lwFolder), "LibSourceFolder", "LastFile",
// "ManagerOnTop" and "Version" (versionText). The middle three are carried over from an earlier
// file in the same folder (keys of its top section, found ignoring ASCII case; an empty value is
// kept as empty), else their defaults lwFolder + "Library sources\", "" and 0. "ManagerOnTop" is
// carried as a number (leading blanks, sign, digits; anything else reads 0) and written in decimal.
// Other keys and groups are dropped. A file that cannot be read counts as missing.
// settingsFileContent builds the new file in memory (the installation run writes it with its other
// files); writeSettingsFile writes it whole under a staged name beside the old one, flushed, and
// swaps it in, so that a kill leaves the old file or the new one and the carried values survive;
// a file that cannot be written stays as it was, without a report.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace SettingsFile {

inline constexpr const char fileName[] = "LibWeave.prefs";
inline constexpr const char pbFolderKey[] = "PBFolder";
inline constexpr const char lwFolderKey[] = "LWFolder";
inline constexpr const char libSourceKey[] = "LibSourceFolder";
inline constexpr const char lastFileKey[] = "LastFile";
inline constexpr const char managerOnTopKey[] = "ManagerOnTop";
inline constexpr const char versionKey[] = "Version";
inline constexpr const char libSourceSubfolder[] = "Library sources\\";

struct CarriedValues {
  Text libSourceFolder;
  Text lastFile;
  std::int32_t managerOnTop = 0;
};

void setDefaults(CarriedValues& values, std::string_view lwFolder);
// The manager flag as carried: the decimal number the value begins with.
std::int32_t managerFlagOf(std::string_view value);

}  // namespace SettingsFile

// Win32.
void settingsFilePath(Text& out);
void settingsFileContent(Text& out);
void writeSettingsFile();
