/*
 * Joins a folder and a bare file name in the caller's buffer, making every check before it copies.
 */
#include "runtime/system_library.h"

std::size_t systemLibraryPath(std::string_view systemFolder, std::string_view name, char* out,
                              std::size_t capacity) {
  if (capacity) out[0] = '\0';
  if (systemFolder.empty() || name.empty() || name.find_first_of("\\/:") != std::string_view::npos)
    return 0;
  std::size_t separator = systemFolder.back() == '\\' ? 0 : 1;
  std::size_t length = systemFolder.size() + separator + name.size();
  // The length leaves out the zero: a path of 10 characters needs a capacity of 11.
  if (length >= capacity) return 0;
  char* p = out;
  for (char c : systemFolder) *p++ = c;
  if (separator) *p++ = '\\';
  for (char c : name) *p++ = c;
  *p = '\0';
  return length;
}
