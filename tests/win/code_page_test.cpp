// Texts between UTF-8 and the system's code page (1252 in the test prefix), against the system's
// own conversion tables.
#include "runtime/code_page.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(CodePage, Utf8ToTheCodePageNeverTakesALookAlike) {
  ASSERT_EQ(GetACP(), 1252u) << "the test prefix runs in code page 1252";
  struct Case {
    const char* name;
    std::string utf8;
    bool converts;
    std::string ansi;
  };
  const Case cases[] = {
      {"ASCII", "C:\\PureBasic\\", true, "C:\\PureBasic\\"},
      {"a letter of the code page", "C:\\Caf\xC3\xA9\\", true, "C:\\Caf\xE9\\"},
      {"the empty text", "", true, ""},
      // U+0100 has no place in code page 1252; its "best fit" would be A, another folder.
      {"a letter the code page lacks", "C:\\\xC4\x80\\", false, ""},
      {"Greek letters", "C:\\users\\\xCE\x95\xCE\xBB\\", false, ""},
      {"bytes that are no UTF-8", "C:\\\xC3(\\", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text out("unchanged");
    EXPECT_EQ(ansiFromUtf8(out, c.utf8), c.converts);
    EXPECT_EQ(std::string(out.view()), c.converts ? c.ansi : "unchanged"s);
  }
}

TEST(CodePage, TheCodePageToUtf8AndBack) {
  const std::string ansi = "C:\\Caf\xE9 \xA9 \x80\\";  // é, ©, € in code page 1252
  Text utf8;
  ASSERT_TRUE(utf8FromAnsi(utf8, ansi));
  EXPECT_EQ(std::string(utf8.view()), "C:\\Caf\xC3\xA9 \xC2\xA9 \xE2\x82\xAC\\");
  Text back;
  ASSERT_TRUE(ansiFromUtf8(back, utf8.view()));
  EXPECT_EQ(std::string(back.view()), ansi);
}

}  // namespace
