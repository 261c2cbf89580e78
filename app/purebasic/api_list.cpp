#include "app/purebasic/api_list.h"

namespace ApiList {

namespace {
constexpr char lineEnd[] = "\r\n";
}

void appendFunctionLine(Text& out, std::string_view name, std::int8_t parameterCount,
                        std::int8_t ansiFlag, std::uint32_t libraryIndex) {
  out.append('_');
  out.append(name);
  if (ansiFlag > 0 && (name.empty() || name.back() != 'A')) out.append('A');
  out.append('@');
  out.appendNumber(4 * parameterCount);  // -512 .. 508
  out.append("  ");
  out.appendNumber(libraryIndex);
  out.append(lineEnd);
}

std::uint32_t appendFunctionLines(Text& out, std::span<const std::uint8_t> file,
                                  std::size_t nameLength, std::uint32_t libraryIndex) {
  std::uint32_t count = 0;
  if (nameLength > file.size() || file.size() - nameLength < skippedBytes) return 0;
  std::size_t offset = nameLength + skippedBytes;
  while (offset < file.size()) {
    std::size_t zero = offset;
    while (zero < file.size() && file[zero] != 0) ++zero;
    // The name's zero and the two bytes after it must all lie inside the data.
    if (zero >= file.size() || file.size() - zero < 3) break;
    std::string_view name(reinterpret_cast<const char*>(file.data() + offset), zero - offset);
    auto parameters = static_cast<std::int8_t>(file[zero + 1]);
    auto flag = static_cast<std::int8_t>(file[zero + 2]);
    appendFunctionLine(out, name, parameters, flag, libraryIndex);
    ++count;
    offset = zero + 3;
  }
  return count;
}

void appendLibraryLine(Text& out, std::string_view name) {
  out.append(name);
  out.append(librarySuffix);
  out.append(lineEnd);
}

}  // namespace ApiList
