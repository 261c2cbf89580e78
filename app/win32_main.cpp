#include <windows.h>

#include <cstdlib>

#include "app/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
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
