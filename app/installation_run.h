// The installation run: takes the pack out of the installer into the temporary file
// "LibWeave.pack", unpacks its folders and files into lwFolder, copies the helper libraries into
// PureBasic's folders, registers the tool, writes the settings file and the API list, and hands
// over to the completion steps.
//
// InstallationRun::perform runs steps 1 to 16 over a given payload block and returns the message
// of the failure that ended it, or null on success; it shows nothing and never ends the program,
// so it can be driven in-process. installationRun is the installer's entry: it runs perform over
// the payload linked into the program; on success it removes the folder page's controls and hands
// over to the completion steps (never returning); on failure it shows the message in the ErrorBox
// and then, in automatic mode, ends the program with failedRunExitCode, while in window mode it
// returns to the folder page with controls 6 and 7 removed.
//
// The pack is the installer's own, but it is treated as untrusted bytes all the same: a damaged
// pack (the reader's failed state) stops the walk and fails the run with "Installation failed:
// invalid LibWeave pack." whatever was written before it, without registering the tool or writing
// the settings file; a name that would leave lwFolder (isSafePackPath) is neither created nor
// offered as a help language; and a short write of the temporary pack fails the run as a
// temporary file that could not be created.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/folder_page.h"
#include "app/tools_menu.h"
#include "runtime/text.h"

namespace InstallationRun {

inline constexpr const char packFileName[] = "LibWeave.pack";
inline constexpr const char oldManagerFile[] = "LibWeave Manager.exe";
using ToolsMenu::mainProgram;
inline constexpr const char helpExtension[] = "chm";
inline constexpr const char helperFolder[] = "Helper Libraries\\";
inline constexpr const char residentExtension[] = "res";
inline constexpr const char residentsFolder[] = "Residents\\";
inline constexpr const char userLibrariesFolder[] = "PureLibraries\\UserLibraries\\";
inline constexpr const char installingText[] = "Installing LibWeave...";

// Controls of the window that the run changes (window mode only): the folder page's buttons,
// and the status text that takes the Install button's number once it is gone.
using FolderPage::cancelButton;
using FolderPage::installButton;
inline constexpr int statusLabel = installButton;
inline constexpr int statusX = 4, statusY = 114, statusWidth = 388, statusHeight = 32;

// A path from the pack names a place inside lwFolder: not empty, no ':' anywhere (drives, streams),
// no leading '\' or '/', and no component made only of dots and blanks that holds two dots ("..",
// "...", ".. "), with '\' and '/' both counted as separators since Windows takes either.
bool isSafePackPath(std::string_view path);
// The extension is exactly "chm" (".CHM" is written but not offered as a language).
bool isHelpFile(std::string_view name);
// "Residents\" for the extension "res" exactly, else "PureLibraries\UserLibraries\".
std::string_view helperTargetFolder(std::string_view name);
// tempFolder: the system's temporary folder, or when it gave nothing the folder of ownPath (up to
// its last backslash), with a backslash appended when missing.
void tempFolderFrom(Text& out, std::string_view systemTemp, std::string_view ownPath);

// Win32: steps 1 to 16 over the payload block [payloadStart, packEnd).
const char* perform(const std::uint8_t* payloadStart, const std::uint8_t* packEnd);

}  // namespace InstallationRun

// Win32: the run over the installer's own payload.
void installationRun();
