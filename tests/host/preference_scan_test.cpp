#include "runtime/preference_scan.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstdint>
#include <random>
#include <string>

#include "runtime/scanned_preferences.h"
#include "runtime/work_area.h"
#include "tests/host/preference_model.h"

namespace {

using PreferenceScan::findGroup;
using PreferenceScan::findValue;
using PreferenceScan::noCursor;

// The value of key after selecting group (nullptr: the top section, as after opening).
std::optional<std::string> lookUp(std::string_view bytes, const char* group, std::string_view key) {
  std::string_view text = PreferenceScan::textOf(bytes);
  std::size_t cursor = group ? findGroup(text, group) : 0;
  std::string_view value;
  if (!findValue(text, cursor, key, value)) return std::nullopt;
  return std::string(value);
}

TEST(PreferenceScan, GroupSelection) {
  struct Case {
    std::string text;
    const char* name;
    std::size_t cursor;  // noCursor: not found
  };
  const Case cases[] = {
      {"[ToolsInfo]\r\nToolCount = 1\r\n", "ToolsInfo", 13},
      {"[toolsinfo]\nx", "ToolsInfo", 12},
      {"[TOOLSINFO]\nx", "toolsInfo", 12},
      {"[ToolsInfo] trailing text\nx", "ToolsInfo", 26},
      {"[ToolsInfo]]\nx", "ToolsInfo", 13},
      {" [ToolsInfo]\nx", "ToolsInfo", noCursor},
      {"\t[ToolsInfo]\nx", "ToolsInfo", noCursor},
      {"[ToolsInfo2]\nx", "ToolsInfo", noCursor},
      {"[ToolsInf]\nx", "ToolsInfo", noCursor},
      {"[Tools Info]\nx", "ToolsInfo", noCursor},
      // Without ']' only a bare LF or the end of the text stops the name.
      {"[ToolsInfo\nx", "ToolsInfo", 11},
      {"[ToolsInfo", "ToolsInfo", 10},
      {"[ToolsInfo\r\nx", "ToolsInfo", noCursor},
      {"[ToolsInfo \nx", "ToolsInfo", noCursor},
      {"a\n[A]", "A", 5},                    // a header on the last line: the group is empty
      {"a\n[B]\n[A]\nk=1\n[A]\n", "a", 10},  // the first header wins
      {"[A]\r[B]\nk", "B", noCursor},        // a lone CR ends no line
      {"[A]\r[B]\nk", "A", 8},
      {"[]\nk=1", "", 3},
      {"[x]\n", "", noCursor},
      {"", "ToolsInfo", noCursor},
      {"\n\n\n", "ToolsInfo", noCursor},
      {"[\xC4]\n", "\xE4", noCursor},  // only ASCII letters fold
      {"[\xC4]\n", "\xC4", 4},
      {std::string("k=1\0\n[A]\n", 9), "A", noCursor},  // the text ends at a zero byte
  };
  for (const Case& c : cases) {
    std::string_view text = PreferenceScan::textOf(c.text);
    EXPECT_EQ(findGroup(text, c.name), c.cursor) << "text: " << c.text << " name: " << c.name;
  }
}

TEST(PreferenceScan, ValueLookup) {
  struct Case {
    std::string text;
    const char* group;  // nullptr: the top section
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"ToolCount=3", nullptr, "ToolCount", "3"},
      {"ToolCount = 3\r\n", nullptr, "ToolCount", "3"},
      {"  toolcount   =   3\n", nullptr, "ToolCount", "3"},
      {"[ToolsInfo]\r\nTOOLCOUNT=3\r\n", "toolsinfo", "ToolCount", "3"},
      {"Command = C:\\x\\y.exe  \r\n", nullptr, "Command", "C:\\x\\y.exe  "},
      {"Command = C:\\x\\y.exe  ", nullptr, "Command", "C:\\x\\y.exe  "},
      {"k = a  b = c\n", nullptr, "k", "a  b = c"},
      {"k=\r\n", nullptr, "k", ""},
      {"k=", nullptr, "k", ""},
      {"k =   \r\n", nullptr, "k", ""},
      {"k = v\rw\n", nullptr, "k", "v"},  // a value stops at any CR
      {"; Flags = 1\nx=1", nullptr, "Flags", std::nullopt},
      {"   ; Flags = 1\n", nullptr, "Flags", std::nullopt},
      {";Flags=1\nFlags=2", nullptr, "Flags", "2"},
      {"Flags\n", nullptr, "Flags", std::nullopt},
      {"Flags\nFlags=2\n", nullptr, "Flags", "2"},
      {"Flags ; =1\n", nullptr, "Flags", std::nullopt},
      {"\tk=1\n", nullptr, "k", std::nullopt},  // a tab is part of the key
      {"k\t=1\n", nullptr, "k", std::nullopt},
      {"k=1\n", nullptr, "k ", std::nullopt},
      {"k=1\n", nullptr, "K", "1"},
      {"kk=1\n", nullptr, "k", std::nullopt},
      {"k=1\n", nullptr, "kk", std::nullopt},
      {"=1\n", nullptr, "", std::nullopt},
      {"k=1\nk=2\n", nullptr, "k", "1"},  // the first line wins
      // The top section reaches to the first header, and a group to the next one.
      {"k=top\n[A]\nk=a\n", nullptr, "k", "top"},
      {"k=top\n[A]\nk=a\n", "A", "k", "a"},
      {"k=top\n[A]\nk=a\n", "B", "k", std::nullopt},
      {"[A]\nx=1\n[B]\nk=2\n", "A", "k", std::nullopt},
      {"[A]\nx=1\n[B] \nk=2\n", "a", "k", std::nullopt},
      {"[A]\n [B]\nk=1\n", "A", "k", "1"},          // " [B]" is no header
      {"[A]\n[A]\nk=2\n", "A", "k", std::nullopt},  // the first header wins, its group is empty
      {"[A]\r\nk = 1\r\n", "A", "k", "1"},
      {"[A]", "A", "k", std::nullopt},
      {"", nullptr, "k", std::nullopt},
      {std::string("k=a\0b\n", 6), nullptr, "k", "a"},
      {std::string("x=1\n\0k=2\n", 9), nullptr, "k", std::nullopt},
      {"k==\n", nullptr, "k", "="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookUp(c.text, c.group, c.key), c.value)
        << "text: " << c.text << " group: " << (c.group ? c.group : "(top)") << " key: " << c.key;
  }
}

