#include <windows.h>

#include "runtime/system_functions.h"
#include "runtime/system_library.h"

enum SystemLibrary : unsigned char { user32, gdi32, advapi32, shell32, ole32, libraryCount };

struct SystemFunction {
  FARPROC address;  // first: the compiled calls jump through this word
  const char* name;
  SystemLibrary library;
};

namespace {

constexpr const char* libraryNames[libraryCount] = {"USER32.DLL", "GDI32.DLL", "ADVAPI32.DLL",
                                                    "SHELL32.DLL", "OLE32.DLL"};
constexpr UINT entryPointNotFound = 0xC0000139;

// The entries lie between two markers in sections that the linker sorts by name, each entry in a
// section of its own so that the linker drops the ones nobody calls.
__attribute__((section(".data$lwsys0"), used)) SystemFunction systemFunctionsBegin = {};
__attribute__((section(".data$lwsys2"), used)) SystemFunction systemFunctionsEnd = {};

}  // namespace

// SYSTEM_FUNCTION(library, name, "@bytes of arguments" for stdcall functions)
#define SYSTEM_FUNCTION(library, function, decoration)                                        \
  extern "C" {                                                                                \
  __attribute__((section(".data$lwsys1" #function))) SystemFunction systemFunction_##function \
      __asm__("__imp__" #function decoration) = {nullptr, #function, library};                \
  }

// Every function here exists on Windows 95 (tests/win/installer-imports.txt is checked against
// this list). A call of a function that is missing here binds it through the import table, which
// the installer's import test refuses.
SYSTEM_FUNCTION(advapi32, RegCloseKey, "@4")
SYSTEM_FUNCTION(advapi32, RegOpenKeyExA, "@20")
SYSTEM_FUNCTION(advapi32, RegQueryValueExA, "@24")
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
  SystemFunction* end = &systemFunctionsEnd;
  __asm__("" : "+r"(end));  // the markers are distinct objects only to the compiler
  for (SystemFunction* f = &systemFunctionsBegin + 1; f < end; ++f) {
    HMODULE& module = modules[f->library];
    if (!module) module = loadSystemLibrary(libraryNames[f->library]);
    f->address = module ? GetProcAddress(module, f->name) : nullptr;
    if (!f->address) ExitProcess(entryPointNotFound);
  }
}
