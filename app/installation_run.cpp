#include "app/installation_run.h"

#include "runtime/path_parts.h"

namespace InstallationRun {

namespace {
bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// A component that Windows may resolve upwards: only dots and blanks, at least two dots. Windows
// drops trailing dots and blanks of a name, so ".. " and "..." are not ordinary names either.
bool climbsUp(std::string_view component) {
  int dots = 0;
  for (char c : component) {
    if (c == '.')
      ++dots;
    else if (c != ' ')
      return false;
  }
  return dots >= 2;
}

}  // namespace

bool isSafePackPath(std::string_view path) {
  if (path.empty() || isSeparator(path[0])) return false;
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (climbsUp(path.substr(start, i - start))) return false;
      start = i + 1;
    }
  }
  return true;
}

bool isHelpFile(std::string_view name) {
  return extensionView(name) == helpExtension;
}

std::string_view helperTargetFolder(std::string_view name) {
  return extensionView(name) == residentExtension ? std::string_view(residentsFolder)
                                                  : std::string_view(userLibrariesFolder);
}

void tempFolderFrom(Text& out, std::string_view systemTemp, std::string_view ownPath) {
  if (!systemTemp.empty()) {
    out.assign(systemTemp);
  } else {
    std::size_t slash = ownPath.rfind('\\');
    out.assign(slash == std::string_view::npos ? std::string_view() : ownPath.substr(0, slash + 1));
  }
  if (out.back() != '\\') out.append('\\');
}

}  // namespace InstallationRun
