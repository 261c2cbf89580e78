// ScannedPreferences: the reading rules of PreferenceFile (runtime/preference_file.h) over bytes
// already in memory, for the pure rules that read PureBasic's tools file and for their tests.
// selectGroup gives nonzero when the group is found; readNumber, readText and readValue give their
// default when the key is missing or no group is selected; text() is the whole scanned text. Any
// bytes are accepted; values are cut at the work-area limit as PreferenceFile::readText cuts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/preference_scan.h"
#include "runtime/text.h"
#include "runtime/work_area.h"

class ScannedPreferences {
 public:
  explicit ScannedPreferences(std::string_view bytes)
      : text_(PreferenceScan::textOf(bytes)), cursor_(0) {}
  int selectGroup(std::string_view name) {
    cursor_ = PreferenceScan::findGroup(text_, name);
    return cursor_ == PreferenceScan::noCursor ? 0 : 1;
  }
  std::int32_t readNumber(std::string_view key, std::int32_t defaultNumber) const {
    std::string_view value;
    if (PreferenceScan::findValue(text_, cursor_, key, value))
      return PreferenceScan::valueNumber(value);
    return defaultNumber;
  }
  Text readText(std::string_view key, std::string_view defaultText) const {
    return WorkArea::result(readValue(key, defaultText));
  }
  // The same as a view into the bytes (or the default), for a reader that keeps no copy.
  std::string_view readValue(std::string_view key, std::string_view defaultText) const {
    std::string_view value;
    return WorkArea::clipToLimit(
        PreferenceScan::findValue(text_, cursor_, key, value) ? value : defaultText);
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::size_t cursor_;
};
