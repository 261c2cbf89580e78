/*
 * Puts whole tools menu files, held as strings, through ToolsMenu and compares what comes back
 * byte for byte. The helpers build the heads and tool groups from which both the input and the
 * expected text of a case are joined, so a case shows mainly what changes. The edit comes first,
 * as a plan and then its application, followed by the scan for tool groups. After these come the
 * registration, which rests on the numbering found in the file, and its inverse, the
 * unregistration. No case touches the disk.
 */
#include "app/purebasic/tools_menu.h"
#include "runtime/scanned_preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace std::string_literals;

// Ends with the group header, so a count line appended to it stands directly below [ToolsInfo],
// the one place where the edit accepts it. With a line between the two the file would be left
// unchanged.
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

// Runs both halves of the edit, the plan and then its application. The count is given apart from
// the file, so a case can make the two disagree. Where the plan does not apply, the result is the
// file itself.
std::string edited(const std::string& file, std::int32_t count, const std::string& lw) {
  ToolsMenu::ToolsEdit edit;
  ToolsMenu::planEdit(edit, file, count, lw);
  Text out;
  ToolsMenu::applyEdit(out, file, edit);
  return std::string(out.view());
}

// Bare groups from the first number to the last, both included, with no comment lines before them.
// The first number sets the numbering: otherTools(1, 3) makes a file numbered from 1,
// otherTools(0, 2) one numbered from 0.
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
  // Nine groups behind the count line. Going from 9 to 10 takes one more digit, so all these bytes
  // must move back by one without a change. With 99 groups the same happens from two digits to
  // three.
  const std::string tail9 = otherTools(1, 9);
  const std::string tail99 = otherTools(1, 99);
  // The count goes up by one, and the new group's number follows the numbering in the file: with a
  // Tool_0, or with no tool group, it is the old count, otherwise the old count plus one. So a
  // count of 3 over Tool_1 to Tool_3 adds Tool_4, while a count of 2 over Tool_0 and Tool_1 adds
  // Tool_2. The added group ends its lines with CR LF even in a file that uses LF alone.
  const Case cases[] = {
      {"fresh file gets Tool_0, as the editor numbers", head + "ToolCount = 0\r\n", 0,
       head + "ToolCount = 1\r\n" + entry(0, lw)},
      {"3 to 4", head + "ToolCount = 3\r\n" + otherTools(1, 3), 3,
       head + "ToolCount = 4\r\n" + otherTools(1, 3) + entry(4, lw)},
      {"9 to 10 moves the rest back unchanged", head + "ToolCount = 9\r\n" + tail9, 9,
       head + "ToolCount = 10\r\n" + tail9 + entry(10, lw)},
      {"99 to 100", head + "ToolCount = 99\r\n" + tail99, 99,
       head + "ToolCount = 100\r\n" + tail99 + entry(100, lw)},
      {"10 to 11 keeps its width", head + "ToolCount = 10\r\n" + otherTools(1, 10), 10,
       head + "ToolCount = 11\r\n" + otherTools(1, 10) + entry(11, lw)},
      {"count line last without line end, 9 to 10", head + "ToolCount = 9", 9,
       head + "ToolCount = 10\r\n" + entry(9, lw)},
      {"numbered from 0: the group takes the count's number",
       head + "ToolCount = 2\r\n" + otherTools(0, 1), 2,
       head + "ToolCount = 3\r\n" + otherTools(0, 1) + entry(2, lw)},
      {"numbered from 0, 9 to 10", head + "ToolCount = 9\r\n" + otherTools(0, 8), 9,
       head + "ToolCount = 10\r\n" + otherTools(0, 8) + entry(9, lw)},
      {"a Tool_0 anywhere makes the file the editor's",
       head + "ToolCount = 2\r\n" + otherTools(1, 1) + otherTools(0, 0), 2,
       head + "ToolCount = 3\r\n" + otherTools(1, 1) + otherTools(0, 0) + entry(2, lw)},
      {"byte-order mark before the head",
       "\xEF\xBB\xBF[ToolsInfo]\r\nToolCount = 1\r\n" + otherTools(0, 0), 1,
       "\xEF\xBB\xBF[ToolsInfo]\r\nToolCount = 2\r\n" + otherTools(0, 0) + entry(1, lw)},
      {"last line without line end gets CR LF first",
       head + "ToolCount = 1\r\n[Tool_1]\r\nCommand = x", 1,
       head + "ToolCount = 2\r\n[Tool_1]\r\nCommand = x\r\n" + entry(2, lw)},
      {"LF-only file", "[ToolsInfo]\nToolCount = 2\n[Tool_1]\n", 2,
       "[ToolsInfo]\nToolCount = 3\n[Tool_1]\n" + entry(3, lw)},
      {"trailing text after the digits stays", head + "ToolCount = 9 ; nine\r\n", 9,
       head + "ToolCount = 10 ; nine\r\n" + entry(9, lw)},
      {"first exact header wins over a later one",
       head + "ToolCount = 1\r\n[ToolsInfo]\r\nToolCount = 5\r\n", 1,
       head + "ToolCount = 2\r\n[ToolsInfo]\r\nToolCount = 5\r\n" + entry(1, lw)},
      // A CR takes the byte after it along: "[ToolsInfo]" CR "X" is one line end.
      {"CR swallows the next byte", "[ToolsInfo]\rXToolCount = 4\r\n", 4,
       "[ToolsInfo]\rXToolCount = 5\r\n" + entry(4, lw)},
      {"zero byte ends a line", "[ToolsInfo]\0ToolCount = 4\r\n"s, 4,
       "[ToolsInfo]\0ToolCount = 5\r\n"s + entry(4, lw)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edited(c.file, c.count, lw), c.expected);
  }
}

