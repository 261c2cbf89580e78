/*
 * Looks up functions in modules already loaded and loads system libraries by their full path. The
 * lookups give null for what this Windows lacks, so callers test before calling.
 */
#include "runtime/system_library.h"

namespace {
// The two functions looked up in KERNEL32.
constexpr char defaultDirectoriesFunction[] = "SetDefaultDllDirectories";
constexpr char dllDirectoryFunction[] = "SetDllDirectoryA";
constexpr DWORD searchSystemFolder = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

template <typename Call>
Call kernelFunction(const char* name) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(::kernelFunction(name)));
}
}  // namespace

FARPROC loadedFunction(const char* module, const char* name) {
  HMODULE loaded = GetModuleHandleA(module);
  return loaded ? GetProcAddress(loaded, name) : nullptr;
}

FARPROC kernelFunction(const char* name) {
  // Every program imports KERNEL32, so this loads nothing.
  return loadedFunction(kernelLibrary, name);
}

void restrictLibrarySearch() {
  using DefaultDirectories = BOOL(WINAPI*)(DWORD);
  using DllDirectory = BOOL(WINAPI*)(LPCSTR);
  // Looked up at run time, since older systems lack it and importing it would keep the program
  // from starting there. If it is missing or refuses, the older call is tried.
  if (auto setDefault = kernelFunction<DefaultDirectories>(defaultDirectoriesFunction))
    if (setDefault(searchSystemFolder)) return;
  if (auto setDirectory = kernelFunction<DllDirectory>(dllDirectoryFunction)) setDirectory("");
}

HMODULE loadSystemLibrary(std::string_view name) {
  char folder[MAX_PATH];
  char path[2 * MAX_PATH];
  UINT n = GetSystemDirectoryA(folder, sizeof folder);
  // When the buffer is too small, the result is the size needed, not a length, so folder must not
  // be read.
  if (n == 0 || n >= sizeof folder) return nullptr;
  if (!systemLibraryPath(std::string_view(folder, n), name, path, sizeof path)) return nullptr;
  return LoadLibraryA(path);
}
