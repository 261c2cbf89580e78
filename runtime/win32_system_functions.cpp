#include <windows.h>

#include <cstddef>
#include <cstring>

#include "runtime/system_functions.h"
#include "runtime/system_library.h"
#include "runtime/win32_system_function_table.h"

namespace {

constexpr int libraryCount = 6;
constexpr int kernelNumber = 5;

const char* libraryName(int library) {
  const char* name = systemLibraryNames;
  while (library--) name += std::strlen(name) + 1;
  return name;
}
constexpr UINT entryPointNotFound = 0xC0000139;

}  // namespace

// The entries lie between two labels in sections that the linker sorts by name, each entry in a
// section of its own so that the linker drops the ones nobody calls. The labels' sections are
// aligned to one byte like the entries', so that no padding lies between a label and an entry.
__asm__(
    ".section .data$lwsys0,\"w0\"\n_systemFunctionsBegin:\n"
    ".section .data$lwsys2,\"w0\"\n_systemFunctionsEnd:\n\t.text\n");
extern "C" unsigned char systemFunctionsBegin[];
extern "C" unsigned char systemFunctionsEnd[];

// Every function here exists on Windows 95 (tests/win/installer-imports.txt is checked against
// this list). A call of a function that is missing here binds it through the import table, which
// the installer's import test refuses.
SYSTEM_FUNCTION(advapi32, RegCloseKey, "@4")
SYSTEM_FUNCTION(advapi32, RegCreateKeyExA, "@36")
SYSTEM_FUNCTION(advapi32, RegDeleteKeyA, "@8")
SYSTEM_FUNCTION(advapi32, RegDeleteValueA, "@8")
SYSTEM_FUNCTION(advapi32, RegOpenKeyExA, "@20")
SYSTEM_FUNCTION(advapi32, RegQueryValueExA, "@24")
SYSTEM_FUNCTION(advapi32, RegSetValueExA, "@24")
SYSTEM_FUNCTION(gdi32, CreateBrushIndirect, "@4")
SYSTEM_FUNCTION(gdi32, CreateSolidBrush, "@4")
SYSTEM_FUNCTION(gdi32, DeleteObject, "@4")
SYSTEM_FUNCTION(gdi32, GetStockObject, "@4")
SYSTEM_FUNCTION(gdi32, GetTextExtentPoint32A, "@16")
SYSTEM_FUNCTION(gdi32, SelectObject, "@8")
SYSTEM_FUNCTION(ole32, CoInitialize, "@4")
SYSTEM_FUNCTION(ole32, CoTaskMemFree, "@4")
SYSTEM_FUNCTION(ole32, CoUninitialize, "@0")
SYSTEM_FUNCTION(shell32, ShellExecuteA, "@24")
SYSTEM_FUNCTION(shell32, ShellExecuteExA, "@4")
SYSTEM_FUNCTION(user32, AdjustWindowRect, "@12")
SYSTEM_FUNCTION(user32, AdjustWindowRectEx, "@16")
SYSTEM_FUNCTION(user32, CharUpperA, "@4")
SYSTEM_FUNCTION(user32, CreateAcceleratorTableA, "@8")
SYSTEM_FUNCTION(user32, CreateWindowExA, "@48")
SYSTEM_FUNCTION(user32, DefWindowProcA, "@16")
SYSTEM_FUNCTION(user32, DestroyAcceleratorTable, "@4")
SYSTEM_FUNCTION(user32, DestroyWindow, "@4")
SYSTEM_FUNCTION(user32, DispatchMessageA, "@4")
SYSTEM_FUNCTION(user32, EnumChildWindows, "@12")
SYSTEM_FUNCTION(user32, EnumWindows, "@8")
SYSTEM_FUNCTION(user32, GetActiveWindow, "@0")
SYSTEM_FUNCTION(user32, GetClientRect, "@8")
SYSTEM_FUNCTION(user32, GetDC, "@4")
SYSTEM_FUNCTION(user32, GetFocus, "@0")
SYSTEM_FUNCTION(user32, GetForegroundWindow, "@0")
SYSTEM_FUNCTION(user32, GetMessageA, "@16")
SYSTEM_FUNCTION(user32, GetParent, "@4")
SYSTEM_FUNCTION(user32, GetSysColor, "@4")
SYSTEM_FUNCTION(user32, GetSystemMetrics, "@4")
SYSTEM_FUNCTION(user32, GetWindowLongA, "@8")
SYSTEM_FUNCTION(user32, GetWindowRect, "@8")
SYSTEM_FUNCTION(user32, GetWindowTextA, "@12")
SYSTEM_FUNCTION(user32, GetWindowTextLengthA, "@4")
SYSTEM_FUNCTION(user32, GetWindowThreadProcessId, "@8")
SYSTEM_FUNCTION(user32, InvalidateRect, "@12")
SYSTEM_FUNCTION(user32, IsChild, "@8")
SYSTEM_FUNCTION(user32, IsWindowEnabled, "@4")
SYSTEM_FUNCTION(user32, IsWindowVisible, "@4")
SYSTEM_FUNCTION(user32, LoadCursorA, "@8")
SYSTEM_FUNCTION(user32, LoadIconA, "@8")
SYSTEM_FUNCTION(user32, MessageBoxA, "@16")
SYSTEM_FUNCTION(user32, PeekMessageA, "@20")
SYSTEM_FUNCTION(user32, PostMessageA, "@16")
SYSTEM_FUNCTION(user32, PostQuitMessage, "@4")
SYSTEM_FUNCTION(user32, RegisterClassA, "@4")
SYSTEM_FUNCTION(user32, RegisterClassExA, "@4")
SYSTEM_FUNCTION(user32, ReleaseDC, "@8")
SYSTEM_FUNCTION(user32, SendMessageA, "@16")
SYSTEM_FUNCTION(user32, SetFocus, "@4")
SYSTEM_FUNCTION(user32, SetForegroundWindow, "@4")
SYSTEM_FUNCTION(user32, SetWindowLongA, "@12")
SYSTEM_FUNCTION(user32, SetWindowTextA, "@8")
SYSTEM_FUNCTION(user32, ShowWindow, "@8")
SYSTEM_FUNCTION(user32, TranslateAcceleratorA, "@12")
SYSTEM_FUNCTION(user32, TranslateMessage, "@4")
SYSTEM_FUNCTION(user32, UnregisterClassA, "@8")
SYSTEM_FUNCTION(user32, UpdateWindow, "@4")
SYSTEM_FUNCTION(user32, wsprintfA, "")

void resolveSystemFunctions() {
  HMODULE modules[libraryCount] = {};
  unsigned char* at = systemFunctionsBegin;
  unsigned char* end = systemFunctionsEnd;
  __asm__("" : "+r"(end));  // the labels are distinct objects only to the compiler
  while (at < end) {
    auto* address = reinterpret_cast<FARPROC*>(at);
    const char* name = reinterpret_cast<const char*>(at + sizeof(FARPROC));
    // A library number outside the list, a library that does not load and a function it does not
    // have all end the program the same way.
    unsigned library = static_cast<unsigned char>(name[0]) - 1u;
    FARPROC found = nullptr;
    if (library < libraryCount) {
      HMODULE& module = modules[library];
      if (!module) {
        const char* file = libraryName(static_cast<int>(library));
        module = library == kernelNumber ? GetModuleHandleA(file) : loadSystemLibrary(file);
      }
      if (module) found = GetProcAddress(module, name + 1);
    }
    if (!found) ExitProcess(entryPointNotFound);
    *address = found;
    at += sizeof(FARPROC) + std::strlen(name) + 1;
  }
}