// The edit needs the exact header [ToolsInfo] as a whole line, the exact prefix "ToolCount = " on
// the next one, and behind it the digits of the given count. A file that misses one of these comes
// back as it was, because an edit at a guessed place could damage it.
TEST(ToolsMenu, OddFilesAreLeftUnchanged) {
  const std::string lw = "C:\\LW\\";
  struct Case {
    const char* name;
    std::string file;
    std::int32_t count;
  };
  // The last two counts agree with the file and are refused for their value: one is negative, and
  // 2147483647 plus one does not fit in a std::int32_t. Where the file says 12 and the count is 1,
  // the first digit matches, so what follows the matched digits has to be looked at too.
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
    // The plan is checked by itself as well as through its result: an edit that applied but wrote
    // back the same bytes would pass the second check alone.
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
  // The prefix "ToolCount = " is 12 characters long, so the digits start 12 bytes after the head.
  EXPECT_EQ(edit.digitsOffset, head.size() + 12);
  EXPECT_EQ(edit.oldDigits, 2u);
  EXPECT_EQ(edit.newDigits.view(), "100");
  // 99 has two digits and 100 has three, so the bytes behind the count have to move by one. The
  // last line, "rest", has no line end, so one must go in before the new group.
  EXPECT_TRUE(edit.shift);
  EXPECT_TRUE(edit.lineEndFirst);
  // The file has no tool group and so counts as numbered from 0: the new group takes the old
  // count, 99, and not 100.
  EXPECT_EQ(std::string(edit.entry.view()), entry(99, "D:\\x\\"));
}

// The expected text is written out in full and not taken from entry(), so a wrong byte in that
// helper, on which the cases above rely, would show here.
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

// Group names match in either case of letters, but the number must be in its plain form: Tool_01
// is no tool. Numbers from 0 up to and including the count are given, because a file numbered from
// 1 has its last group at the count itself. With a count of 3, Tool_3 is given and Tool_4 skipped.
TEST(ToolsMenu, ToolGroupsAskedInFileOrder) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string file;
    std::int32_t count;
    std::vector<std::int32_t> expected;
  };
  // The numbers come from the headers in the file, not from counting up to the count, so a count
  // of 2147483647 over two groups gives just these two. Eleven digits do not fit in a
  // std::int32_t, and that group is skipped. The s suffix keeps the bytes behind a zero byte in
  // the string; without it the case would lose its second group before the scan saw it.
  const Case cases[] = {
      {"plain", "[ToolsInfo]\r\n[Tool_1]\r\n[Tool_2]\r\n[Tool_3]\r\n", 3, {1, 2, 3}},
      {"beyond the count", "[Tool_1]\r\n[Tool_4]\r\n", 3, {1}},
      {"case ignored, file order", "[tool_2]\r\n[TOOL_1]\r\n", 5, {2, 1}},
      {"no leading zeros", "[Tool_01]\r\n[Tool_00]\r\n", 5, {}},
      {"Tool_0 is the editor's first", "[Tool_0]\r\n[Tool_1]\r\n", 1, {0, 1}},
      {"the count itself is asked", "[Tool_2]\r\n", 2, {2}},
      {"after a byte-order mark", "\xEF\xBB\xBF[Tool_0]\r\n", 1, {0}},
      {"not digits", "[Tool_1a]\r\n[Tool_]\r\n[Tool_-1]\r\n", 5, {}},
      {"header must start the line", " [Tool_1]\r\n", 5, {}},
      {"rest of the line ignored", "[Tool_2] x\r\n", 5, {2}},
      {"no closing bracket", "[Tool_3", 5, {3}},
      {"CR before LF is part of the name", "[Tool_3\r\n", 5, {}},
      {"text ends at a zero byte", "[Tool_1]\n\0[Tool_2]\n"s, 5, {1}},
      {"huge count, few groups", "[Tool_2000000000]\n[Tool_7]\n", 2147483647, {2000000000, 7}},
      {"eleven digits", "[Tool_99999999999]\n", 2147483647, {}},
      {"count 0", "[Tool_1]\n[Tool_0]\n", 0, {0}},
      {"negative count", "[Tool_0]\n", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> got;
    // Each call moves this position on past what it has read, so the same variable must go into
    // every call, starting at 0. The loop ends on noGroup and not on 0, because 0 is a valid group
    // number.
    std::size_t pos = 0;
    for (std::int32_t n = ToolsMenu::nextToolGroup(c.file, pos, c.count); n != ToolsMenu::noGroup;
         n = ToolsMenu::nextToolGroup(c.file, pos, c.count))
      got.push_back(n);
    EXPECT_EQ(got, c.expected);
  }
}

