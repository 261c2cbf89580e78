// The KERNEL32 functions that the installer calls from many places, declared for direct calls.
//
// The system headers declare every function as imported: each call then reads the function's
// address from the import table, and that address in the code is one more entry of the
// relocation table, which a program with ASLR carries. Called directly, a call goes to one jump
// through the table. That pays for a function called from three places or more; the others stay
// as the headers declare them, and so does GetProcAddress, one of the few functions really
// imported, whose jump from the import library is padded to eight bytes. Included ahead of every
// installer source file (cmake/Warnings.cmake); nothing else changes.
#pragma once

#ifdef _WIN32
#include <windows.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"  // "redeclared without dllimport": the point here
extern "C" {
WINBOOL WINAPI CloseHandle(HANDLE handle);
void WINAPI SetLastError(DWORD code);
DWORD WINAPI GetLastError();
HANDLE WINAPI GetProcessHeap();
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
WINBOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD attributes, HANDLE pattern);
WINBOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to);
WINBOOL WINAPI DeleteFileA(LPCSTR name);
WINBOOL WINAPI RemoveDirectoryA(LPCSTR name);
DWORD WINAPI GetFileAttributesA(LPCSTR name);
WINBOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD attributes);
WINBOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD done,
                         LPOVERLAPPED overlapped);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high);
WINBOOL WINAPI FlushFileBuffers(HANDLE file);
}
#pragma GCC diagnostic pop
#endif
