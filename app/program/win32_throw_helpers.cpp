#include <cstdlib>

// The programs are built without exceptions and link no C++ runtime library. The few standard
// templates they use (std::string_view) name these throw helpers for out-of-range arguments that
// the programs never pass; if one is ever reached the program stops instead of pulling the whole
// exception machinery of libstdc++ (and its thread library) into the program.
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

// The programs end through ExitProcess, and what must be closed at the end is closed by their own
// end steps: the destructors of static objects never run, and a registration keeps nothing. Seen
// here, in the code that is optimised together with the program, the compiler leaves out the
// registrations and the destructor functions they name (runtime/process_start.h keeps a plain one
// for the programs without this file).
extern "C" int atexit(void (*)()) {
  return 0;
}