TEST(PreferenceScan, LinesAndHeaderNames) {
  // Each line without its LF (a CR stays), the last one with or without an LF.
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {{"", {}},
                        {"a", {"a"}},
                        {"a\n", {"a"}},
                        {"\n\n", {"", ""}},
                        {"[G]\r\nk = v\r\n", {"[G]\r", "k = v\r"}},
                        {"x\ny", {"x", "y"}}};
  for (const Case& c : cases) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < c.text.size();) {
      lines.push_back(PreferenceScan::nextLine(c.text, pos));
      ASSERT_LE(pos, c.text.size());
    }
    EXPECT_EQ(lines, c.lines) << c.text;
  }
  // The name runs to the first ']', else to the line's end (a CR included).
  EXPECT_EQ(PreferenceScan::headerName("[Tool_1] rest]"), "Tool_1");
  EXPECT_EQ(PreferenceScan::headerName("[Tool_1\r"), "Tool_1\r");
  EXPECT_EQ(PreferenceScan::headerName("[]"), "");
  EXPECT_EQ(PreferenceScan::headerName("["), "");
}

TEST(ScannedPreferences, ValuesAsViewsAndAsTexts) {
  // The value, the default for a missing key, and a long value cut at the work-area limit, the
  // same whether read as a view or as a text.
  std::string longValue(workAreaTextLimit + 5, 'v');
  std::string bytes = "[G]\r\nKey = value\r\nLong = " + longValue + "\r\n";
  ScannedPreferences prefs(bytes);
  ASSERT_TRUE(prefs.selectGroup("g"));
  struct Case {
    const char* key;
    std::string_view defaultText;
    std::string expected;
  };
  const Case cases[] = {{"key", "d", "value"},
                        {"Missing", "d", "d"},
                        {"Long", "", longValue.substr(0, workAreaTextLimit)}};
  for (const Case& c : cases) {
    EXPECT_EQ(prefs.readValue(c.key, c.defaultText), c.expected) << c.key;
    EXPECT_EQ(prefs.readText(c.key, c.defaultText).view(), c.expected) << c.key;
  }
  // A view of a value lies in the bytes read.
  std::string_view value = prefs.readValue("Key", "");
  EXPECT_GE(value.data(), bytes.data());
  EXPECT_LT(value.data(), bytes.data() + bytes.size());
}

