#include "runtime/system_library.h"

namespace {
constexpr char kernelLibrary[] = "KERNEL32.DLL";
constexpr char defaultDirectoriesFunction[] = "SetDefaultDllDirectories";
constexpr char dllDirectoryFunction[] = "SetDllDirectoryA";
constexpr DWORD searchSystemFolder = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

template <typename Call>
Call kernelFunction(const char* name) {
  // KERNEL32 is always loaded (every program imports it), so this loads nothing.
  HMODULE kernel = GetModuleHandleA(kernelLibrary);
  return kernel ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(kernel, name)))
                : nullptr;
}
}  // namespace

void restrictLibrarySearch() {
  using DefaultDirectories = BOOL(WINAPI*)(DWORD);
  using DllDirectory = BOOL(WINAPI*)(LPCSTR);
  if (auto setDefault = kernelFunction<DefaultDirectories>(defaultDirectoriesFunction))
    if (setDefault(searchSystemFolder)) return;
  if (auto setDirectory = kernelFunction<DllDirectory>(dllDirectoryFunction)) setDirectory("");
}

HMODULE loadSystemLibrary(std::string_view name) {
  char folder[MAX_PATH];
  UINT n = GetSystemDirectoryA(folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return nullptr;
  Text path = systemLibraryPath(std::string_view(folder, n), name);
  if (path.empty()) return nullptr;
  return LoadLibraryA(path.c_str());
}
