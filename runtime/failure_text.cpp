#include "runtime/failure_text.h"

std::string_view withoutLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.remove_suffix(1);
  return text;
}

void describeFailure(Text& out, std::string_view action, std::string_view path,
                     std::string_view systemText) {
  systemText = withoutLineEnds(systemText);
  out.assign(action);
  out.append(' ');
  out.append(path);
  out.append(". ");
  out.append(failureEnding);
  if (!systemText.empty()) {
    out.append('\n');
    out.append(systemText);
  }
}

void describeFailure(Text& out, const char* action, std::string_view path,
                     std::string_view systemText) {
  describeFailure(out, std::string_view(action), path, systemText);
}
