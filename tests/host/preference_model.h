// A second, deliberately naive reading of preference texts (split into lines first, then
// decide line by line), used as the oracle of the scanner's random tests and its fuzz target.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preference_model {

struct Line {
  std::size_t start;  // offset of the line's first byte
  std::string body;   // without its LF
  bool endsWithLf;
};

inline std::vector<Line> linesOf(std::string_view bytes) {
  std::string text(bytes.substr(0, bytes.find('\0')));
  std::vector<Line> lines;
  std::size_t start = 0;
  std::string body;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back({start, body, true});
      body.clear();
      start = i + 1;
    } else {
      body += text[i];
    }
  }
  if (start < text.size()) lines.push_back({start, body, false});
  return lines;
}

inline std::string folded(std::string_view s) {
  std::string out;
  for (unsigned char c : s)
    out += (c < 128) ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  return out;
}

// The index of the first line of the group, lines.size() for a header on the last line, or
// nothing.
inline std::optional<std::size_t> groupLine(const std::vector<Line>& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& b = lines[i].body;
    if (b.empty() || b[0] != '[') continue;
    std::string inside =
        b.substr(1, b.find(']') == std::string::npos ? std::string::npos : b.find(']') - 1);
    if (folded(inside) == folded(name)) return i + 1;
  }
  return std::nullopt;
}

inline std::optional<std::string> value(const std::vector<Line>& lines, std::size_t first,
                                        std::string_view key) {
  if (key.empty()) return std::nullopt;
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::string b = lines[i].body;
    if (!b.empty() && b[0] == '[') return std::nullopt;
    std::size_t s = b.find_first_not_of(' ');
    if (s == std::string::npos) continue;
    b = b.substr(s);
    if (b[0] == ';') continue;
    std::size_t eq = b.find('=');
    if (eq == std::string::npos) continue;
    std::string k = b.substr(0, eq);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    if (folded(k) != folded(key)) continue;
    std::string v = b.substr(eq + 1);
    v.erase(0, v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
    return v.substr(0, v.find('\r'));
  }
  return std::nullopt;
}

inline std::int32_t number(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && std::string_view(" \t\v\f").find(v[i]) != std::string_view::npos) ++i;
  std::int64_t sign = 1;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) sign = v[i++] == '-' ? -1 : 1;
  std::uint64_t n = 0;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
    n = (n * 10 + static_cast<std::uint64_t>(v[i++] - '0')) & 0xFFFFFFFFu;
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(sign) * n));
}

}  // namespace preference_model