TEST(PreferenceScan, NoCursorFindsNothing) {
  std::string_view value = "untouched";
  EXPECT_FALSE(findValue("k=1\n", noCursor, "k", value));
  EXPECT_EQ(value, "untouched");
  // After a failed selection even top-section keys are gone.
  EXPECT_FALSE(lookUp("k=1\n[A]\n", "B", "k").has_value());
  EXPECT_EQ(lookUp("k=1\n[A]\n", nullptr, "k"), "1");
}

TEST(PreferenceScan, Numbers) {
  struct Case {
    std::string value;
    std::int32_t number;
  };
  const Case cases[] = {
      {"3", 3},
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"+7", 7},
      {"-12x", -12},
      {" \t\v\f-12", -12},
      {"\t42", 42},
      {"12 34", 12},
      {"007", 7},
      {"- 5", 0},
      {"+-5", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MIN},  // wraps like 32-bit arithmetic
      {"4294967297", 1},
      {"99999999999999999999", 1661992959},  // 10^20 mod 2^32
  };
  for (const Case& c : cases)
    EXPECT_EQ(PreferenceScan::valueNumber(c.value), c.number) << "value: " << c.value;
}

TEST(PreferenceScan, NumbersOfValuesInText) {
  struct Case {
    std::string text;
    std::int32_t number;
  };
  const Case cases[] = {
      {"ToolCount=3", 3},
      {"ToolCount = 3", 3},
      {"  toolcount   =   3", 3},
      {"ToolCount =\t 3\r\n", 3},
      {"ToolCount = \r\n5\r\n", 0},  // never past the value's line
      {"ToolCount = -4 tools\r\n", -4},
  };
  for (const Case& c : cases) {
    auto v = lookUp(c.text, nullptr, "ToolCount");
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(PreferenceScan::valueNumber(*v), c.number) << c.text;
  }
}

TEST(PreferenceScan, SameName) {
  EXPECT_TRUE(PreferenceScan::sameName("Tool_1", "tOOL_1"));
  EXPECT_FALSE(PreferenceScan::sameName("Tool_1", "Tool_10"));
  EXPECT_FALSE(PreferenceScan::sameName("@", "`"));  // neighbours of the letters do not fold
  EXPECT_FALSE(PreferenceScan::sameName("[", "{"));
  EXPECT_TRUE(PreferenceScan::sameName("", ""));
}

// Random texts over a small alphabet that makes headers, comments, keys, CRs and zero bytes
// common, checked against the naive model.
TEST(PreferenceScan, AgreesWithTheModelOnRandomTexts) {
  const std::uint32_t seed = std::random_device{}();
  std::mt19937 rng(seed);
  const char alphabet[] = {'[',  ']', '=', ';', ' ', ' ', '\n', '\n', '\r',
                           '\t', 'a', 'A', 'b', 'k', '1', '-',  '\0'};
  const char* names[] = {"", "a", "A", "ab", "k", "b a"};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    std::size_t n = rng() % 40;
    for (std::size_t i = 0; i < n; ++i) text += alphabet[rng() % sizeof alphabet];
    auto lines = preference_model::linesOf(text);
    std::string_view scanned = PreferenceScan::textOf(text);
    for (const char* group : names) {
      auto first = preference_model::groupLine(lines, group);
      std::size_t cursor = findGroup(scanned, group);
      ASSERT_EQ(cursor != noCursor, first.has_value())
          << "seed " << seed << " text: " << testing::PrintToString(text) << " group: " << group;
      if (first) {
        std::size_t expected = *first < lines.size() ? lines[*first].start : scanned.size();
        ASSERT_EQ(cursor, expected) << "seed " << seed << " text: " << testing::PrintToString(text);
      }
      for (const char* key : names) {
        auto want = first ? preference_model::value(lines, *first, key) : std::nullopt;
        std::string_view got;
        bool found = findValue(scanned, cursor, key, got);
        ASSERT_EQ(found, want.has_value())
            << "seed " << seed << " text: " << testing::PrintToString(text) << " group: " << group
            << " key: " << key;
        if (found) {
          ASSERT_EQ(std::string(got), *want) << "seed " << seed;
          ASSERT_EQ(PreferenceScan::valueNumber(got), preference_model::number(*want))
              << "seed " << seed;
        }
      }
    }
  }
}

}  // namespace
