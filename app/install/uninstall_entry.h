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
// by the run ("F", "H", "M"); 0 for a record readRecord refuses. Pure; any bytes are accepted.
//
// Win32: writeEntry creates or opens the key and sets every value; false (with the failing call's
// system text in failure) when any of that fails, which is no failure of the installation: a user
// who may not write the key still gets a working add-on. removeEntry deletes the key when its
// InstallLocation is this installation's, so removing one installation never takes the entry of
// another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace UninstallEntry {

inline constexpr const char keyPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LibWeave";
inline constexpr const char displayNamePrefix[] = "LibWeave ";
inline constexpr const char quietOption[] = " /AUTOINSTA";
inline constexpr const char iconIndex[] = ",0";

// The text values in the order they are written.
enum TextValue : std::uint8_t {
  displayNameValue,
  displayVersionValue,
  publisherValue,  // empty: the value is not written
  installLocationValue,
  uninstallStringValue,
  quietUninstallStringValue,
  displayIconValue,
  textValueCount
};

// The text values one after the other in one text, each followed by its zero as the registry
// takes it; ends holds the offset of each one's zero, so a zero inside a value cuts nothing.
struct Entry {
  Text values;
  std::uint32_t ends[textValueCount] = {};
  std::uint32_t estimatedSize = 0;  // KiB

  std::string_view value(TextValue v) const {
    std::uint32_t start = v == 0 ? 0 : ends[v - 1] + 1;
    return values.view().substr(start, ends[v] - start);
  }
  std::string_view displayName() const { return value(displayNameValue); }
  std::string_view displayVersion() const { return value(displayVersionValue); }
  std::string_view publisher() const { return value(publisherValue); }
  std::string_view installLocation() const { return value(installLocationValue); }
  std::string_view uninstallString() const { return value(uninstallStringValue); }
  std::string_view quietUninstallString() const { return value(quietUninstallStringValue); }
  std::string_view displayIcon() const { return value(displayIconValue); }
};

// InstallLocation: lwFolder without its closing backslash.
std::string_view installLocationOf(std::string_view lwFolder);
void composeEntry(Entry& entry, std::string_view versionText, std::string_view publisher,
                  std::string_view lwFolder, std::string_view uninstallerName,
                  std::uint64_t installedBytes);

std::uint64_t recordedBytes(std::string_view record);

// Win32. addAfterInstall: after a successful run, the entry of the installation in lwFolder when
// the pack put its uninstaller there (uninstallerName may be empty: no uninstaller, no entry), its
// size from the run's installation record, its Publisher the build's COMPANY text (UTF-16, as the
// program's version record has it; empty for none), converted to the system's ANSI code page; a
// failure is a note in the run's log.
void addAfterInstall(std::string_view uninstallerName, const char16_t* publisher,
                     std::string_view record);
bool writeEntry(const Entry& entry, Text& failure);
void removeEntry(std::string_view lwFolder);

}  // namespace UninstallEntry
