// The association rule and the tools-file lookup on any bytes: the same input is taken as a
// registry value and as a tools-file text. Results never hold a double quote where the rule
// removes them, never come from outside the input, and a tool group is only found where
// "LibWeave" stands in the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/purebasic/folder_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  FolderSearch::Association association;
  FolderSearch::readAssociation(association, bytes);
  std::string_view f = association.folder.view();
  if (f.size() > size || f.find('"') != std::string_view::npos) std::abort();
  if (!f.empty() && bytes.find(f) == std::string_view::npos) std::abort();
  std::string_view a = association.toolsFile.view();
  if (!a.empty() && bytes.find(a) == std::string_view::npos) std::abort();

  ScannedPreferences prefs(bytes);
  FolderSearch::PreviousInstall found = FolderSearch::findToolFolder(prefs);
  std::string_view t = found.folder.view();
  if (!found.found && !t.empty()) std::abort();
  if (found.found && bytes.find(FolderSearch::menuItemName) == std::string_view::npos) std::abort();
  if (t.find('"') != std::string_view::npos) std::abort();
  if (!t.empty() && bytes.find(t) == std::string_view::npos) std::abort();
  return 0;
}
