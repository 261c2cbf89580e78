#include "app/tools_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace std::string_literals;

const std::string head =
    "; PureBasic IDE ToolsMenu Configuration\r\n"
    ";\r\n"
    "[ToolsInfo]\r\n";

std::string entry(int n, const std::string& lw) {
  return ";\r\n;\r\n[Tool_" + std::to_string(n) + "]\r\n" + "Command = " + lw +
         "LibWeave.exe\r\n"
         "Arguments = \"%FILE\"\r\n"
         "WorkingDir = \r\n"
         "MenuItemName = LibWeave\r\n"
         "Shortcut = \r\n"
         "Flags = 0\r\n"
         "ReloadSource = 0\r\n"
         "HideEditor = 0\r\n";
}

std::string edited(const std::string& file, std::int32_t count, const std::string& lw) {
  ToolsMenu::ToolsEdit edit;
  ToolsMenu::planEdit(edit, file, count, lw);
  Text out;
  ToolsMenu::applyEdit(out, file, edit);
  return std::string(out.view());
}

std::string otherTools(int from, int to) {
  std::string s;
  for (int n = from; n <= to; ++n)
    s += "[Tool_" + std::to_string(n) + "]\r\nCommand = C:\\T" + std::to_string(n) +
         ".exe\r\nMenuItemName = T\r\n";
  return s;
}
}  // namespace

// The edit over the file's bytes, compared byte for byte with what the file must become.
TEST(ToolsMenu, EditByteForByte) {
  const std::string lw = "C:\\PureBasic\\LibWeave\\";
  struct Case {
    const char* name;
    std::string file;
    std::int32_t count;
    std::string expected;
  };
  const std::string tail9 = otherTools(1, 9);
  const std::string tail99 = otherTools(1, 99);
  const Case cases[] = {
      {"fresh file becomes the documented example", head + "ToolCount = 0\r\n", 0,
       head + "ToolCount = 1\r\n" + entry(1, lw)},
      {"3 to 4", head + "ToolCount = 3\r\n" + otherTools(1, 3), 3,
       head + "ToolCount = 4\r\n" + otherTools(1, 3) + entry(4, lw)},
      {"9 to 10 moves the rest back unchanged", head + "ToolCount = 9\r\n" + tail9, 9,
       head + "ToolCount = 10\r\n" + tail9 + entry(10, lw)},
      {"99 to 100", head + "ToolCount = 99\r\n" + tail99, 99,
       head + "ToolCount = 100\r\n" + tail99 + entry(100, lw)},
      {"10 to 11 keeps its width", head + "ToolCount = 10\r\n", 10,
       head + "ToolCount = 11\r\n" + entry(11, lw)},
      {"count line last without line end, 9 to 10", head + "ToolCount = 9", 9,
       head + "ToolCount = 10\r\n" + entry(10, lw)},
      {"last line without line end gets CR LF first",
       head + "ToolCount = 1\r\n[Tool_1]\r\nCommand = x", 1,
       head + "ToolCount = 2\r\n[Tool_1]\r\nCommand = x\r\n" + entry(2, lw)},
      {"LF-only file", "[ToolsInfo]\nToolCount = 2\n[Tool_1]\n", 2,
       "[ToolsInfo]\nToolCount = 3\n[Tool_1]\n" + entry(3, lw)},
      {"trailing text after the digits stays", head + "ToolCount = 9 ; nine\r\n", 9,
       head + "ToolCount = 10 ; nine\r\n" + entry(10, lw)},
      {"first exact header wins over a later one",
       head + "ToolCount = 1\r\n[ToolsInfo]\r\nToolCount = 5\r\n", 1,
       head + "ToolCount = 2\r\n[ToolsInfo]\r\nToolCount = 5\r\n" + entry(2, lw)},
      // A CR takes the byte after it along: "[ToolsInfo]" CR "X" is one line end.
      {"CR swallows the next byte", "[ToolsInfo]\rXToolCount = 4\r\n", 4,
       "[ToolsInfo]\rXToolCount = 5\r\n" + entry(5, lw)},
      {"zero byte ends a line", "[ToolsInfo]\0ToolCount = 4\r\n"s, 4,
       "[ToolsInfo]\0ToolCount = 5\r\n"s + entry(5, lw)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edited(c.file, c.count, lw), c.expected);
  }
}

