// How the uninstaller takes its own file away: a running program's file cannot be deleted, so the
// uninstaller that lies in lwFolder runs a copy of itself and lets the copy do the removal.
//
// The installation's uninstaller (its file inside the lwFolder it removes) creates a new folder
// of its own inside the temporary folder, "LibWeave-" and eight hexadecimal digits of an
// unpredictable number, never one that is there already; on the NT family with adminOnlyFolder as
// its security descriptor, so that only administrators and the system can write into it and no
// other program of the user can put a DLL beside the copy or replace it before it runs elevated.
// It copies itself there, reads the copy back against its own file, starts it with the same
// options and "/LWFOLDER:" lwFolder last, waits for it and ends with the copy's exit code. The copy
// keeps every protection of the installer against planted DLLs (it is the same program). Where
// any of that fails, the uninstaller does the removal itself instead and its file is deleted at
// the next start. The copy, once the removal is done, deletes the original's file (a running
// program's file can be renamed on the NT family, so it is moved into the copy's folder while the
// original still waits), the emptied lwFolder and the Add/Remove Programs entry; the copy and its
// folder are deleted at the next start: through MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT on
// the NT family, through "NUL=<short path>" lines in the "[rename]" section of WININIT.INI on the
// 95 family, which removes files only (the empty folder stays in the temporary folder there).
//
// The pure part: argumentsAfterProgram gives the part of a command line after the program's own
// token, split as ParameterReader splits (app/program/options.h), with the blanks before the next
// token; copyCommandLine puts together the copy's command line; copyFolderName the folder's path;
// isCopyFolder tells whether a program's folder is such a folder directly inside the temporary
// folder (ASCII case ignored); adminOnlyFolder is the self-relative security descriptor of the
// copy's folder: owner Administrators, a protected DACL that allows all access to Administrators
// and to SYSTEM, inherited by files and folders in it, and nothing to anybody else;
// addWininitRemovals adds one "NUL=<path>" line for each path to the "[rename]" section of a
// WININIT.INI text (found without case; created at the end when missing), keeping every other byte.
// Any bytes are accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace SelfRemoval {

inline constexpr const char folderPrefix[] = "LibWeave-";
inline constexpr const char folderOption[] = "/LWFOLDER:";
inline constexpr const char wininitFile[] = "WININIT.INI";
inline constexpr const char renameSection[] = "[rename]";
inline constexpr const char deleteKey[] = "NUL=";
// The name the original's file takes in the copy's folder, where it waits for the next start.
inline constexpr const char originalSuffix[] = ".original";

std::string_view argumentsAfterProgram(std::string_view commandLine);
void copyCommandLine(Text& out, std::string_view copyPath, std::string_view arguments,
                     std::string_view lwFolder);
// tempFolder ends with a backslash; so does the result.
void copyFolderName(Text& out, std::string_view tempFolder, std::uint32_t number);
bool isCopyFolder(std::string_view programFolder, std::string_view tempFolder);

inline constexpr std::size_t descriptorBytes = 88;
void adminOnlyFolder(std::uint8_t (&descriptor)[descriptorBytes]);

void addWininitRemovals(Text& out, std::string_view current, const TextList& paths);

// The folders of an installation record ("D") that hold lwFolder, deepest first, each below the
// record's PureBasic folder ("P"; the places an installation creates folders in): created with the
// installation around its folder, they go after it when they are empty. Nothing for a record that
// readRecord refuses.
void foldersAround(TextList& out, std::string_view record, std::string_view lwFolder);

// What finishRemoval takes care of, found before the removal (which deletes the record).
struct Leftovers {
  Text original;    // the original's file; empty in an uninstaller that is neither it nor its copy
  TextList around;  // foldersAround of the installation's record
};

// Win32. leaveInstallation returns at once in a program that does not lie in its lwFolder, and
// when the copy cannot be made or started; otherwise it ends the program with the copy's exit code.
void leaveInstallation();
// Before the removal: the file the removal is to leave to finishRemoval (lwFolder + this program's
// name, in the installation's own uninstaller and in its copy) and the folders around lwFolder.
void beforeRemoval(std::string_view lwFolder, Leftovers& left);
// After a removal that succeeded (files kept or not): the original's file when it is the running
// program's bytes, lwFolder and the folders around it when they are then empty, the Add/Remove
// Programs entry; then this program's own file (and, in a copy, its folder) scheduled for deletion
// at the next start.
void finishRemoval(std::string_view lwFolder, const Leftovers& left);
// In a copy whose removal did not happen (cancelled or failed): the copy's file and folder are
// scheduled for deletion at the next start. Nothing in any other program.
void leaveNothingBehind();

}  // namespace SelfRemoval