namespace {
// A false return means there is nothing to write, so the file itself is the result and out is not
// read. The flag tells a missing file, for which a new one is made, from an empty one, which stays
// empty.
std::string registered(const std::string& file, bool exists, const std::string& lw) {
  Text out;
  if (!ToolsMenu::registration(out, file, exists, lw)) return file;
  return std::string(out.view());
}

// A group as PureBasic's editor writes it: all thirteen keys, two comment lines before it.
std::string ideTool(int n, const std::string& name, const std::string& command) {
  // Takes the whole command, unlike entry(), which joins the program name to a folder. A case can
  // so name the same program in another folder or in other letters.
  return ";\r\n;\r\n[Tool_" + std::to_string(n) + "]\r\nCommand = " + command +
         "\r\nArguments = \r\nWorkingDir = \r\nMenuItemName = " + name +
         "\r\nShortcut = \r\nConfigLine = \r\nTrigger = 0\r\nFlags = 0\r\nReloadSource = 0\r\n"
         "HideEditor = 0\r\nHideFromMenu = 0\r\nSourceSpecific = 0\r\nDeactivate = 0\r\n";
}

// The UTF-8 byte-order mark. ideHead is built from it, so it has to be defined first. There it
// stands before a comment line; other cases put it directly before a header, which must still be
// found.
const std::string bom = "\xEF\xBB\xBF";
const std::string ideHead = bom + "; PureBasic IDE Tools configuration\r\n;\r\n[ToolsInfo]\r\n";
}  // namespace

