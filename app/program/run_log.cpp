/*
 * Joins a prefix and a text of several lines into one log line.
 */
#include "app/program/run_log.h"

void logLineText(Text& out, std::string_view prefix, std::string_view text) {
  out.assign(prefix);
  if (!text.empty()) {
    if (!prefix.empty()) out.append(' ');
    std::size_t start = 0;
    // Runs one past the end to flush the last piece; "a\r\nb" gives "a - b", the empty piece being
    // skipped.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
      if (i > start) {
        if (start > 0) out.append(" - ");
        out.append(text.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  out.append("\r\n");
}
