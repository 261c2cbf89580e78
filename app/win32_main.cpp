#include <windows.h>

#include <cstdlib>

#include "app/startup.h"
#include "runtime/process_start.h"
#include "runtime/system_functions.h"
#include "runtime/system_library.h"

// The installer's entry point (it links no C runtime and imports KERNEL32 alone, so nothing of the
// program and no other DLL has run before this). The DLL search is closed before any DLL is
// loaded; the command line comes from GetCommandLineA when the options are read.
extern "C" [[noreturn]] void installerEntry() {
  restrictLibrarySearch();
  resolveSystemFunctions();
  runStaticInitialisers();
  startInstaller();
  endProgram();
}

// The installer is built without exceptions and links no C++ runtime library. The few standard
// templates it uses (std::string_view) name these throw helpers for out-of-range arguments that
// the installer never passes; if one is ever reached the program stops instead of pulling the
// whole exception machinery of libstdc++ (and its thread library) into the installer.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  std::abort();
}
[[noreturn]] void __throw_out_of_range(const char*) {
  std::abort();
}
[[noreturn]] void __throw_length_error(const char*) {
  std::abort();
}
[[noreturn]] void __throw_logic_error(const char*) {
  std::abort();
}
[[noreturn]] void __throw_bad_alloc() {
  std::abort();
}
}  // namespace std
