// DLLs from the system folder only. The installer runs from a downloads folder that other
// programs of the user can write, and on Vista and later elevated: a DLL put there under the name
// of one that Windows looks for in a program's own folder first would run with the installer's
// rights.
//
// restrictLibrarySearch, called first at start-up, takes the program's and the current folder out
// of every later DLL search, also of the searches that system DLLs make on the program's behalf:
// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) where KERNEL32 has it (Windows 8 and
// later, Vista and 7 with their update), otherwise SetDllDirectoryA("") where that exists (it takes
// the current folder out); Windows 95 to 2000 have neither and search as they always did. Both are
// looked up at run time. loadSystemLibrary loads a DLL by its bare file name from the system
// folder (GetSystemDirectoryA) by full path, never through the search; 0 when it is missing or the
// name is not a bare file name. systemLibraryPath is the text rule behind it: the system folder,
// one backslash unless the folder ends with one, the name, written zero-terminated into out; its
// result is the path's length, or 0 (and out empty) for an empty folder, for a name that is empty
// or holds a path ("\", "/" or ":"), and for a path that does not fit into capacity bytes with its
// zero. loadedFunction is the function of that name in a DLL the program has loaded already (by
// the DLL's file name), null where the DLL is not loaded or this Windows has no such function;
// kernelFunction is KERNEL32's (KERNEL32 is always loaded): the newer calls that the program uses
// where they exist.
#pragma once

#include <cstddef>
#include <string_view>

std::size_t systemLibraryPath(std::string_view systemFolder, std::string_view name, char* out,
                              std::size_t capacity);

// The system DLLs that several parts of the program look functions up in (all are imported, so
// loaded already), and the shell's path function, named once for all of them.
inline constexpr char shellLibrary[] = "SHELL32.DLL";
inline constexpr char kernelLibrary[] = "KERNEL32.DLL";
inline constexpr char advapiLibrary[] = "ADVAPI32.DLL";
inline constexpr char shellPathFunction[] = "SHGetPathFromIDList";

#ifdef _WIN32
#include <windows.h>

void restrictLibrarySearch();
HMODULE loadSystemLibrary(std::string_view name);
FARPROC loadedFunction(const char* module, const char* name);
FARPROC kernelFunction(const char* name);
#endif
