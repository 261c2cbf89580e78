#include "app/program/error_box.h"

void composeErrorText(Text& out, std::string_view message, std::uint32_t lastError,
                      std::string_view systemText) {
  out.assign(message);
  if (lastError != 0) {
    out.append('\n');
    out.append(systemText);
  }
}
