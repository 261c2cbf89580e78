// The installation run: checks the installer's payload and everything it will write, then stages
// the add-on's files beside their targets in lwFolder and PureBasic's folders and commits them by
// renames, and hands over to the completion steps. A run either completes or leaves both folders
// as it found them; it never reports success for work it did not do.
//
// InstallationRun::perform runs the steps over a given seal and payload block and returns the
// message of the failure that ended it (file names and the system's text of the failing call
// included), or null on success; it shows nothing and never ends the program, so it can be driven
// in-process. The installer's Install step (installationRun, app/pages/folder_page.h) runs it
// over the payload linked into the program.
//
// Before the first byte is written: the seal's CRC-32 over the whole payload, every entry decoded
// cleanly, every name safe (isSafePackPath) and every path within the system's limit, the pack
// holds "LibWeave.exe", every file to be replaced can be taken (not read-only, not held open by
// another program) and each target volume has room for everything with a margin; a file that
// already holds exactly its new bytes is left as it is (no step touches it, the record lists it).
// The pack is walked where it lies, in the installer's own read-only data; nothing goes to the
// temporary folder. Writing then goes through the transaction (app/transaction/transaction.h):
// folders created (lwFolder with its missing parents; a new folder whose parent is there, or is
// lwFolder, under its staged name with everything inside it), every other file written whole under
// its staged name and flushed, then the staged folders and the files renamed into place with each
// replaced file kept as its backup, the journal marked done and the backups removed. A failure
// after the journal was written rolls everything back. The run's failures are listed with their
// texts in app/program/messages.h and in the README.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/program/messages.h"
#include "app/program/window_controls.h"
#include "app/purebasic/tools_menu.h"
#include "runtime/failure_text.h"
#include "runtime/path_parts.h"
#include "runtime/text.h"

namespace InstallationRun {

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
using WindowControls::cancelButton;
using WindowControls::installButton;
using WindowControls::statusHeight;
using WindowControls::statusLabel;
using WindowControls::statusWidth;
using WindowControls::statusX;
using WindowControls::statusY;

// A path from the pack names a place inside lwFolder: not empty, no ':' anywhere (drives, streams),
// no leading '\' or '/', no component made only of dots and blanks that holds two dots ("..",
// "...", ".. "), and no component that Windows takes as a device (isDeviceName), with '\' and '/'
// both counted as separators since Windows takes either.
bool isSafePackPath(std::string_view path);
// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any letter case, alone or with any extension, and
// with the blanks and dots Windows drops at the end of a name ("nul.txt", "Com1 ", "LPT9.a.b").
bool isDeviceName(std::string_view component);
// The longest path the run writes, terminator not counted: a target plus the suffix of its staged
// or backup name stays below the system's 260 bytes; a folder below its 248.
inline constexpr std::size_t pathLimit = 259;
inline constexpr std::size_t folderLimit = 247;
// The volume a path lies on, as the free-space query wants it: "C:\" or "\\server\share\";
// empty for a path of neither form (a relative one).
void volumeRoot(Text& out, std::string_view path);
// Links (symbolic links and junctions, which Windows reports as reparse points). The folders the
// user names may be links, and their targets are used: PureBasic's folder and an installation
// folder other than pbFolder + "LibWeave\\". Every folder a run reaches by itself below them must
// not be one, nor may a file it writes, so that an elevated run never creates, replaces or deletes
// through a link that another program of the user put there: the default installation folder,
// every folder below the installation folder and PureBasic's own subfolders. namedLength
// (app/transaction/transaction.h) gives how much of path (a file or a folder) lies in a folder the
// user named: the longer of pbFolder and lwFolder that holds path or is it, 0 when neither does
// (the editor's tools file in the user's application data: its folders are the user's own). A run
// passes lwFolder empty when it is the default (isDefaultFolder). Every folder of path after that
// length is one the run reaches by itself.
bool isDefaultFolder(std::string_view lwFolder, std::string_view pbFolder);
// The help languages after a successful run: each element must be a help file the run wrote
// (one of written, without case); the others ("/LANGUAGE:" values that are empty or name
// anything else) are dropped. The order of the rest stays.
void keepWrittenHelpFiles(TextList& languages, const TextList& written);
// The extension is exactly "chm" (".CHM" is written but not offered as a language).
bool isHelpFile(std::string_view name);
// "Residents\" for the extension "res" exactly, else "PureLibraries\UserLibraries\".
std::string_view helperTargetFolder(std::string_view name);

// The installation record the last successful run wrote (empty before one): the Add/Remove
// Programs entry and the help file's move take it from here instead of reading it back.
extern Text installedRecord;

// Win32: the run over the payload block [payloadStart, packEnd) and its seal (PayloadSeal::size
// bytes, in the installer directly before payloadStart).
const char* perform(const std::uint8_t* seal, const std::uint8_t* payloadStart,
                    const std::uint8_t* packEnd);

}  // namespace InstallationRun
