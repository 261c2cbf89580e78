// Folder page: the first page of the installer window, where the user names the PureBasic folder
// and the add-on's installation folder, and starts the installation run.
//
// The portable part holds the page's rules. FolderPage::controlRect gives the client rectangle of
// each of the page's controls 0 to 7 for a window width and the measured button width (the
// rectangle of any other number is all zeros); buttonWidthFor turns the three measured button
// texts into buttonWidth. takeChosenPbFolder and takeChosenLwFolder turn a folder that the user
// picked in the folder requester into pbFolder and lwFolder: a trailing backslash is added when
// missing, the PureBasic folder brings its "LibWeave\" subfolder as the installation folder, and an
// installation folder gets "LibWeave\" appended unless its last ten bytes are exactly
// "\LibWeave\". Widths are plain signed numbers and the arithmetic is done wide and cut to 32
// bits, so absurd widths give absurd rectangles, never undefined behaviour; texts are bytes of any
// length and content. When memory runs out a folder text keeps its old bytes or
// stays shorter (Text's rule).
//
// FolderPage::run (Win32) opens window 0, builds the page, runs its event loop and hands over to
// installationRun; after a run that failed in window mode it creates Install and Cancel again at
// their places and goes on. It never returns: Cancel and the close box release COM and end the
// program, a failure to open the window ends it without a message, and a successful run ends it
// from the completion page.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/program/window_controls.h"
#include "app/purebasic/folder_search.h"
#include "runtime/text.h"

// A control's place inside the window's client area, in pixels.
struct ControlRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

namespace FolderPage {

// Control numbers (app/program/window_controls.h).
using WindowControls::cancelButton;
using WindowControls::installButton;
using WindowControls::lwBrowse;
using WindowControls::lwField;
using WindowControls::lwLabel;
using WindowControls::pbBrowse;
using WindowControls::pbField;
using WindowControls::pbLabel;

inline constexpr const char titlePrefix[] = "LibWeave Installer v";
inline constexpr const char pbLabelText[] = "PureBasic folder:";
inline constexpr const char lwLabelText[] = "LibWeave installation folder:";
inline constexpr const char browseText[] = "Browse";
inline constexpr const char installText[] = "Install";
inline constexpr const char cancelText[] = "Cancel";
inline constexpr const char pbRequesterTitle[] = "Select PureBasic folder";
inline constexpr const char lwRequesterTitle[] = "Select LibWeave installation folder";
// The installation folder inside a chosen folder, the same subfolder the folder search defaults to.
inline constexpr const char* installSubfolder = FolderSearch::defaultSubfolder;
inline constexpr const char installFolderTail[] = "\\LibWeave\\";

inline constexpr int windowNumber = 0;

// Auto-completion of the two fields, when the system has it.
inline constexpr const char autoCompleteLibrary[] = "shlwapi.dll";
inline constexpr const char autoCompleteFunction[] = "SHAutoComplete";
inline constexpr int autoCompleteSlot = 0;

// The widest of the three measured button texts plus 4.
std::int32_t buttonWidthFor(std::int32_t installWidth, std::int32_t cancelWidth,
                            std::int32_t browseWidth);

ControlRect controlRect(int number, std::int32_t windowWidth, std::int32_t buttonWidth);

// pbFolder = chosen with a trailing backslash; lwFolder = pbFolder + "LibWeave\", whatever it
// held before.
void takeChosenPbFolder(Text& pbFolder, Text& lwFolder, std::string_view chosen);
// lwFolder = chosen with a trailing backslash, then "LibWeave\" unless it ends in "\LibWeave\".
void takeChosenLwFolder(Text& lwFolder, std::string_view chosen);

// Win32: opens window 0 titled with versionText and creates the page's controls, without the
// event loop; ends the program when the window cannot be opened or given its controls.
void build();
// Win32: reads versionText from the installer's payload, builds the page and runs its loop.
[[noreturn]] void run();

}  // namespace FolderPage

// Win32 (app/pages/win32_installation_entry.cpp): the Install button's step, the run over the
// installer's own payload (InstallationRun::perform). On success the folder page's controls go
// and the completion page follows, never returning; on failure the message is shown (ErrorBox),
// and an automatic run ends with failedRunExitCode, while in window mode it returns to the folder
// page with its buttons removed.
void installationRun();
