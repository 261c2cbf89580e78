// The functions of USER32, GDI32, ADVAPI32, SHELL32 and OLE32 that the installer calls, bound at
// run time from the system folder instead of through the import table.
//
// Windows resolves a program's import table before the program's first instruction, searching the
// program's own folder first for every DLL that those system DLLs import in turn. Windows itself
// keeps the six system DLLs and their dependencies to the system folder (they are KnownDLLs on the
// NT family), but not every system that runs the installer does: under Wine, USER32 takes
// "version.dll" and SHELL32 "shlwapi.dll" from beside the program. So the installer imports
// KERNEL32 alone, and resolveSystemFunctions, called right after restrictLibrarySearch
// (runtime/system_library.h), loads the five other DLLs by full path from the system folder and
// fills in the function pointers through which the compiled calls go (the "__imp_" pointers that
// an import table would hold). The table in win32_system_functions.cpp lists every function that
// may be bound this way, each one that Windows 95 exports; one that the program does not call is
// left out at link time. The installer and the uninstaller bind KERNEL32's functions the same way
// (win32_kernel_functions.cpp; an entry there is smaller than an import), all but the five that
// the binding itself calls (GetModuleHandleA, GetProcAddress, GetSystemDirectoryA, LoadLibraryA,
// ExitProcess); KERNEL32 is loaded already and only looked up. When a DLL or a function is missing
// the process ends at once with exit code 0xC0000139 (what Windows reports for a missing entry
// point), before anything is shown. Linked only into programs built by
// _libweave_link_without_runtime; everything else imports these DLLs as usual.
#pragma once

void resolveSystemFunctions();
