// Process and instance control: stopping a running manager before anything changes on disk,
// waiting for the add-on's other programs, and keeping a second installer from running.
//
// processNameMatches is the name test: the candidate matches when its last length(wanted) bytes
// (all of it when shorter) equal wanted after both are upper-cased by upperCaseByte, which maps
// a-z to A-Z and the bytes 224-255 to 192-223 and leaves every other byte alone. A candidate
// therefore matches when it ends with the wanted name in any letter case, also when it is a full
// path. An empty wanted name matches nothing, so no caller can terminate an arbitrary process by
// passing an empty name. instanceMutexName puts "Global\" before a name on systems whose version
// class is above 40. These are pure and accept any bytes.
//
// terminateProcessByName (Win32) terminates the first process the system lists whose program name
// passes the name test, passing its still-active exit code; psapi on the NT family, the toolhelp
// snapshot on the 95 family, both looked up by name through library slot 0. Anything missing,
// unopenable or failing is passed over silently. claimInstanceMutex (Win32) waits, in endless
// periods of waitPeriodMs, for each other program's mutex that exists, then creates the own mutex,
// owned and held until the process ends; when the system says it existed already (another
// installer runs) it ends the program through endProgram at once, nothing shown, with exit code 0
// in window mode and secondInstanceExitCode under "/AUTOINSTA".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/program/os_version.h"
#include "runtime/system_library.h"
#include "runtime/text.h"

namespace ProcessControl {

inline constexpr const char managerProgram[] = "LWManager.exe";
inline constexpr std::string_view otherMutexNames[] = {"LibWeave", "LWUpdater", "LibWeave Manager"};
inline constexpr const char ownMutexName[] = "LibWeave Installer";
inline constexpr const char globalPrefix[] = "Global\\";
// Version classes above this one keep the names in the global namespace.
inline constexpr std::int32_t lastLocalNameClass = VersionClass::windowsMe;
inline constexpr std::uint32_t waitPeriodMs = 2000;

// The three functions of each process listing, in the order they are called: psapi's on the NT
// family, the toolhelp functions of KERNEL32 on the 95 family.
using ListingFunctions = const char* const[3];
inline constexpr const char psapiLibrary[] = "psapi.dll";
inline constexpr ListingFunctions psapiFunctions = {"EnumProcesses", "EnumProcessModules",
                                                    "GetModuleBaseNameA"};
inline constexpr const char* toolhelpLibrary = kernelLibrary;
inline constexpr ListingFunctions toolhelpFunctions = {"CreateToolhelp32Snapshot", "Process32First",
                                                       "Process32Next"};
inline constexpr int librarySlot = 0;

inline constexpr std::size_t processIdBufferBytes = 10000;  // 2500 identifiers
inline constexpr std::size_t baseNameBufferBytes = 1024;
inline constexpr std::uint32_t processEntryBytes = 296;
inline constexpr std::uint32_t snapshotProcesses = 2;

unsigned char upperCaseByte(unsigned char c);
bool processNameMatches(std::string_view candidate, std::string_view wanted);
bool usesGlobalNames(std::int32_t versionClass);
Text instanceMutexName(std::string_view name, std::int32_t versionClass);

}  // namespace ProcessControl

// Win32.
void terminateProcessByName(std::string_view name);
void claimInstanceMutex(std::span<const std::string_view> otherNames, std::string_view ownName);