// The whole registration over the file's bytes: what the file becomes, or that it stays.
TEST(ToolsMenu, RegistrationByteForByte) {
  const std::string lw = "C:\\LW\\";
  const std::string ours = lw + "LibWeave.exe";
  const std::string two = ideTool(0, "A", "C:\\A.exe") + ideTool(1, "B", "C:\\B.exe");
  struct Case {
    const char* name;
    std::string file;
    bool exists;
    std::string expected;
  };
  // A group counts as ours when its command is exactly this one and the count covers its number.
  // With Tool_0, Tool_1 and ours as Tool_3, a count of 3 leaves Tool_2 empty, so our group becomes
  // Tool_2 and the count stays. From Tool_10 to Tool_9 the header also gets a byte shorter. If
  // another tool holds the gap, nothing moves. Ours as Tool_5 under a count of 1 is not
  // registered: it stays there and a new Tool_1 is added.
  const Case cases[] = {
      {"no file: the head and Tool_0", "", false, head + "ToolCount = 1\r\n" + entry(0, lw)},
      {"the editor's file with two tools", ideHead + "ToolCount = 2\r\n" + two, true,
       ideHead + "ToolCount = 3\r\n" + two + entry(2, lw)},
      {"already registered in the editor's numbering",
       ideHead + "ToolCount = 3\r\n" + two + ideTool(2, "LibWeave", ours), true,
       ideHead + "ToolCount = 3\r\n" + two + ideTool(2, "LibWeave", ours)},
      {"already registered in the older numbering",
       head + "ToolCount = 2\r\n" + otherTools(1, 1) + entry(2, lw), true,
       head + "ToolCount = 2\r\n" + otherTools(1, 1) + entry(2, lw)},
      {"registered as Tool_0", head + "ToolCount = 1\r\n" + entry(0, lw), true,
       head + "ToolCount = 1\r\n" + entry(0, lw)},
      // An earlier installer appended "Tool_<count + 1>" to the editor's file.
      {"misplaced group moved into the gap", ideHead + "ToolCount = 3\r\n" + two + entry(3, lw),
       true, ideHead + "ToolCount = 3\r\n" + two + entry(2, lw)},
      {"misplaced group moved across a digit",
       head + "ToolCount = 10\r\n" + otherTools(0, 8) + entry(10, lw), true,
       head + "ToolCount = 10\r\n" + otherTools(0, 8) + entry(9, lw)},
      {"a group in the gap already: left alone",
       ideHead + "ToolCount = 3\r\n" + two + ideTool(2, "C", "C:\\C.exe") + entry(3, lw), true,
       ideHead + "ToolCount = 3\r\n" + two + ideTool(2, "C", "C:\\C.exe") + entry(3, lw)},
      {"numbered from 1: nothing to move",
       head + "ToolCount = 2\r\n" + otherTools(1, 1) + entry(2, lw), true,
       head + "ToolCount = 2\r\n" + otherTools(1, 1) + entry(2, lw)},
      {"another folder's entry: a new one",
       ideHead + "ToolCount = 1\r\n" + ideTool(0, "LibWeave", "D:\\Other\\LibWeave.exe"), true,
       ideHead + "ToolCount = 2\r\n" + ideTool(0, "LibWeave", "D:\\Other\\LibWeave.exe") +
           entry(1, lw)},
      {"folder in other case is another folder",
       ideHead + "ToolCount = 1\r\n" + ideTool(0, "LibWeave", "c:\\lw\\LibWeave.exe"), true,
       ideHead + "ToolCount = 2\r\n" + ideTool(0, "LibWeave", "c:\\lw\\LibWeave.exe") +
           entry(1, lw)},
      {"beyond the count is not registered",
       head + "ToolCount = 1\r\n" + otherTools(0, 0) + entry(5, lw), true,
       head + "ToolCount = 2\r\n" + otherTools(0, 0) + entry(5, lw) + entry(1, lw)},
      {"odd file stays", "[toolsinfo]\r\nToolCount = 1\r\n", true,
       "[toolsinfo]\r\nToolCount = 1\r\n"},
      {"empty existing file stays", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(registered(c.file, c.exists, lw), c.expected);
  }
}

// The editor's reading of the result: every group from Tool_0 to ToolCount - 1 is there and one
// of them, exactly one, is ours.
TEST(ToolsMenu, TheEditorReadsEveryGroupAndOneLibWeave) {
  const std::string lw = "C:\\LW\\";
  const std::string two = ideTool(0, "A", "C:\\A.exe") + ideTool(1, "B", "C:\\B.exe");
  const std::string files[] = {
      "",
      ideHead + "ToolCount = 2\r\n" + two,
      ideHead + "ToolCount = 3\r\n" + two + entry(3, lw),
      head + "ToolCount = 0\r\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // The empty string stands for a file that is not there, for which the registration makes a new
    // one.
    std::string once = registered(file, !file.empty(), lw);
    EXPECT_EQ(registered(once, true, lw), once) << "a second run changes nothing";
    ScannedPreferences prefs(once);
    ASSERT_TRUE(prefs.selectGroup("ToolsInfo"));
    int count = prefs.readNumber("ToolCount", 0);
    int ours = 0;
    for (int n = 0; n < count; ++n) {
      // The third file starts with a gap, Tool_0, Tool_1 and Tool_3 under a count of 3. Had our
      // group not been moved to Tool_2, the loop would stop at that number.
      ASSERT_TRUE(prefs.selectGroup("Tool_" + std::to_string(n))) << n;
      // The view points into a temporary string that lives until this condition has been
      // evaluated, so it must not be kept in a variable.
      if (prefs.readText("Command", "") == std::string_view(lw + "LibWeave.exe")) ++ours;
    }
    EXPECT_EQ(ours, 1);
  }
}

TEST(ToolsMenu, NumberedFromZero) {
  struct Case {
    std::string file;
    bool fromZero;
  };
  // A Tool_0 anywhere decides, whatever stands before it, and so does the lack of any tool group,
  // which lets a fresh file start at Tool_0. [Tool_00] is no tool name, so the Tool_1 after it
  // makes that file one numbered from 1.
  const Case cases[] = {
      {"", true},
      {"[ToolsInfo]\r\nToolCount = 0\r\n", true},
      {"[Tool_0]\r\n", true},
      {"[Tool_1]\r\n[Tool_0]\r\n", true},
      {"[Tool_1]\r\n", false},
      {"[Tool_3]\r\n", false},
      {"[Tool_00]\r\n[Tool_1]\r\n", false},
      {"[tool_0]\r\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolsMenu::numberedFromZero(c.file), c.fromZero) << c.file;
}

namespace {
// Takes the full command where registered() takes the folder. On false nothing is to be written,
// and the file itself is the result.
std::string unregistered(const std::string& file, const std::string& command) {
  Text out;
  if (!ToolsMenu::unregistration(out, file, command)) return file;
  return std::string(out.view());
}
}  // namespace

// Removing the entry is the registration's inverse: every file a registration edited comes back
// byte for byte.
TEST(ToolsMenu, UnregistrationUndoesTheRegistration) {
  const std::string lw = "C:\\LW\\";
  const std::string two = ideTool(0, "A", "C:\\A.exe") + ideTool(1, "B", "C:\\B.exe");
  // Both numberings are here, and counts that gain a digit: 99 becomes 100 with Tool_99 added, and
  // the way back must take out the group and the extra digit. Each file ends with a line end, so
  // the registration has none to add before its group.
  const std::string files[] = {
      head + "ToolCount = 0\r\n",
      ideHead + "ToolCount = 2\r\n" + two,
      head + "ToolCount = 3\r\n" + otherTools(1, 3),
      head + "ToolCount = 9\r\n" + otherTools(1, 9),
      head + "ToolCount = 99\r\n" + otherTools(0, 98),
      "[ToolsInfo]\nToolCount = 2\n[Tool_1]\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string installed = registered(file, true, lw);
    // Without this check a registration that did nothing would pass, since removing nothing gives
    // the file back too.
    ASSERT_NE(installed, file);
    EXPECT_EQ(unregistered(installed, lw + "LibWeave.exe"), file);
  }
}

TEST(ToolsMenu, UnregistrationByteForByte) {
  const std::string lw = "C:\\LW\\";
  const std::string ours = lw + "LibWeave.exe";
  const std::string a = ideTool(0, "A", "C:\\A.exe");
  struct Case {
    const char* name;
    std::string file;
    std::string expected;  // the file itself when nothing may change
  };
  // After a removal the count drops by one and the later tools move down by one, so no gap is
  // left: Tool_2 behind our Tool_1 becomes Tool_1, and Tool_10 becomes Tool_9 with a header one
  // byte shorter. The comment lines before our group go with it, as the last-group case shows. The
  // group ends at the next header whatever its name, so [Other] stays. A count line in another
  // form stops the whole edit, or groups and count would no longer agree.
  const Case cases[] = {
      {"a later tool moves down, its bytes otherwise unchanged",
       ideHead + "ToolCount = 3\r\n" + a + ideTool(1, "LibWeave", ours) + ideTool(2, "C", "C:\\C"),
       ideHead + "ToolCount = 2\r\n" + a + ideTool(1, "C", "C:\\C")},
      {"later tools across a digit",
       head + "ToolCount = 11\r\n" + otherTools(0, 8) + entry(9, lw) + otherTools(10, 10),
       head + "ToolCount = 10\r\n" + otherTools(0, 8) +
           "[Tool_9]\r\nCommand = C:\\T10.exe\r\nMenuItemName = T\r\n"},
      {"first of the file",
       ideHead + "ToolCount = 2\r\n" + ideTool(0, "LibWeave", ours) + ideTool(1, "B", "C:\\B"),
       ideHead + "ToolCount = 1\r\n" + ideTool(0, "B", "C:\\B")},
      {"last group without a final line end",
       head + "ToolCount = 2\r\n" + a + ";\r\n;\r\n[Tool_1]\r\nCommand = " + ours,
       head + "ToolCount = 1\r\n" + a},
      {"not there", ideHead + "ToolCount = 1\r\n" + a, ideHead + "ToolCount = 1\r\n" + a},
      {"another folder's entry stays",
       ideHead + "ToolCount = 1\r\n" + ideTool(0, "LibWeave", "D:\\LibWeave.exe"),
       ideHead + "ToolCount = 1\r\n" + ideTool(0, "LibWeave", "D:\\LibWeave.exe")},
      {"count line in another form stays", "[ToolsInfo]\r\nToolCount=1\r\n" + entry(0, lw),
       "[ToolsInfo]\r\nToolCount=1\r\n" + entry(0, lw)},
      {"groups of other names are no tools",
       head + "ToolCount = 1\r\n" + entry(0, lw) + "[Other]\r\nx = 1\r\n",
       head + "ToolCount = 0\r\n[Other]\r\nx = 1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unregistered(c.file, ours), c.expected);
  }
}
