#include "app/pages/folder_page.h"

#include <algorithm>

#include "runtime/path_parts.h"

namespace FolderPage {

namespace {
// Sums and differences taken modulo 2^32, as the window's own numbers wrap: the same result as
// wide arithmetic cut to 32 bits, without undefined overflow.
std::int32_t wrapTo32(std::uint32_t v) {
  return static_cast<std::int32_t>(v);
}

// Rows of the page, from a running top that starts at 4.
constexpr std::int32_t pbLabelTop = 4;
constexpr std::int32_t pbRowTop = pbLabelTop + 24;    // 28
constexpr std::int32_t lwLabelTop = pbRowTop + 32;    // 60
constexpr std::int32_t lwRowTop = lwLabelTop + 24;    // 84
constexpr std::int32_t bottomRowTop = lwRowTop + 28;  // 112, 4 pixels above the client's bottom

constexpr std::int32_t margin = 4;
constexpr std::int32_t rowHeight = 24;
constexpr std::int32_t bottomRowHeight = 32;

void endWithBackslash(Text& folder) {
  if (!endsWithBackslash(folder)) folder.append('\\');
}
}  // namespace

std::int32_t buttonWidthFor(std::int32_t installWidth, std::int32_t cancelWidth,
                            std::int32_t browseWidth) {
  std::int32_t widest = std::max(std::max(installWidth, cancelWidth), browseWidth);
  return wrapTo32(static_cast<std::uint32_t>(widest) + 4);
}

ControlRect controlRect(int number, std::int32_t windowWidth, std::int32_t buttonWidth) {
  if (number < pbLabel || number > cancelButton) return {};
  const auto w = static_cast<std::uint32_t>(windowWidth);
  const auto b = static_cast<std::uint32_t>(buttonWidth);
  // The page's columns: a whole row, a field beside its button, the right and the left button.
  enum : unsigned char { wholeRow, field, rightButton, leftButton };
  const std::int32_t rightButtonX = wrapTo32(w - b - margin);
  const std::int32_t lefts[] = {margin, margin, rightButtonX, wrapTo32(w - 2 * b - 2 * margin)};
  const std::int32_t widths[] = {wrapTo32(w - 2 * margin), wrapTo32(w - b - 3 * margin),
                                 buttonWidth, buttonWidth};
  struct Place {
    unsigned char column;
    unsigned char top;
    unsigned char height;
  };
  static constexpr Place places[] = {
      {wholeRow, pbLabelTop, rowHeight},
      {field, pbRowTop, rowHeight},
      {rightButton, pbRowTop, rowHeight},
      {wholeRow, lwLabelTop, rowHeight},
      {field, lwRowTop, rowHeight},
      {rightButton, lwRowTop, rowHeight},
      {leftButton, bottomRowTop, bottomRowHeight},
      {rightButton, bottomRowTop, bottomRowHeight},
  };
  const Place& p = places[number];
  return {lefts[p.column], p.top, widths[p.column], p.height};
}

// Text's assign takes a text from inside itself, so chosen may lie in either folder: each folder
// is formed from it before anything it may lie in changes.
void takeChosenPbFolder(Text& pbFolder, Text& lwFolder, std::string_view chosen) {
  pbFolder.assign(chosen);
  endWithBackslash(pbFolder);
  lwFolder.assign(pbFolder.view());
  lwFolder.append(installSubfolder);
}

void takeChosenLwFolder(Text& lwFolder, std::string_view chosen) {
  lwFolder.assign(chosen);
  endWithBackslash(lwFolder);
  if (!lwFolder.endsWith(installFolderTail)) lwFolder.append(installSubfolder);
}

}  // namespace FolderPage
