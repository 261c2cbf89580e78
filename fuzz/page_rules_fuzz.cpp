// The page rules on any bytes: the help-item text, both Browse folder rules and the control
// rectangles for widths taken from the input. The item text is checked against a byte-by-byte
// reading of the same removal, the folders against what they must start and end with, and the
// rectangles must come out without undefined arithmetic whatever the widths (UBSan replays).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/pages/completion_page.h"
#include "app/pages/folder_page.h"

namespace {
// Drops every occurrence of what in one left-to-right pass, looking at one byte at a time.
std::string dropEach(std::string_view from, std::string_view what) {
  std::string out;
  for (std::size_t i = 0; i < from.size();) {
    if (from.substr(i, what.size()) == what) {
      i += what.size();
    } else {
      out += from[i++];
    }
  }
  return out;
}

std::int32_t widthAt(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  if (bytes.size() >= at + 4) std::memcpy(&v, bytes.data() + at, 4);
  return static_cast<std::int32_t>(v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  Text item;
  CompletionPage::itemText(item, bytes);
  if (item.view() != dropEach(dropEach(bytes, "LibWeave "), ".chm")) std::abort();

  if (!bytes.empty()) {
    std::string chosen(bytes);
    if (chosen.back() != '\\') chosen += '\\';
    Text pb, lw("old");
    FolderPage::takeChosenPbFolder(pb, lw, bytes);
    if (pb.view() != chosen || lw.view() != chosen + "LibWeave\\") std::abort();

    Text own;
    FolderPage::takeChosenLwFolder(own, bytes);
    bool kept = chosen.size() >= 10 && chosen.compare(chosen.size() - 10, 10, "\\LibWeave\\") == 0;
    if (own.view() != (kept ? chosen : chosen + "LibWeave\\")) std::abort();
  }

  std::int32_t w = widthAt(bytes, 0), b = widthAt(bytes, 4), l = widthAt(bytes, 8);
  b = FolderPage::buttonWidthFor(b, widthAt(bytes, 12), widthAt(bytes, 16));
  for (int n = -1; n <= 8; ++n) {
    ControlRect f = FolderPage::controlRect(n, w, b);
    ControlRect c = CompletionPage::controlRect(n, w, b, l, size);
    if ((n < 0 || n > 7) && !(f == ControlRect{})) std::abort();
    if ((n < 0 || n > 6) && !(c == ControlRect{})) std::abort();
  }
  // Cancel and Finish share their place on every width.
  if (!(FolderPage::controlRect(7, w, b) == CompletionPage::controlRect(3, w, b, l, size)))
    std::abort();
  return 0;
}
