// InstallerState: the installer's one record of global state, created zero-filled at start-up
// and alive until the process ends. Folder texts end with a backslash wherever the installer
// forms them; folders from the command line are used as given. The installer's own folder
// (programFolder) is kept by the runtime services, which resolve relative paths against it
// (runtime/program_folder.h).
#pragma once

#include <cstdint>

#include "runtime/text.h"

// The client size of the installer window, set at start-up.
inline constexpr std::int32_t installerWindowWidth = 396;
inline constexpr std::int32_t installerWindowHeight = 148;

// The option flags (autoInstall, viewReadme, launchManager) and mainProgramWritten are 0 or 1
// and are tested as truth values.
struct InstallerState {
  Text pbFolder;
  Text lwFolder;
  int autoInstall = 0;
  int viewReadme = 0;
  int launchManager = 0;
  TextList helpLanguages;  // "/LANGUAGE:" values first, then the pack's help files; append only
  std::int32_t helpLanguageIndex = 0;
  Text versionText;
  int mainProgramWritten = 0;
  Text logFile;                   // "/WRITELOG:" value; empty: no log
  std::int32_t windowWidth = 0;   // installerWindowWidth from start-up
  std::int32_t windowHeight = 0;  // installerWindowHeight from start-up
  std::int32_t buttonWidth = 0;   // measured by the folder page
};

extern InstallerState installer;

// A path in the installer's lwFolder: lwFolder + name. Kept out of line, as it is asked for in
// many places.
Text inLwFolder(std::string_view name);
