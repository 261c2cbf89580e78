// A pack path under each code page lwpack accepts: the name rule and the conversion to the
// host's names on arbitrary bytes. The first byte chooses the code page, the rest is the path.
// A path the rule calls safe must, converted component by component, give only plain names of
// the host (not empty, not "." or "..", no '/', '\' or zero byte): no code page may turn safe
// bytes into a way out of the target. The rule and the host's path check must agree.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pack/encode/code_page.h"
#include "pack/encode/pack_writer.h"
#include "pack/windows_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int codePages[] = {1252, 1250, 1251, 1253, 1254, 1257, 1258, 437, 850, 866};
  if (size == 0) return 0;
  const int codePage = codePages[data[0] % (sizeof codePages / sizeof codePages[0])];
  const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool safe = isWindowsSafeName(path);
  std::string_view bare = path;
  if (!bare.empty() && bare.back() == '\\') bare.remove_suffix(1);
  if (safe && PackNames::pathProblem(bare) != nullptr) std::abort();
  if (safe && path.size() > maxPackPathLength) std::abort();
  if (!safe) return 0;
  for (std::size_t start = 0; start < bare.size();) {
    std::size_t stop = bare.find('\\', start);
    if (stop == std::string_view::npos) stop = bare.size();
    std::optional<std::string> name = CodePage::toUtf8(bare.substr(start, stop - start), codePage);
    if (name) {
      if (name->empty() || *name == "." || *name == "..") std::abort();
      if (name->find_first_of(std::string("/\\\0", 3)) != std::string::npos) std::abort();
      std::optional<std::u32string> text = CodePage::decodeUtf8(*name);
      if (!text) std::abort();  // the conversion gives valid UTF-8
      (void)CodePage::foldCase(*text);
    }
    start = stop + 1;
  }
  return 0;
}
