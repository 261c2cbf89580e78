#include "app/install/installation_run.h"

#include "app/purebasic/folder_search.h"
#include "app/transaction/journal.h"
#include "runtime/path_parts.h"
#include "runtime/preference_scan.h"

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

bool isDeviceName(std::string_view component) {
  std::size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  if (base.size() != 3 && base.size() != 4) return false;
  // CON, PRN, AUX and NUL alone; COM and LPT with a digit 1 to 9.
  constexpr std::string_view names = "CONPRNAUXNULCOMLPT";
  constexpr std::size_t numbered = 12;
  for (std::size_t i = 0; i < names.size(); i += 3) {
    if (!sameFileName(base.substr(0, 3), names.substr(i, 3))) continue;
    if (base.size() == 3) return i < numbered;
    return i >= numbered && base[3] >= '1' && base[3] <= '9';
  }
  return false;
}

bool isSafePackPath(std::string_view path) {
  if (path.empty() || isSeparator(path[0])) return false;
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      std::string_view component = path.substr(start, i - start);
      if (climbsUp(component) || isDeviceName(component)) return false;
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

void volumeRoot(Text& out, std::string_view path) {
  out.clear();
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    out.assign(path.substr(0, 2));
    out.append('\\');
    return;
  }
  if (path.size() < 3 || path[0] != '\\' || path[1] != '\\') return;
  std::size_t server = path.find('\\', 2);
  if (server == std::string_view::npos || server == 2) return;
  std::size_t share = path.find('\\', server + 1);
  if (share == server + 1) return;
  out.assign(path.substr(0, share == std::string_view::npos ? path.size() : share));
  out.append('\\');
}

bool isDefaultFolder(std::string_view lwFolder, std::string_view pbFolder) {
  return inFolder(lwFolder, pbFolder) &&
         sameFileName(lwFolder.substr(pbFolder.size()), FolderSearch::defaultSubfolder);
}

void keepWrittenHelpFiles(TextList& languages, const TextList& written) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < languages.size(); ++i) {
    bool wrote = false;
    for (std::size_t j = 0; j < written.size() && !wrote; ++j)
      wrote = !languages[i].empty() && sameFileName(languages[i], written[j]);
    if (!wrote) continue;
    if (kept != i) languages[kept] = languages[i];
    ++kept;
  }
  languages.truncate(kept);
}

}  // namespace InstallationRun
