// Text and TextList: the installer's own strings and string lists.
//
// The installer links without the C++ runtime library, so it cannot use std::string or
// std::vector. Text is a growable, zero-terminated byte string on malloc/free; TextList is an
// ordered list of Texts that grows and is cut only at its end (the help-language list, the files
// of a removal). Neither throws: when memory runs out an assign or append leaves the text as it was
// and returns false, so a failure shows up as a shorter text, never as a write past a buffer.
// c_str() is never null: a text without a buffer of its own points at one shared, read-only
// terminator (so no reader has to test for a missing buffer), and data() gives writable room only
// after reserve(). Both are portable and used by the host tests as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The text of a constant array, its length counted by the compiler instead of at run time. Only
// for an array that holds exactly one zero-terminated text: for any other (a zero inside, room
// left over, no terminator) the call does not compile.
void fixedTextNeedsOneText();  // never defined: a call is no constant expression
template <std::size_t N>
consteval std::string_view fixedText(const char (&text)[N]) {
  std::string_view whole(text, N - 1);
  if (text[N - 1] != '\0' || whole.find('\0') != std::string_view::npos) fixedTextNeedsOneText();
  return whole;
}

class Text {
 public:
  Text() = default;
  Text(std::string_view s);  // NOLINT: implicit on purpose, like a string literal
  Text(const char* s);       // NOLINT
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Text& operator=(const char* s) {
    assign(s);
    return *this;
  }
  ~Text();

  const char* c_str() const { return data_; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  char operator[](std::size_t i) const { return data_[i]; }
  char back() const { return size_ ? data_[size_ - 1] : '\0'; }
  bool endsWith(std::string_view tail) const;

  bool assign(std::string_view s);
  bool append(std::string_view s);
  // A zero-terminated text (null: the empty one); out of line, so that a caller passes one word.
  bool assign(const char* s);
  bool append(const char* s);
  bool append(char c) { return append(std::string_view(&c, 1)); }
  bool appendNumber(std::int64_t value);  // decimal, '-' for negatives, no leading zeros
  void truncate(std::size_t n) {
    if (n < size_) {
      size_ = n;
      data_[n] = '\0';
    }
  }
  void clear() { truncate(0); }
  // Removes every occurrence of ch (used for the double quotes of folder options).
  void removeAll(char ch);
  // Makes room for n bytes plus the terminator in a buffer of the text's own; false when memory
  // runs out.
  bool reserve(std::size_t n);

  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  // Puts s in place of the bytes from at (at most size()) on: assign and append in one.
  bool replaceFrom(std::size_t at, std::string_view s);

  static const char noBuffer_[1];  // the terminator of every text without a buffer; never written
  char* data_ = const_cast<char*>(noBuffer_);
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes usable for text, the terminator not counted; 0: no buffer
};

class TextList {
 public:
  TextList() = default;
  TextList(const TextList&) = delete;
  TextList& operator=(const TextList&) = delete;
  ~TextList() { clear(); }

  bool append(std::string_view s);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Text& operator[](std::size_t i) const { return items_[i]; }
  Text& operator[](std::size_t i) { return items_[i]; }
  // Drops the elements from n on (a filter that moved the kept ones to the front).
  void truncate(std::size_t n);
  void clear();

 private:
  Text* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
