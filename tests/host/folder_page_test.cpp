#include "app/pages/folder_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {
struct Rect {
  int number;
  ControlRect expected;
};

// Compares field by field instead of whole rectangles, so that a failure names the coordinate that
// is off, and the trace names the control.
void expectLayout(std::int32_t w, std::int32_t b, std::initializer_list<Rect> rects) {
  for (const Rect& r : rects) {
    SCOPED_TRACE("control " + std::to_string(r.number));
    ControlRect got = FolderPage::controlRect(r.number, w, b);
    EXPECT_EQ(got.x, r.expected.x);
    EXPECT_EQ(got.y, r.expected.y);
    EXPECT_EQ(got.width, r.expected.width);
    EXPECT_EQ(got.height, r.expected.height);
  }
}
}  // namespace

// Positions are counted from the right edge. At width 396 and button width 48 a button starts at
// 396 - 4 - 48 = 344, its field is 344 - 4 - 4 = 336 wide, and the left button of the bottom row
// starts at 344 - 4 - 48 = 292. The labels span 396 - 8 = 388 whatever the button width.
TEST(FolderPageLayout, ControlsOfTheInstallerWindow) {
  // The installer's window, 396 wide, with two button widths that fonts give.
  expectLayout(396, 48,
               {{0, {4, 4, 388, 24}},
                {1, {4, 28, 336, 24}},
                {2, {344, 28, 48, 24}},
                {3, {4, 60, 388, 24}},
                {4, {4, 84, 336, 24}},
                {5, {344, 84, 48, 24}},
                {6, {292, 112, 48, 32}},
                {7, {344, 112, 48, 32}}});
  expectLayout(396, 41,
               {{0, {4, 4, 388, 24}},
                {1, {4, 28, 343, 24}},
                {2, {351, 28, 41, 24}},
                {3, {4, 60, 388, 24}},
                {4, {4, 84, 343, 24}},
                {5, {351, 84, 41, 24}},
                {6, {306, 112, 41, 32}},
                {7, {351, 112, 41, 32}}});
  // Another window width moves only what hangs on the right edge.
  expectLayout(500, 60, {{0, {4, 4, 492, 24}}, {1, {4, 28, 428, 24}}, {6, {372, 112, 60, 32}}});
}

// Valid numbers run from 0 to 7, so -1 and 8 test both borders.
TEST(FolderPageLayout, NumbersOutsideThePageHaveNoRectangle) {
  for (int number : {-1, 8, 9, 1000}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(FolderPage::controlRect(number, 396, 48), ControlRect{});
  }
}

// The seed differs on each run and is put in the trace, so a failing round can be repeated by
// setting that seed.
TEST(FolderPageLayout, RowsAndGapsHoldForAnyButtonWidth) {
  std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 500; ++round) {
    std::int32_t w = std::uniform_int_distribution<std::int32_t>(200, 2000)(random);
    std::int32_t b = std::uniform_int_distribution<std::int32_t>(1, 90)(random);
    SCOPED_TRACE("w " + std::to_string(w) + " b " + std::to_string(b));
    auto r = [&](int n) { return FolderPage::controlRect(n, w, b); };
    // The numbering goes label, field, button: field 1 has label 0 and button 2, field 4 has label
    // 3 and button 5. Renumbering the controls breaks the field - 1 and field + 1 used here.
    for (int field : {1, 4}) {
      ControlRect f = r(field), button = r(field + 1);
      EXPECT_EQ(f.x + f.width + 4, button.x);     // field and button 4 apart
      EXPECT_EQ(button.x + button.width, w - 4);  // right edge 4 from the window's
      EXPECT_EQ(f.y, button.y);
      EXPECT_EQ(r(field - 1).y + 24, f.y);  // each label sits right above its row
    }
    // The bottom row holds only buttons, 32 high, so its top is 148 - 4 - 32 = 112 for every width
    // tried.
    EXPECT_EQ(r(6).x + r(6).width + 4, r(7).x);
    EXPECT_EQ(r(7).x + r(7).width, w - 4);
    EXPECT_EQ(r(6).y + r(6).height, 148 - 4);  // bottom row ends 4 above the client's bottom
    EXPECT_EQ(r(3).y, r(1).y + 32);
    EXPECT_EQ(r(6).y, r(4).y + 28);
  }
}

