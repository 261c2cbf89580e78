#include "runtime/name_set.h"

#include <cstdlib>

#include "runtime/path_parts.h"

namespace {

// FNV-1a over the name with ASCII letters in upper case, as sameFileName compares.
std::uint32_t hashOf(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    h = (h ^ static_cast<std::uint8_t>(u)) * 16777619u;
  }
  return h;
}

}  // namespace

// Twice the room asked for, as a power of two, so that a probe meets a free slot soon.
NameSet::NameSet(std::size_t names) {
  std::size_t n = 16;
  while (n < names * 2) n *= 2;
  slots_ = static_cast<Slot*>(std::malloc(n * sizeof(Slot)));
  if (!slots_) return;
  for (std::size_t i = 0; i < n; ++i) slots_[i].data = nullptr;
  mask_ = n - 1;
  free_ = names;
}

NameSet::~NameSet() {
  std::free(slots_);
}

NameSet::Slot* NameSet::find(std::string_view name) const {
  for (std::size_t i = hashOf(name) & mask_;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (!s.data || sameFileName(std::string_view(s.data, s.size), name)) return &s;
  }
}

bool NameSet::contains(std::string_view name) const {
  return slots_ && find(name)->data;
}

std::size_t NameSet::exchange(std::string_view name, std::size_t value) {
  if (!slots_) return none;
  Slot* s = find(name);
  std::size_t old = none;
  if (s->data) {
    old = s->value;
  } else {
    if (free_ == 0) return none;
    --free_;
    s->data = name.data() ? name.data() : "";
    s->size = name.size();
  }
  s->value = value;
  return old;
}
