#include "runtime/work_area.h"

namespace WorkArea {

std::string_view cut(std::string_view text) {
  return text.size() > workAreaTextLimit ? text.substr(0, workAreaTextLimit) : text;
}

Text result(std::string_view text) {
  Text t;
  t.assign(cut(text));
  return t;
}

}  // namespace WorkArea
