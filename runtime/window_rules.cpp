#include "runtime/window_rules.h"

#include "runtime/path_parts.h"
#include "runtime/preference_scan.h"

namespace WindowRules {

std::uint32_t windowStyle(std::uint32_t flags) {
  std::uint32_t style = flags & ~centringBits;
  // Tested before the flip below: flags 0x1 become 0, gain the caption and end as 0x10C00000,
  // while 0x10000000 ends as 0x00C00000, captioned but not visible.
  if (style == 0 || style == invisibleBit) style |= styleCaption;
  return style ^ invisibleBit;
}

int centredOrigin(int start, int size, int outer, bool clampToZero) {
  if (outer > size) outer = size;
  // Halves rounded down separately (floor, also for negative sizes): the arithmetic shift, which
  // is what >> does to a signed number (defined since C++20), the most negative one included.
  auto half = [](int v) { return v >> 1; };
  // Halving separately matters for odd sizes: start 0, size 4, outer 3 gives 2 - 1 = 1, where half
  // the difference would give 0.
  int origin = start + half(size) - half(outer);
  return clampToZero && origin < 0 ? 0 : origin;
}

int nextTabStop(std::span<const bool> candidates, int focusedIndex, bool forward) {
  int count = static_cast<int>(candidates.size());
  if (focusedIndex >= count) focusedIndex = -1;
  if (forward) {
    for (int i = focusedIndex < 0 ? 0 : focusedIndex + 1; i < count; ++i)
      if (candidates[i]) return i;
    // The wrap scans the whole list, so a focused item that is the sole candidate is returned
    // again.
    for (int i = 0; i < count; ++i)
      if (candidates[i]) return i;
    return -1;
  }
  if (focusedIndex >= 0) {
    for (int i = focusedIndex - 1; i >= 0; --i)
      if (candidates[i]) return i;
  }
  for (int i = count - 1; i >= 0; --i)
    if (candidates[i]) return i;
  return -1;
}

std::string_view requesterSelection(std::string_view initialFolder) {
  if (initialFolder.size() > 3 && endsWithBackslash(initialFolder)) initialFolder.remove_suffix(1);
  return initialFolder;
}

bool sameFolder(std::string_view a, std::string_view b) {
  if (endsWithBackslash(a)) a.remove_suffix(1);
  if (endsWithBackslash(b)) b.remove_suffix(1);
  return PreferenceScan::sameName(a, b);  // ASCII case ignored, as there
}

bool chosenFolderText(Text& out, std::string_view path) {
  if (!out.assign(path)) return false;
  if (!path.empty() && !endsWithBackslash(path)) return out.append('\\');
  return true;
}

namespace {
// value * numerator / denominator, rounded to the nearest, halves away from zero.
int roundedRatio(int value, int numerator, int denominator) {
  if (value > maxLayoutValue) value = maxLayoutValue;
  if (value < -maxLayoutValue) value = -maxLayoutValue;
  int product = value * numerator;
  int half = denominator / 2;
  return product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
}

int knownDpi(int dpi) {
  return dpi >= 1 && dpi <= maxDpi ? dpi : layoutDpi;
}
}  // namespace

int displayLength(int value, int dpi) {
  return roundedRatio(value, knownDpi(dpi), layoutDpi);
}

int layoutLength(int pixels, int dpi) {
  return roundedRatio(pixels, layoutDpi, knownDpi(dpi));
}

std::string_view defaultWorkingFolder(std::string_view file) {
  if (file.size() < 2) return {};
  // The search skips the first byte, so its index is one short: "C:\a.exe" gives 1, and 1 + 2
  // keeps "C:\".
  std::size_t slash = file.substr(1).rfind('\\');
  if (slash == std::string_view::npos) return {};
  return file.substr(0, slash + 2);
}

}  // namespace WindowRules

bool growZeroed(void*& items, std::size_t& count, std::size_t wanted, std::size_t itemBytes) {
  // Dividing instead of multiplying keeps the check itself from overflowing; itemBytes must not be
  // 0.
  if (wanted <= count || wanted > static_cast<std::size_t>(-1) / itemBytes) return false;
  auto* grown = static_cast<unsigned char*>(std::realloc(items, wanted * itemBytes));
  if (!grown) return false;
  std::memset(grown + count * itemBytes, 0, (wanted - count) * itemBytes);
  // Stored only after success, because a failed realloc leaves the old block valid.
  items = grown;
  count = wanted;
  return true;
}

void* growSlotTable(void*& items, std::size_t& size, int number, int limit, std::size_t itemBytes) {
  if (number < 0 || number > limit) return nullptr;
  std::size_t wanted = static_cast<std::size_t>(number) + 1;
  if (wanted > size) {
    // Number 20 in a table of 8 needs 21 slots, so capacity goes 16, then 32; it may exceed limit,
    // which bounds only the number.
    std::size_t grown = size ? size : 8;
    while (grown < wanted) grown *= 2;
    if (!growZeroed(items, size, grown, itemBytes)) return nullptr;
  }
  // Computed after growing, since realloc may move the block; slot pointers obtained earlier are
  // then invalid.
  return static_cast<unsigned char*>(items) + number * itemBytes;
}
