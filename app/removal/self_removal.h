// How the uninstaller takes its own file away: a running program's file cannot be deleted, so the
// uninstaller that lies in lwFolder runs a copy of itself and lets the copy do the removal.
//
// The installation's uninstaller (its file inside the lwFolder it removes) creates a new folder
// of its own inside the temporary folder, "LibWeave-" and eight hexadecimal digits of an
// unpredictable number, never one that is there already; on the NT family with the security
// descriptor of adminOnlyFolder, so that only administrators and the system can write into it and
// no other program of the user can put a DLL beside the copy or replace it before it runs
// elevated. The system makes that descriptor from Windows 2000 on; an NT system that cannot make
// it whole (Windows NT 4) gets no copy's folder, so the uninstaller does the removal itself there.
// The 95 family has no security: its folder is an ordinary new folder.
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
// folder (ASCII case ignored); addWininitRemovals adds one "NUL=<path>" line for each path to the
// "[rename]" section of a WININIT.INI text (found without case; created at the end when missing),
// keeping every other byte. Any bytes are accepted. adminOnlyFolder is what the copy's folder
// grants, as a table from which the system's own functions make its security descriptor
// (FolderDescriptor, the Win32 part): owner Administrators, a protected DACL (nothing inherited
// from the temporary folder) that allows all file access to Administrators and to SYSTEM,
// inherited by the files and folders in it, and nothing to anybody else.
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

void addWininitRemovals(Text& out, std::string_view current, const TextList& paths);

// A SID of the NT authority, S-1-5-<subAuthority...>: its count of sub-authorities (at most two
// here) and their values.
struct NtSid {
  std::uint8_t count;
  std::uint32_t subAuthority[2];
};
// An entry of a DACL that allows access to trustee, with its inheritance flags.
struct Allowed {
  NtSid trustee;
  std::uint32_t access;
  std::uint8_t inheritance;
};
// A folder's security descriptor: its owner (no group, no SACL), whether its DACL is protected
// from the entries that the folder above would pass on, and the DACL's entries, in this order.
struct FolderSecurity {
  NtSid owner;
  bool protectedDacl;
  Allowed allowed[2];
};

// The values of the system's documents, under their names there (the Win32 part checks each
// against the SDK's definition).
inline constexpr std::uint32_t builtinDomainRid = 32;       // SECURITY_BUILTIN_DOMAIN_RID
inline constexpr std::uint32_t administratorsRid = 544;     // DOMAIN_ALIAS_RID_ADMINS
inline constexpr std::uint32_t localSystemRid = 18;         // SECURITY_LOCAL_SYSTEM_RID
inline constexpr std::uint32_t fileAllAccess = 0x001F01FF;  // FILE_ALL_ACCESS
inline constexpr std::uint8_t objectInherit = 0x01;         // OBJECT_INHERIT_ACE
inline constexpr std::uint8_t containerInherit = 0x02;      // CONTAINER_INHERIT_ACE

inline constexpr NtSid administrators = {2, {builtinDomainRid, administratorsRid}};  // S-1-5-32-544
inline constexpr NtSid localSystem = {1, {localSystemRid, 0}};                       // S-1-5-18

inline constexpr FolderSecurity adminOnlyFolder = {
    .owner = administrators,
    .protectedDacl = true,
    .allowed = {{administrators, fileAllAccess, objectInherit | containerInherit},
                {localSystem, fileAllAccess, objectInherit | containerInherit}},
};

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

#ifdef _WIN32
#include <windows.h>

// Win32. The security descriptor of a FolderSecurity (absolute, for CreateDirectoryA's
// SECURITY_ATTRIBUTES and SetFileSecurityA), made by ADVAPI32's own functions, all looked up at
// run time: AllocateAndInitializeSid and FreeSid, InitializeSecurityDescriptor, InitializeAcl,
// AddAccessAllowedAceEx (an entry with its inheritance flags), SetSecurityDescriptorOwner,
// SetSecurityDescriptorDacl and SetSecurityDescriptorControl (SE_DACL_PROTECTED). descriptor() is
// null where any of them is missing or fails: on the 95 family, on Windows NT 4, which lacks
// AddAccessAllowedAceEx and SetSecurityDescriptorControl (its AddAccessAllowedAce gives entries
// that the files and folders in it do not inherit), and for an ACL that does not fit. It points to
// the owner's SID, which it holds, so it lives as long as the object.
class FolderDescriptor {
 public:
  explicit FolderDescriptor(const FolderSecurity& security);
  ~FolderDescriptor();
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;
  PSECURITY_DESCRIPTOR descriptor() { return made_ ? &descriptor_ : nullptr; }

 private:
  SECURITY_DESCRIPTOR descriptor_ = {};
  // The ACL: its header and each entry with room for the largest SID (a multiple of four bytes).
  static constexpr std::size_t aclBytes =
      sizeof(ACL) + sizeof(FolderSecurity::allowed) / sizeof(Allowed) *
                        (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + SECURITY_MAX_SID_SIZE);
  DWORD acl_[aclBytes / sizeof(DWORD)] = {};
  PSID owner_ = nullptr;
  decltype(&FreeSid) freeSid_ = nullptr;
  bool made_ = false;
};
#endif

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
