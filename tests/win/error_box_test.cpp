// The ErrorBox as a user sees it: a probe program shows it, this test finds the box by its title,
// reads the text through the box's own messages and closes it with OK.
#include <gtest/gtest.h>

#include "tests/win/wintest.h"

namespace {
struct Case {
  const char* code;
  const char* message;
  const char* expectedStart;  // the whole text when the code is 0
  bool withSystemText;
};

constexpr Case cases[] = {
    {"0", "Invalid pack file.", "Invalid pack file.", false},
    {"2", "Unable to create temporary file. Installation failed.",
     "Unable to create temporary file. Installation failed.\n", true},
    {"5", "Can't open the README file.", "Can't open the README file.\n", true},
};
}  // namespace

TEST(ErrorBox, ShowsTitleMessageAndSystemText) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    wintest::Process p = wintest::start(wintest::besideMe("errorbox_probe.exe"),
                                        std::string(c.code) + " \"" + c.message + "\"");
    ASSERT_NE(p.handle, nullptr);
    HWND box = wintest::waitForWindow("LibWeave Error", p.id);
    ASSERT_NE(box, nullptr) << "no message box appeared";
    std::string text = wintest::messageBoxText(box);
    if (c.withSystemText) {
      ASSERT_EQ(text.rfind(c.expectedStart, 0), 0u) << text;
      EXPECT_GT(text.size(), std::string(c.expectedStart).size()) << "no system text: " << text;
    } else {
      EXPECT_EQ(text, c.expectedStart);
    }
    // One OK button and nothing else to press.
    EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    wintest::pressButton(box, IDOK);
    EXPECT_EQ(wintest::waitExit(p), 0u);
  }
}
