/*
 * Cuts text to the work area's limit before copying it into an owned Text.
 */
#include "runtime/work_area.h"

namespace WorkArea {

std::string_view clipToLimit(std::string_view text) {
  return text.size() > workAreaTextLimit ? text.substr(0, workAreaTextLimit) : text;
}

Text result(std::string_view text) {
  Text t;
  t.assign(clipToLimit(text));
  return t;
}

}  // namespace WorkArea
