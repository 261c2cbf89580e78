#include "app/install/after_install.h"

namespace AfterInstall {

const Text* chosenHelpFile(const TextList& helpLanguages, std::int32_t index) {
  if (helpLanguages.empty()) return nullptr;
  std::size_t last = helpLanguages.size() - 1;
  std::size_t at = index <= 0 ? 0 : static_cast<std::size_t>(index);
  return &helpLanguages[at < last ? at : last];
}

void readmeArgument(Text& out, std::string_view lwFolder) {
  out.assign("\"");
  out.append(lwFolder);
  out.append(readmeFile);
  out.append('"');
}

}  // namespace AfterInstall
