// Pure rules of the window layer, kept apart from the Win32 calls so they are tested on the host:
// the window style made from openWindow's flags, centring, the Tab and Shift+Tab choice among the
// tab stops, the folder texts of the folder requester, the default working folder of a started
// program, and the growable slot table behind the numbered windows, controls and libraries.
//
// All functions are total: any flags, sizes (also negative or larger than the screen), candidate
// lists (also empty) and texts give a defined result. SlotTable refuses negative numbers and
// numbers beyond its limit (false / null) and leaves its contents unchanged when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "runtime/text.h"

namespace WindowRules {

constexpr std::uint32_t centringBits = 0x3;
constexpr std::uint32_t invisibleBit = 0x10000000;
constexpr std::uint32_t styleVisible = 0x10000000;  // WS_VISIBLE
constexpr std::uint32_t styleCaption = 0x00C00000;  // WS_CAPTION

// The window style for openWindow's flags: centring bits taken out, WS_CAPTION added when nothing
// or only the invisible bit remains, and the invisible bit flipped into WS_VISIBLE.
std::uint32_t windowStyle(std::uint32_t flags);

// Origin that centres an outer size (at most the available size) inside [start, start + size):
// start + size/2 - outer/2, each half rounded down; clampToZero makes negative results 0.
int centredOrigin(int start, int size, int outer, bool clampToZero);

// The tab stop to focus among the descendants of a window (in child order; candidates[i] tells
// whether descendant i is an enabled, visible tab stop), given the index of the focused
// descendant (-1 when the focus lies elsewhere). Forward: the first candidate after it, wrapping
// to the first candidate; backward: the last candidate before it, wrapping to the last. -1 when
// there is no candidate at all.
int nextTabStop(std::span<const bool> candidates, int focusedIndex, bool forward);

// The initial folder as the requester is given it: longer than 3 bytes and ending with "\" loses
// that backslash, so a drive root such as "C:\" keeps it.
std::string_view requesterSelection(std::string_view initialFolder);
// Whether two folder texts name the same folder as the requester shows them: ASCII case ignored,
// and a trailing "\" on either side does not count.
bool sameFolder(std::string_view a, std::string_view b);
// A chosen path as chooseFolder returns it: "\" appended unless empty or already there.
bool chosenFolderText(Text& out, std::string_view path);

// The default working folder of startProgram: the file's text up to its last "\" (the first byte
// never counts as that backslash), followed by "\"; empty when there is none.
std::string_view defaultWorkingFolder(std::string_view file);

// The pages are laid out in pixels of a display of 96 dots per inch (layoutDpi). displayLength
// turns such a position or length into pixels of a display of dpi dots per inch, and
// layoutLength turns a length measured on that display back into the layout's units; both round
// to the nearest pixel, halves away from zero. At 96 dpi both give the value itself; a dpi
// outside 1 .. maxDpi counts as 96, and values are taken within +-maxLayoutValue, so that no
// product overflows.
inline constexpr int layoutDpi = 96;
inline constexpr int maxDpi = 9600;
inline constexpr int maxLayoutValue = 100000;
int displayLength(int value, int dpi);
int layoutLength(int pixels, int dpi);

}  // namespace WindowRules

// Grows a table of count items of itemBytes each to wanted items, the new ones zero-filled; false
// (the table as it was) when wanted is not above count, the bytes would overflow or memory runs
// out. One copy for every table of numbered slots in the program.
bool growZeroed(void*& items, std::size_t& count, std::size_t wanted, std::size_t itemBytes);

// Slots of numbered things (window, control, library): a growable array of T, value-initialised,
// addressed by number from 0 to limit. T must be trivially copyable. An empty table is all zeros.
template <typename T, int limit>
class SlotTable {
 public:
  constexpr SlotTable() = default;
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;
  ~SlotTable() { release(); }

  // The slot of number, the table grown to hold it when needed; null for a refused number or no
  // memory.
  T* growTo(int number);
  // The slot when the table already holds it; null otherwise (never grows).
  T* existing(int number) const {
    return number >= 0 && static_cast<std::size_t>(number) < size_ ? items_ + number : nullptr;
  }
  std::size_t size() const { return size_; }
  void release();

 private:
  T* items_ = nullptr;
  std::size_t size_ = 0;
};

// The untyped work of SlotTable::growTo on a table of size items of itemBytes each: the address of
// slot number, the table first grown to hold it (from 8 slots, doubling); null for a number outside
// 0..limit or when memory runs out.
void* growSlotTable(void*& items, std::size_t& size, int number, int limit, std::size_t itemBytes);

template <typename T, int limit>
T* SlotTable<T, limit>::growTo(int number) {
  void* items = items_;
  void* slot = growSlotTable(items, size_, number, limit, sizeof(T));
  items_ = static_cast<T*>(items);
  return static_cast<T*>(slot);
}

template <typename T, int limit>
void SlotTable<T, limit>::release() {
  std::free(items_);
  items_ = nullptr;
  size_ = 0;
}
