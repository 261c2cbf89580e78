// The installation's Add/Remove Programs entry: the key
// HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LibWeave, through which Windows lists
// the add-on and starts its uninstaller, by hand or unattended.
//
// composeEntry gives the entry's values for an installation in lwFolder (ending with a backslash)
// whose uninstaller is lwFolder + uninstallerName: DisplayName "LibWeave " + the version text
// ("LibWeave" for an empty one),
// DisplayVersion the version text, Publisher (left out when empty), InstallLocation (lwFolder
// without its closing backslash), UninstallString the quoted uninstaller path, QuietUninstallString
// the same with " /AUTOINSTA", DisplayIcon the uninstaller (which carries the installer's icon)
// with ",0", EstimatedSize the installed bytes in KiB rounded up (at most 0xFFFFFFFF), NoModify and
// NoRepair 1. recordedBytes adds up the sizes of the files an installation record lists as written
// by the run ("F", "H", "M"); 0 for a record readRecord refuses. versionResourceText finds, in a
// version resource as the resource compiler lays it out, the first string value of a key (ASCII,
// compared exactly) in any string table, and gives its place as an offset from the resource's
// start and a length in UTF-16 units (without the closing zero); false when there is none. Every
// length in the blocks is checked against the bytes given, so a damaged resource gives false.
// Pure; any bytes are accepted.
//
// Win32: writeEntry creates or opens the key and sets every value; false (with the failing call's
// system text in failure) when any of that fails, which is no failure of the installation: a user
// who may not write the key still gets a working add-on. removeEntry deletes the key when its
// InstallLocation is this installation's, so removing one installation never takes the entry of
// another. publisherOfProgram reads the CompanyName of the running program's version resource
// (empty when it has none), converted to the system's ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/text.h"

namespace UninstallEntry {

inline constexpr const char keyPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LibWeave";
inline constexpr const char displayNamePrefix[] = "LibWeave ";
inline constexpr const char quietOption[] = " /AUTOINSTA";
inline constexpr const char iconIndex[] = ",0";
inline constexpr const char publisherKey[] = "CompanyName";

struct Entry {
  Text displayName;
  Text displayVersion;
  Text publisher;  // empty: the value is not written
  Text installLocation;
  Text uninstallString;
  Text quietUninstallString;
  Text displayIcon;
  std::uint32_t estimatedSize = 0;  // KiB
};

void composeEntry(Entry& entry, std::string_view versionText, std::string_view publisher,
                  std::string_view lwFolder, std::string_view uninstallerName,
                  std::uint64_t installedBytes);

std::uint64_t recordedBytes(std::string_view record);

struct ResourceText {
  std::size_t offset = 0;
  std::size_t units = 0;
};
bool versionResourceText(std::span<const std::uint8_t> resource, std::string_view key,
                         ResourceText& found);

// Win32. addAfterInstall: after a successful run, the entry of the installation in lwFolder when
// the pack put its uninstaller there (uninstallerName may be empty: no uninstaller, no entry); a
// failure is a note in the run's log.
void addAfterInstall(std::string_view uninstallerName);
bool writeEntry(const Entry& entry, Text& failure);
void removeEntry(std::string_view lwFolder);
void publisherOfProgram(Text& out);

}  // namespace UninstallEntry