// The maximum must start from one of the three widths, not from zero: -5, -7 and -9 give -5 + 4 =
// -1, where a start at zero would give 4.
TEST(FolderPageLayout, ButtonWidthIsTheWidestTextPlusFour) {
  struct Case {
    std::int32_t install, cancel, browse, expected;
  };
  const Case cases[] = {
      {38, 40, 41, 45}, {44, 40, 41, 48}, {38, 46, 41, 50},
      {40, 40, 40, 44}, {0, 0, 0, 4},     {-5, -7, -9, -1},  // signed comparison
      {-5, 3, -9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.install) + " " + std::to_string(c.cancel) + " " +
                 std::to_string(c.browse));
    EXPECT_EQ(FolderPage::buttonWidthFor(c.install, c.cancel, c.browse), c.expected);
  }
}

// The PureBasic folder gets a closing backslash only if it lacks one, and the installation folder
// is then built from that finished text, whatever it held before.
TEST(FolderPageBrowse, ChosenPureBasicFolderBringsItsInstallationFolder) {
  struct Case {
    const char* chosen;
    const char* previousLw;
    const char* pb;
    const char* lw;
  };
  const Case cases[] = {
      {"D:\\PureBasic", "", "D:\\PureBasic\\", "D:\\PureBasic\\LibWeave\\"},
      // An installation folder chosen before is replaced.
      {"D:\\PureBasic", "E:\\Elsewhere\\LibWeave\\", "D:\\PureBasic\\",
       "D:\\PureBasic\\LibWeave\\"},
      {"D:\\PureBasic\\", "x", "D:\\PureBasic\\", "D:\\PureBasic\\LibWeave\\"},
      {"C:\\", "", "C:\\", "C:\\LibWeave\\"},
      // The PureBasic folder itself called LibWeave still gets the subfolder.
      {"C:\\LibWeave\\", "", "C:\\LibWeave\\", "C:\\LibWeave\\LibWeave\\"},
      {"C:\\Program Files\\PureBasic 4.00", "", "C:\\Program Files\\PureBasic 4.00\\",
       "C:\\Program Files\\PureBasic 4.00\\LibWeave\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Text pb("old pb");
    Text lw(c.previousLw);
    FolderPage::takeChosenPbFolder(pb, lw, c.chosen);
    EXPECT_EQ(pb.view(), c.pb);
    EXPECT_EQ(lw.view(), c.lw);
  }
}

// The closing backslash comes first and the ending is compared after it, which is why a choice
// without one, such as E:\Tools\LibWeave, is still recognised and not extended twice.
TEST(FolderPageBrowse, ChosenInstallationFolderEndsInLibWeave) {
  struct Case {
    const char* chosen;
    const char* lw;
  };
  const Case cases[] = {
      {"C:\\", "C:\\LibWeave\\"},
      {"E:\\Tools\\LibWeave", "E:\\Tools\\LibWeave\\"},
      {"E:\\Tools\\LibWeave\\", "E:\\Tools\\LibWeave\\"},
      {"E:\\Tools\\libweave", "E:\\Tools\\libweave\\LibWeave\\"},  // with case
      {"E:\\Tools\\LIBWEAVE\\", "E:\\Tools\\LIBWEAVE\\LibWeave\\"},
      {"E:\\Tools\\MyLibWeave", "E:\\Tools\\MyLibWeave\\LibWeave\\"},  // needs the backslash before
      {"E:\\LibWeave\\Tools", "E:\\LibWeave\\Tools\\LibWeave\\"},
      {"\\LibWeave\\", "\\LibWeave\\"},        // exactly ten bytes match
      {"LibWeave\\", "LibWeave\\LibWeave\\"},  // nine bytes cannot match
      {"LibWeave", "LibWeave\\LibWeave\\"},
      {"D:\\PureBasic\\LibWeave\\", "D:\\PureBasic\\LibWeave\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Text lw("old lw\\");
    FolderPage::takeChosenLwFolder(lw, c.chosen);
    EXPECT_EQ(lw.view(), c.lw);
  }
}

TEST(FolderPageBrowse, ChosenTextMayBeTheFolderItself) {
  // The requester's result can be handed over straight from the state it replaces.
  Text pb("D:\\PB");
  Text lw("E:\\LW\\");
  // The view points into pb, which this call rewrites, so the chosen text has to survive the
  // change. The second call passes a view of lw, the other text being replaced.
  FolderPage::takeChosenPbFolder(pb, lw, pb.view());
  EXPECT_EQ(pb.view(), "D:\\PB\\");
  EXPECT_EQ(lw.view(), "D:\\PB\\LibWeave\\");
  FolderPage::takeChosenPbFolder(pb, lw, lw.view());
  EXPECT_EQ(pb.view(), "D:\\PB\\LibWeave\\");
  EXPECT_EQ(lw.view(), "D:\\PB\\LibWeave\\LibWeave\\");

  Text only("E:\\Tools");
  FolderPage::takeChosenLwFolder(only, only.view());
  EXPECT_EQ(only.view(), "E:\\Tools\\LibWeave\\");
}