TEST(ToolsMenu, OddFilesAreLeftUnchanged) {
  const std::string lw = "C:\\LW\\";
  struct Case {
    const char* name;
    std::string file;
    std::int32_t count;
  };
  const Case cases[] = {
      {"lower-case header", "[toolsinfo]\r\nToolCount = 3\r\n", 3},
      {"header with trailing blank", "[ToolsInfo] \r\nToolCount = 3\r\n", 3},
      {"header after blanks", "  [ToolsInfo]\r\nToolCount = 3\r\n", 3},
      {"no group at all", "; nothing\r\n", 0},
      {"empty file", "", 0},
      {"header is the last line", "x\r\n[ToolsInfo]\r\n", 0},
      {"header last without line end", "[ToolsInfo]", 0},
      {"count line without blanks", "[ToolsInfo]\r\nToolCount=3\r\n", 3},
      {"count line with other spacing", "[ToolsInfo]\r\nToolCount  = 3\r\n", 3},
      {"count line not next", "[ToolsInfo]\r\n; c\r\nToolCount = 3\r\n", 3},
      {"digits differ from the count", "[ToolsInfo]\r\nToolCount = 4\r\n", 3},
      {"leading zero", "[ToolsInfo]\r\nToolCount = 03\r\n", 3},
      {"more digits than the count", "[ToolsInfo]\r\nToolCount = 12\r\n", 1},
      {"count line cut before its digits", "[ToolsInfo]\r\nToolCount = ", 0},
      {"count line shorter than its prefix", "[ToolsInfo]\r\nTool", 0},
      {"negative count", "[ToolsInfo]\r\nToolCount = -1\r\n", -1},
      {"count that cannot grow", "[ToolsInfo]\r\nToolCount = 2147483647\r\n", 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolsMenu::ToolsEdit edit;
    ToolsMenu::planEdit(edit, c.file, c.count, lw);
    EXPECT_FALSE(edit.apply);
    EXPECT_EQ(edited(c.file, c.count, lw), c.file);
  }
}

TEST(ToolsMenu, PlanOffsets) {
  std::string file = head + "ToolCount = 99\r\nrest";
  ToolsMenu::ToolsEdit edit;
  ToolsMenu::planEdit(edit, file, 99, "D:\\x\\");
  ASSERT_TRUE(edit.apply);
  EXPECT_EQ(edit.digitsOffset, head.size() + 12);
  EXPECT_EQ(edit.oldDigits, 2u);
  EXPECT_EQ(edit.newDigits.view(), "100");
  EXPECT_TRUE(edit.shift);
  EXPECT_TRUE(edit.lineEndFirst);
  EXPECT_EQ(std::string(edit.entry.view()), entry(100, "D:\\x\\"));
}

TEST(ToolsMenu, EntryBlockIsExact) {
  Text out;
  ToolsMenu::entryBlock(out, 1, "C:\\PureBasic\\LibWeave\\");
  EXPECT_EQ(
      std::string(out.view()),
      ";\r\n;\r\n[Tool_1]\r\nCommand = C:\\PureBasic\\LibWeave\\LibWeave.exe\r\nArguments = "
      "\"%FILE\"\r\n"
      "WorkingDir = \r\nMenuItemName = LibWeave\r\nShortcut = \r\nFlags = 0\r\nReloadSource = 0\r\n"
      "HideEditor = 0\r\n");
}

TEST(ToolsMenu, ToolGroupsAskedInFileOrder) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string file;
    std::int32_t count;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {"plain", "[ToolsInfo]\r\n[Tool_1]\r\n[Tool_2]\r\n[Tool_3]\r\n", 3, {1, 2, 3}},
      {"beyond the count", "[Tool_1]\r\n[Tool_4]\r\n", 3, {1}},
      {"case ignored, file order", "[tool_2]\r\n[TOOL_1]\r\n", 5, {2, 1}},
      {"no leading zeros", "[Tool_01]\r\n[Tool_0]\r\n", 5, {}},
      {"not digits", "[Tool_1a]\r\n[Tool_]\r\n[Tool_-1]\r\n", 5, {}},
      {"header must start the line", " [Tool_1]\r\n", 5, {}},
      {"rest of the line ignored", "[Tool_2] x\r\n", 5, {2}},
      {"no closing bracket", "[Tool_3", 5, {3}},
      {"CR before LF is part of the name", "[Tool_3\r\n", 5, {}},
      {"text ends at a zero byte", "[Tool_1]\n\0[Tool_2]\n"s, 5, {1}},
      {"huge count, few groups", "[Tool_2000000000]\n[Tool_7]\n", 2147483647, {2000000000, 7}},
      {"eleven digits", "[Tool_99999999999]\n", 2147483647, {}},
      {"count 0", "[Tool_1]\n", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> got;
    std::size_t pos = 0;
    for (std::int32_t n = ToolsMenu::nextToolGroup(c.file, pos, c.count); n != 0;
         n = ToolsMenu::nextToolGroup(c.file, pos, c.count))
      got.push_back(n);
    EXPECT_EQ(got, c.expected);
  }
}
