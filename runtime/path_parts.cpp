/*
 * Cuts paths into views of the caller's own bytes; only extensionPart and pathPart make texts of
 * them. The folder cuts rest on lastBackslash and so on codePageLeadBytes, which must be filled
 * before paths with two-byte characters are cut.
 */
#include "runtime/path_parts.h"

#include "runtime/preference_scan.h"

#include "runtime/work_area.h"

namespace {
std::string_view cutAtQuote(std::string_view s) {
  std::size_t q = s.find('"');
  return q == std::string_view::npos ? s : s.substr(0, q);
}
}  // namespace

bool codePageLeadBytes[256] = {};

std::size_t lastBackslash(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Only the bytes before a 5C tell whether it is a second byte, hence the walk from the front;
    // a lead byte at the very end just ends the loop.
    if (codePageLeadBytes[static_cast<unsigned char>(path[i])])
      ++i;  // and its second byte, whatever it is
    else if (path[i] == '\\')
      last = i;
  }
  return last;
}

bool endsWithBackslash(std::string_view path) {
  // An empty path needs its own test, as npos equals size() - 1 there.
  return !path.empty() && lastBackslash(path) == path.size() - 1;
}

std::string_view extensionView(std::string_view path) {
  // In "a.b\c" the backslash comes last, so the result is empty.
  std::size_t i = path.find_last_of(".\\");
  if (i == std::string_view::npos || path[i] != '.') return {};
  return cutAtQuote(path.substr(i + 1));
}

std::string_view pathView(std::string_view path) {
  // Left in place, an opening quote would make cutAtQuote return nothing.
  if (!path.empty() && path.front() == '"') path.remove_prefix(1);
  std::size_t i = lastBackslash(path);
  if (i == std::string_view::npos) return {};
  return cutAtQuote(path.substr(0, i + 1));
}

Text extensionPart(std::string_view path) {
  return WorkArea::result(extensionView(path));
}
Text pathPart(std::string_view path) {
  return WorkArea::result(pathView(path));
}

bool sameFileName(std::string_view a, std::string_view b) {
  // The rule of preference names: ASCII letters without case, every other byte exactly.
  return PreferenceScan::sameName(a, b);
}

bool sameFileName(const Text& a, const Text& b) {
  return PreferenceScan::sameName(a.view(), b.view());
}

void endFolderText(Text& folder) {
  if (!folder.empty() && !endsWithBackslash(folder)) folder.append('\\');
}

bool inFolder(std::string_view path, std::string_view folder) {
  // Without its final backslash, folder "C:\a" would also match "C:\ab"; an empty one would match
  // every path.
  return !folder.empty() && path.size() >= folder.size() &&
         sameFileName(path.substr(0, folder.size()), folder);
}
