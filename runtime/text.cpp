#include "runtime/text.h"

#include <cstdlib>
#include <cstring>
#include <new>

const char Text::noBuffer_[1] = {};

Text::Text(std::string_view s) {
  assign(s);
}

Text::Text(const char* s) {
  assign(s);
}

Text::Text(const Text& other) : Text(other.view()) {}

Text::Text(Text&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = const_cast<char*>(noBuffer_);
  other.size_ = other.capacity_ = 0;
}

Text& Text::operator=(const Text& other) {
  if (this != &other) assign(other.view());
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    if (capacity_) std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = const_cast<char*>(noBuffer_);
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

Text::~Text() {
  if (capacity_) std::free(data_);
}

bool Text::reserve(std::size_t n) {
  if (capacity_ && n <= capacity_) return true;
  // Half as much again as before, at least n and at least 15, with room for the terminator.
  std::size_t want = capacity_ + capacity_ / 2;
  if (want < n) want = n;
  if (want < 15) want = 15;
  if (want + 1 == 0) {
    if (n + 1 == 0) return false;
    want = n;
  }
  char* p = static_cast<char*>(std::realloc(capacity_ ? data_ : nullptr, want + 1));
  if (!p) return false;
  p[size_] = '\0';  // a new buffer gets the terminator of the empty text; a grown one has it there
  data_ = p;
  capacity_ = want;
  return true;
}

bool Text::assign(std::string_view s) {
  return replaceFrom(0, s);
}

bool Text::append(std::string_view s) {
  return replaceFrom(size_, s);
}

bool Text::replaceFrom(std::size_t at, std::string_view s) {
  if (s.empty()) {
    truncate(at);
    return true;
  }
  // The source may lie inside this text: remember where, the buffer may move. Compared as numbers,
  // as a source elsewhere is no part of this buffer.
  std::size_t offset =
      reinterpret_cast<std::uintptr_t>(s.data()) - reinterpret_cast<std::uintptr_t>(data_);
  bool inside = capacity_ && offset <= capacity_;
  if (at + s.size() < at || !reserve(at + s.size())) return false;
  std::memmove(data_ + at, inside ? data_ + offset : s.data(), s.size());
  size_ = at + s.size();
  data_[size_] = '\0';
  return true;
}

bool Text::assign(const char* s) {
  return assign(s ? std::string_view(s) : std::string_view());
}

bool Text::append(const char* s) {
  return append(s ? std::string_view(s) : std::string_view());
}

bool Text::appendNumber(std::int64_t value) {
  // Digits from the last one. A 64-bit division would need a helper of the compiler's runtime
  // library on 32-bit Windows, which the installer links none of: each division by ten is done in
  // 32-bit steps instead, the high word first, then the two 16-bit halves of the low word, each
  // step carrying the remainder of the one before (so no partial quotient exceeds 32 bits).
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  auto high = static_cast<std::uint32_t>(magnitude >> 32);
  auto low = static_cast<std::uint32_t>(magnitude);
  char out[24];
  std::size_t n = sizeof out;
  do {
    std::uint32_t part = (high % 10) << 16 | low >> 16;
    high /= 10;
    std::uint32_t upper = part / 10;
    part = (part % 10) << 16 | (low & 0xFFFF);
    low = upper << 16 | part / 10;
    out[--n] = static_cast<char>('0' + part % 10);
  } while ((high | low) != 0);
  if (value < 0) out[--n] = '-';
  return append(std::string_view(out + n, sizeof out - n));
}

bool Text::endsWith(std::string_view tail) const {
  return tail.size() <= size_ && view().substr(size_ - tail.size()) == tail;
}

void Text::removeAll(char ch) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < size_; ++i)
    if (data_[i] != ch) data_[out++] = data_[i];
  truncate(out);
}

bool TextList::append(std::string_view s) {
  if (size_ == capacity_) {
    std::size_t want = capacity_ ? capacity_ * 2 : 8;
    Text* p = static_cast<Text*>(std::malloc(want * sizeof(Text)));
    if (!p) return false;
    // A text moved from holds no buffer, so the old array's storage is released as it is.
    for (std::size_t i = 0; i < size_; ++i) new (&p[i]) Text(static_cast<Text&&>(items_[i]));
    std::free(items_);
    items_ = p;
    capacity_ = want;
  }
  new (&items_[size_]) Text(s);
  if (items_[size_].size() != s.size()) {  // out of memory: do not keep a cut element
    items_[size_].~Text();
    return false;
  }
  ++size_;
  return true;
}

void TextList::truncate(std::size_t n) {
  for (std::size_t i = n; i < size_; ++i) items_[i].~Text();
  if (n < size_) size_ = n;
}

void TextList::clear() {
  for (std::size_t i = 0; i < size_; ++i) items_[i].~Text();
  std::free(items_);
  items_ = nullptr;
  size_ = capacity_ = 0;
}
