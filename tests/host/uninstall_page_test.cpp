/*
 * Checks where the uninstall window's controls stand and what its texts say. The layout tests give
 * controlRect a control number, the window width and the button width b, and compare rectangles,
 * some with the folder page's. The text test reuses one Text, so each call must replace what it
 * held.
 */
#include "app/pages/uninstall_page.h"

#include <gtest/gtest.h>

#include <string>

#include "app/pages/folder_page.h"

namespace {

TEST(UninstallPageLayout, ControlsOfTheWindow) {
  struct Case {
    std::int32_t b;
    bool kept;
    int number;
    ControlRect expected;
  };
  // At width 396, margins of 4 leave 388 and a right edge at 392: a button of 48 starts at 344,
  // and removeButton, a gap of 4 further left, at 292. Numbers without a control give a default
  // rectangle.
  const Case cases[] = {
      {48, false, UninstallPage::questionLabel, {4, 28, 388, 80}},
      {48, true, UninstallPage::doneLabel, {4, 4, 388, 40}},
      {48, true, UninstallPage::keptBox, {4, 48, 388, 60}},
      {48, false, UninstallPage::finishButton, {344, 112, 48, 32}},
      {41, false, UninstallPage::finishButton, {351, 112, 41, 32}},
      {48, false, UninstallPage::removeButton, {292, 112, 48, 32}},
      {48, false, UninstallPage::cancelButton, {344, 112, 48, 32}},
      {48, false, 2, {}},
      {48, false, 8, {}},
      {48, false, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("b " + std::to_string(c.b) + " control " + std::to_string(c.number));
    EXPECT_EQ(UninstallPage::controlRect(c.number, 396, c.b, c.kept), c.expected);
  }
}

// Remove and Cancel stand where the folder page has Install and Cancel.
TEST(UninstallPageLayout, ButtonsWhereTheInstallersAre) {
  for (std::int32_t b : {30, 48, 90}) {
    EXPECT_EQ(UninstallPage::controlRect(UninstallPage::removeButton, 396, b),
              FolderPage::controlRect(FolderPage::installButton, 396, b));
    EXPECT_EQ(UninstallPage::controlRect(UninstallPage::cancelButton, 396, b),
              FolderPage::controlRect(FolderPage::cancelButton, 396, b));
  }
}

TEST(UninstallPageLayout, AbsurdWidthsWrapWithoutUndefinedBehaviour) {
  ControlRect r = UninstallPage::controlRect(UninstallPage::removeButton, INT32_MIN, INT32_MAX);
  EXPECT_EQ(r.y, 112);
  r = UninstallPage::controlRect(UninstallPage::questionLabel, INT32_MIN, 0);
  // INT32_MIN - 8 does not fit 32 bits; the cast wraps it to 2147483640, the width expected here.
  EXPECT_EQ(r.width, static_cast<std::int32_t>(std::int64_t{INT32_MIN} - 8));
}

TEST(UninstallPageTexts, QuestionDoneAndKept) {
  Text t;
  UninstallPage::questionText(t, "C:\\PB\\LibWeave\\");
  EXPECT_EQ(t, "Remove LibWeave from C:\\PB\\LibWeave\\?");
  UninstallPage::doneText(t, "C:\\PB\\LibWeave\\", false);
  EXPECT_EQ(t, "LibWeave was removed from C:\\PB\\LibWeave\\.");
  UninstallPage::doneText(t, "C:\\PB\\LibWeave\\", true);
  EXPECT_EQ(t,
            "LibWeave was removed from C:\\PB\\LibWeave\\.\nThese files were changed or added "
            "after the installation and were kept:");
  TextList kept;
  // The list is still empty and t still holds the done text, so an empty list must clear it.
  UninstallPage::keptList(t, kept);
  EXPECT_EQ(t, "");
  kept.append("C:\\PB\\LibWeave\\Notes.txt");
  kept.append("C:\\PB\\LibWeave\\Examples\\Gadgets.pb");
  UninstallPage::keptList(t, kept);
  // CR LF stands only between entries, with none after the last.
  EXPECT_EQ(t, "C:\\PB\\LibWeave\\Notes.txt\r\nC:\\PB\\LibWeave\\Examples\\Gadgets.pb");
}

}  // namespace
