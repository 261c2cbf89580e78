// A set of names compared as Windows compares file names here: ASCII case ignored, every other
// byte as it is (sameFileName, runtime/path_parts.h), each with a number of its caller's (an
// index into the caller's list). It answers in constant time on average, for the runs that ask
// about each of thousands of files whether another list names it (a pack's repeated names, the
// record's left-overs, the removal's plan), where a walk of the list for each one would cost the
// square of their number.
//
// The set holds views, not copies: what they view must outlast the set and stay where it is. Its
// room is fixed when it is made, for the number of names given, which no caller goes past; a set
// that could not get its memory says so (ready() false), and its caller then walks its list as
// before. Pure; any bytes are accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class NameSet {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  explicit NameSet(std::size_t names);
  ~NameSet();
  NameSet(const NameSet&) = delete;
  NameSet& operator=(const NameSet&) = delete;

  bool ready() const { return slots_ != nullptr; }
  bool contains(std::string_view name) const;
  // The number the set held for name (none when name is new), name now holding value. Past the
  // number of names it was made for, and when it is not ready, nothing is added and none comes
  // back.
  std::size_t exchange(std::string_view name, std::size_t value);

 private:
  struct Slot {
    const char* data;  // null: free
    std::size_t size;
    std::size_t value;
  };
  Slot* find(std::string_view name) const;
  Slot* slots_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t free_ = 0;
};
