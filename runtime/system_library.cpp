#include "runtime/system_library.h"

Text systemLibraryPath(std::string_view systemFolder, std::string_view name) {
  Text path;
  if (systemFolder.empty() || name.empty() || name.find_first_of("\\/:") != std::string_view::npos)
    return path;
  path.assign(systemFolder);
  if (systemFolder.back() != '\\') path.append('\\');
  path.append(name);
  return path;
}
