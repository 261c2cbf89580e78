// The one rule for the paths of a pack that Windows can hold (pack/windows_names.h).
#include "pack/windows_names.h"

#include <gtest/gtest.h>

#include <string>

// Each path goes through both isWindowsSafeName and pathProblem, which must agree: a null problem
// means exactly that the name is safe. A rule changed in one has to hold in the other.
TEST(WindowsNames, PathsOfAPack) {
  struct Case {
    std::string path;
    bool safe;
  };
  const std::string longest(maxPackPathLength, 'a');
  // The limit covers the whole path, separators included: 99 + 1 + 100 = 200 bytes pass, 201 do
  // not. Device names are compared without case, in each component, and an extension does not save
  // them: "con.txt" and "Nul\x" fail, and so does "AUX .h" with its space before the dot. Longer
  // or other names pass, such as CONSOLE, COM10 and LPT0. "tab\there" contains a real tab
  // character.
  const Case cases[] = {
      {"LibWeave.exe", true},
      {"Helper Libraries\\", true},
      {"Helper Libraries\\LibWeave.res", true},
      {"Gr\xF6\xDF"
       "e.txt",
       true},
      {".hidden\\a..b", true},
      {"CONSOLE\\COM10\\LPT0.txt", true},
      {longest, true},
      {std::string(maxPackPathLength - 1, 'a') + "\\", true},  // a folder: the backslash counts
      {longest + "a", false},
      {longest + "\\", false},
      {std::string(5000, 'x'), false},
      {std::string(99, 'a') + "\\" + std::string(100, 'b'), true},
      {std::string(100, 'a') + "\\" + std::string(100, 'b'), false},
      {"", false},
      {"\\", false},
      {"\\Windows\\evil.dll", false},
      {"\\\\server\\share", false},
      {"..", false},
      {"..\\evil.exe", false},
      {"a\\..\\..\\evil.exe", false},
      {"a\\.\\b", false},
      {"a\\\\b", false},
      {"a\\\\", false},
      {"C:\\evil.exe", false},
      {"C:evil.exe", false},
      {"file.txt:stream", false},
      {"a/../b", false},
      {"a/b", false},
      {"a\\...\\b", false},  // a trailing dot: Windows would make it ".."
      {"a\\.. \\b", false},
      {"a\\b.\\c", false},
      {"name ", false},
      {"tab\there", false},
      {"a\x7F", true},  // DEL is no control character to Windows names
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"Help\\CON", false},
      {"con.txt", false},
      {"Nul\\x", false},
      {"AUX .h", false},
      {"conin$", false},
      {"CONOUT$.log", false},
      {"COM1", false},
      {"lpt9.log", false},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters because one path is 5000 long; the byte count tells the long ones
    // apart.
    SCOPED_TRACE("'" + c.path.substr(0, 40) + "' (" + std::to_string(c.path.size()) + " bytes)");
    EXPECT_EQ(isWindowsSafeName(c.path), c.safe);
    EXPECT_EQ(WindowsNames::pathProblem(c.path) == nullptr, c.safe);
  }
}

TEST(WindowsNames, TheProblemNamesTheFault) {
  struct Case {
    const char* path;
    const char* part;
  };
  // Only a piece of each message is compared, so the rest may be reworded. A colon is reported as
  // a drive even in the middle of a path, as in "a\b:c".
  const Case cases[] = {
      {"..\\a?b", "leaves its folder"},  // the place is judged before the names in it
      {"\\a", "starts at a root"},      {"a\\b:c", "drive"},  {"a/b", "forward slash"},
      {"a\\\\b", "empty component"},    {"a\\con", "device"}, {"a\\b.", "dot or a space"},
      {"a\\b?", "does not allow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const char* why = WindowsNames::pathProblem(c.path);
    // This has to stop the test, since building a std::string from null is undefined.
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find(c.part), std::string::npos) << why;
  }
  EXPECT_NE(std::string(WindowsNames::pathProblem(std::string(201, 'a'))).find("200 bytes"),
            std::string::npos);
}

// Only A to Z and a to z count as equal. Lengths must match too, so a trailing space makes another
// name, and bytes above 127 are compared as they stand, even where a code page has them as two
// cases of one letter.
TEST(WindowsNames, SameNameWithoutAsciiCase) {
  EXPECT_TRUE(WindowsNames::sameWindowsName("sub\\x.txt", "SUB\\X.TXT"));
  EXPECT_TRUE(WindowsNames::sameWindowsName("", ""));
  EXPECT_FALSE(WindowsNames::sameWindowsName("sub\\x.txt", "sub\\x.txt "));
  EXPECT_FALSE(WindowsNames::sameWindowsName("a[", "A{"));  // '[' and '{' are 32 apart, not letters
  EXPECT_FALSE(
      WindowsNames::sameWindowsName("\xE9", "\xC9"));  // code page letters: the host's part
}
