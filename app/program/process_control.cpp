/*
 * Decides by pure byte rules which process counts as the wanted program and how an instance mutex
 * is named; the Win32 code acts on the answers.
 */
#include "app/program/process_control.h"

namespace ProcessControl {

unsigned char upperCaseByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // The fold ignores the code page: 228 becomes 196.
  if (c >= 224) return static_cast<unsigned char>(c - 32);
  return c;
}

bool processNameMatches(std::string_view candidate, std::string_view wanted) {
  if (wanted.empty()) return false;
  // Only the tail is compared: against the 13-byte LWManager.exe, a 20-byte path loses its first 7
  // bytes.
  if (candidate.size() > wanted.size()) candidate.remove_prefix(candidate.size() - wanted.size());
  if (candidate.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (upperCaseByte(static_cast<unsigned char>(candidate[i])) !=
        upperCaseByte(static_cast<unsigned char>(wanted[i])))
      return false;
  }
  return true;
}

bool usesGlobalNames(std::int32_t versionClass) {
  return versionClass > lastLocalNameClass;
}

Text instanceMutexName(std::string_view name, std::int32_t versionClass) {
  Text out;
  if (usesGlobalNames(versionClass)) out.append(globalPrefix);
  out.append(name);
  return out;
}

}  // namespace ProcessControl
