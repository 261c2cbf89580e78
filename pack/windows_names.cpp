/*
 * Checks names and paths byte by byte and answers with a fixed text for the first rule found
 * broken, or null. pathProblem is the full check: it tests the length, takes off a folder's
 * backslash, lets placeProblem judge the path as a whole and then gives each component to
 * componentProblem. isWindowsSafeName reduces that answer to yes or no. The texts are static, so
 * callers may keep the pointer.
 */
#include "pack/windows_names.h"

namespace {
namespace problemText {
constexpr const char emptyName[] = "empty name";
constexpr const char dotName[] = "name is . or ..";
constexpr const char controlCharacter[] = "name holds a control character";
constexpr const char forbiddenCharacter[] =
    "name holds a character that Windows does not allow in names (< > : \" | ? * \\ /)";
constexpr const char trailingDotOrSpace[] = "name ends with a dot or a space";
constexpr const char deviceName[] = "name is reserved by Windows for a device";
constexpr const char tooLong[] =
    "path is longer than the 200 bytes that leave room for the installation folder";
constexpr const char absolutePath[] = "path starts at a root";
constexpr const char emptyComponent[] = "path has an empty component";
constexpr const char leavesFolder[] = "path leaves its folder (. or ..)";
constexpr const char drive[] = "path names a drive or stream (:)";
constexpr const char forwardSlash[] = "path holds a forward slash";
}  // namespace problemText

char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// upper must already be in capitals, since only text is folded.
bool equalsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (asciiUpper(text[i]) != upper[i]) return false;
  return true;
}

bool isDeviceName(std::string_view name) {
  // The base ends at the first dot and loses its trailing blanks: "nul .tar.gz" gives "nul", which
  // is refused, while "COM10" has five characters and passes.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (equalsUpper(base, device)) return true;
  if (base.size() == 4 &&
      (equalsUpper(base.substr(0, 3), "COM") || equalsUpper(base.substr(0, 3), "LPT")))
    return base[3] >= '1' && base[3] <= '9';
  return false;
}

bool isForbidden(char c) {
  for (char f : {'<', '>', ':', '"', '|', '?', '*', '\\', '/'})
    if (c == f) return true;
  return false;
}
}  // namespace

const char* WindowsNames::componentProblem(std::string_view name) {
  if (name.empty()) return problemText::emptyName;
  if (name == "." || name == "..") return problemText::dotName;
  for (char c : name) {
    // Where char is signed, a byte of 0x80 or more is negative and would count as a control
    // character without the cast.
    if (static_cast<unsigned char>(c) < 0x20) return problemText::controlCharacter;
    if (isForbidden(c)) return problemText::forbiddenCharacter;
  }
  if (name.back() == '.' || name.back() == ' ') return problemText::trailingDotOrSpace;
  if (isDeviceName(name)) return problemText::deviceName;
  return nullptr;
}

const char* WindowsNames::placeProblem(std::string_view path) {
  if (path.empty()) return problemText::emptyName;
  // Without this test a leading backslash would be reported as an empty component.
  if (path.front() == '\\') return problemText::absolutePath;
  if (path.find('/') != std::string_view::npos) return problemText::forwardSlash;
  if (path.find(':') != std::string_view::npos) return problemText::drive;
  for (std::size_t start = 0;;) {
    std::size_t end = path.find('\\', start);
    // For the last component end is npos, and substr then takes the rest. In "a\b" the parts are
    // "a" (start 0, end 1) and "b" (start 2).
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty()) return problemText::emptyComponent;
    if (part == "." || part == "..") return problemText::leavesFolder;
    if (end == std::string_view::npos) return nullptr;
    start = end + 1;
  }
}

const char* WindowsNames::pathProblem(std::string_view path) {
  if (path.size() > maxPackPathLength) return problemText::tooLong;
  // Only one backslash comes off, after the length test has counted it: "a\\" becomes "a\" and
  // fails on its empty last component, and "\" alone becomes an empty path.
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);  // a folder's backslash
  // The faults of the whole path first, so that "..\x" reads as leaving the folder.
  if (const char* why = placeProblem(path)) return why;
  for (std::size_t start = 0;;) {
    std::size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (const char* why = componentProblem(part)) return why;
    if (end == std::string_view::npos) return nullptr;
    start = end + 1;
  }
}

bool WindowsNames::sameWindowsName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

bool isWindowsSafeName(std::string_view path) {
  return WindowsNames::pathProblem(path) == nullptr;
}
