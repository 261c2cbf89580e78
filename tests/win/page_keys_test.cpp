// The installer window's pages worked from the keyboard: Tab and Shift+Tab through the controls
// in number order (labels take no focus), also after a failed run has brought Install and Cancel
// back, and Alt+F4 on the folder page. Keys go to the window in front, so this test runs alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/page_session.h"

TEST(PageKeys, FolderPageTabOrder) {
  pages::Folders f = pages::fixture("keys-folder");
  pages::Running r = pages::start(pages::folderOptions(f.pb, f.lw));
  ASSERT_NE(r.window, nullptr);
  // The focus starts on the window itself, so the first Tab lands on the first field.
  EXPECT_EQ(pages::tabOrder(r.window, 7, false), (std::vector<int>{1, 2, 4, 5, 6, 7, 1}));
  EXPECT_EQ(pages::tabOrder(r.window, 7, true), (std::vector<int>{7, 6, 5, 4, 2, 1, 7}));
  pages::click(r.window, 7);
  EXPECT_EQ(wintest::waitExit(r.process), 0u);
}

TEST(PageKeys, ButtonsBackAfterAFailedRunStayLastInTheTabOrder) {
  pages::Folders f = pages::fixture("keys-again");
  pages::Running r = pages::start(pages::folderOptions(f.root + "No PureBasic\\", f.lw));
  ASSERT_NE(r.window, nullptr);
  pages::click(r.window, 6);
  HWND box = uidriver::waitWindow(pages::errorTitle, 30000, r.process.id);
  ASSERT_NE(box, nullptr);
  uidriver::pressOk(box);
  ASSERT_TRUE(pages::waitText(r.window, 7, "Cancel", 10000));
  // The box gave the activation back to the window itself, so Tab starts again at field 1.
  EXPECT_EQ(pages::tabOrder(r.window, 7, false), (std::vector<int>{1, 2, 4, 5, 6, 7, 1}));
  EXPECT_EQ(pages::tabOrder(r.window, 2, true), (std::vector<int>{7, 6}));
  pages::click(r.window, 7);
  EXPECT_EQ(wintest::waitExit(r.process), 0u);
}

TEST(PageKeys, AltF4OnTheFolderPageIsCancel) {
  pages::Folders f = pages::fixture("keys-altf4");
  pages::Running r = pages::start(pages::folderOptions(f.pb, f.lw));
  ASSERT_NE(r.window, nullptr);
  ASSERT_TRUE(uidriver::key(r.window, "alt-f4"));
  EXPECT_EQ(wintest::waitExit(r.process), 0u);
  EXPECT_FALSE(pages::exists(f.lw));
}

TEST(PageKeys, CompletionPageTabOrder) {
  pages::Folders f = pages::fixture("keys-completion");
  pages::Running r = pages::installByHand(f, "");
  ASSERT_NE(r.window, nullptr);
  EXPECT_EQ(pages::tabOrder(r.window, 5, false), (std::vector<int>{1, 2, 3, 5, 1}));
  EXPECT_EQ(pages::tabOrder(r.window, 5, true), (std::vector<int>{5, 3, 2, 1, 5}));
  pages::click(r.window, 3);
  EXPECT_EQ(wintest::waitExit(r.process), 0u);
}
