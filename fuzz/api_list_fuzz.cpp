// Import descriptions are bytes of PureBasic's that the installer only reads: whatever they hold,
// the function lines equal those of a plain model that reads entry by entry with bounds checks,
// and nothing is read outside the data (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "app/purebasic/api_list.h"

namespace {
std::string model(const std::uint8_t* file, std::size_t size, std::size_t nameLength,
                  std::uint32_t& count) {
  std::string out;
  count = 0;
  std::size_t at = nameLength + 10;
  while (at < size) {
    std::string name;
    while (at < size && file[at] != 0) name += static_cast<char>(file[at++]);
    if (at + 2 >= size) break;  // the zero and the two bytes after it must be there
    int parameters = static_cast<std::int8_t>(file[at + 1]);
    int flag = static_cast<std::int8_t>(file[at + 2]);
    at += 3;
    out += "_" + name + (flag > 0 && (name.empty() || name.back() != 'A') ? "A" : "") + "@" +
           std::to_string(4 * parameters) + "  7\r\n";
    ++count;
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t nameLength = data[0] % 32;
  std::span<const std::uint8_t> file(data + 1, size - 1);
  Text out;
  std::uint32_t count = ApiList::appendFunctionLines(out, file, nameLength, 7);
  std::uint32_t expectedCount = 0;
  std::string expected = model(file.data(), file.size(), nameLength, expectedCount);
  if (count != expectedCount || std::string(out.view()) != expected) std::abort();
  return 0;
}
