#include "app/pages/completion_page.h"

namespace CompletionPage {

namespace {
// Sums and products cut to 32 bits are the 32-bit wrapping ones, so they are done in 32 bits.
std::int32_t wrap(std::uint32_t v) {
  return static_cast<std::int32_t>(v);
}

// Floor division by 2 (the shift rounds down, also for negative widths), cut to 32 bits.
std::int32_t halfDown(std::int64_t v) {
  return static_cast<std::int32_t>(v >> 1);
}

constexpr std::int32_t margin = 4;
constexpr std::int32_t rowHeight = 24;
// The row at y 4 holds only the line about a running PureBasic; the bottom row is the folder
// page's.
constexpr std::int32_t restartTop = 4;
constexpr std::int32_t doneTop = 28;
constexpr std::int32_t readmeTop = 56;
constexpr std::int32_t managerTop = 84;
constexpr std::int32_t bottomRowTop = 112;
constexpr std::int32_t bottomRowHeight = 32;

// One left-to-right pass that drops every occurrence of what; occurrences that the removal
// itself brings together are not looked at again.
void removeEvery(Text& out, std::string_view from, std::string_view what) {
  out.clear();
  std::size_t i = 0;
  while (!what.empty() && i < from.size()) {
    std::size_t hit = from.find(what, i);
    if (hit == std::string_view::npos) break;
    out.append(from.substr(i, hit - i));
    i = hit + what.size();
  }
  out.append(from.substr(i));
}
}  // namespace

ControlRect controlRect(int number, std::int32_t windowWidth, std::int32_t buttonWidth,
                        std::int32_t languageWidth, std::size_t languageCount) {
  const std::uint32_t w = static_cast<std::uint32_t>(windowWidth);
  const std::uint32_t b = static_cast<std::uint32_t>(buttonWidth);
  switch (number) {
    case doneLabel: return {margin, doneTop, wrap(w - 2 * margin), rowHeight};
    case restartLabel: return {margin, restartTop, wrap(w - 2 * margin), rowHeight};
    case readmeBox: return {margin, readmeTop, wrap(w - b - 2 * margin), rowHeight};
    case managerBox: return {margin, managerTop, wrap(w - b - 2 * margin), rowHeight};
    case finishButton: return {wrap(w - b - margin), bottomRowTop, buttonWidth, bottomRowHeight};
    case languageLabel: return {margin, bottomRowTop, languageWidth, rowHeight};
    case languageList:
      // A list count beyond what a 32-bit height can say is cut like every other value.
      return {wrap(static_cast<std::uint32_t>(languageWidth) + 2 * margin), bottomRowTop,
              halfDown(std::int64_t{windowWidth} - buttonWidth - 3 * margin),
              wrap((static_cast<std::uint32_t>(languageCount) + 1) * 24)};
    default: return {};
  }
}

void itemText(Text& out, std::string_view element) {
  Text once;
  removeEvery(once, element, itemPrefix);
  removeEvery(out, once.view(), itemSuffix);
}

}  // namespace CompletionPage
