#include "runtime/wide_path.h"

bool outsideCodePage(std::string_view folder) {
  return heldInUtf8(folder) || folder.find('?') != std::string_view::npos;
}
