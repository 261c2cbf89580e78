// The preference scanner against the naive model on any bytes: the first byte picks a group and
// a key from the input's own tail, so the fuzzer can make both match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/preference_scan.h"
#include "tests/host/preference_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t split = size ? data[0] % 8 : 0;
  if (split + 1 > size) split = size ? size - 1 : 0;
  std::string_view head = size ? all.substr(1, split) : std::string_view();
  std::string_view bytes = size ? all.substr(1 + head.size()) : std::string_view();
  std::size_t mid = head.size() / 2;
  std::string group(head.substr(0, mid));
  std::string key(head.substr(mid));

  std::string_view text = PreferenceScan::textOf(bytes);
  // A text that starts with the UTF-8 byte-order mark is read from behind it.
  std::string_view unmarked = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
  auto lines = preference_model::linesOf(unmarked);
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t cursor = pass == 0 ? 0 : PreferenceScan::findGroup(text, group);
    std::optional<std::size_t> first =
        pass == 0 ? std::optional<std::size_t>(0) : preference_model::groupLine(lines, group);
    if ((cursor != PreferenceScan::noCursor) != first.has_value()) std::abort();
    if (cursor != PreferenceScan::noCursor && cursor > text.size()) std::abort();
    std::string_view value;
    bool found = PreferenceScan::findValue(text, cursor, key, value);
    auto want = first ? preference_model::value(lines, *first, key) : std::nullopt;
    if (found != want.has_value()) std::abort();
    if (found) {
      if (value.data() < text.data() || value.data() + value.size() > text.data() + text.size())
        std::abort();
      if (std::string(value) != *want) std::abort();
      if (PreferenceScan::valueNumber(value) != preference_model::number(*want)) std::abort();
    }
  }
  return 0;
}
