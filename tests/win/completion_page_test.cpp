// The completion page of the installer window, reached by installing by hand through the folder
// page: its controls and places, the check boxes preset by "/VIEWREADM" and "/LAUNCHLWM" and read
// back after Finish or the close box, the help-language list with "/LANGUAGE:", and the
// after-install actions that the choices lead to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/page_session.h"

using pages::Expected;
using pages::fixture;
using pages::Folders;
using pages::installByHand;

namespace {
constexpr int W = pages::windowWidth;

struct Outcome {
  std::vector<std::string> boxes;  // messages of the error boxes shown, each closed with OK
  DWORD exitCode = STILL_ACTIVE;
};

// Ends the page with Finish or the close box and follows the after-install actions to the end.
Outcome endPage(pages::Running& r, bool closeBox) {
  if (closeBox)
    uidriver::closeBox(r.window);
  else
    uidriver::click(GetDlgItem(r.window, 3));
  Outcome o;
  DWORD begin = GetTickCount();
  while (GetTickCount() - begin < 60000) {
    if (WaitForSingleObject(r.process.handle, 50) == WAIT_OBJECT_0) break;
    if (HWND box = uidriver::waitWindow(pages::errorTitle, 0, r.process.id)) {
      o.boxes.push_back(pages::errorMessage(box));
      uidriver::pressOk(box);
      while (IsWindow(box) && GetTickCount() - begin < 60000) Sleep(50);
    }
  }
  o.exitCode = wintest::waitExit(r.process, 1000);
  return o;
}

// The page's controls as every successful run shows them: b the button width, l the width of
// "Language:", n the number of help languages.
std::vector<Expected> pageControls(int b, int l, int n) {
  return {
      {0, "Static", pages::doneText, 4, 28, W - 8, 24, pages::labelStyle, 0},
      {1, "Button", "View the README file.", 4, 56, W - b - 8, 24, pages::checkBoxStyle, 0},
      {2, "Button", "Launch LibWeave Manager.", 4, 84, W - b - 8, 24, pages::checkBoxStyle, 0},
      {3, "Button", "Finish", W - b - 4, 112, b, 32, pages::buttonStyle, 0},
      {4, "Static", "Language:", 4, 112, l, 24, pages::labelStyle, 0},
      {5, "ComboBox", "", l + 8, 112, (W - b - 12) / 2, (n + 1) * 24, pages::dropDownStyle,
       WS_EX_CLIENTEDGE},
  };
}

// The manager stand-in writes "LWManager.exe.ran" beside itself as soon as it starts.
bool managerStarted(const Folders& f, DWORD ms) {
  DWORD begin = GetTickCount();
  do {
    if (pages::exists(f.lw + "LWManager.exe.ran")) return true;
    Sleep(50);
  } while (GetTickCount() - begin < ms);
  return false;
}

}  // namespace

TEST(CompletionPage, ShowsItsControlsAfterASuccessfulRun) {
  Folders f = fixture("cp-controls");
  pages::Running r = installByHand(f, "");
  ASSERT_NE(r.window, nullptr);
  int b = pages::expectedButtonWidth();
  int l = pages::measuredWidth("Language:");
  SCOPED_TRACE("buttonWidth " + std::to_string(b) + " L " + std::to_string(l));
  const int n = 1;
  pages::expectControls(r.window, pageControls(b, l, n));
  std::vector<uidriver::ControlInfo> got = pages::children(r.window);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[1].check, 0);
  EXPECT_EQ(got[2].check, 0);
  EXPECT_EQ(pages::listItems(got[5].handle), (std::vector<std::string>{"English"}));
  EXPECT_EQ(got[5].selection, 0);
  // The creation height covers the opened list.
  EXPECT_EQ(pages::droppedHeight(got[5].handle), (n + 1) * 24);

  Outcome o = endPage(r, false);
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_TRUE(o.boxes.empty());
  // The one help file became PureBasic's and left the installation folder.
  EXPECT_EQ(wintest::readFile(f.pb + "Help\\LibWeave.chm"), pages::helpContent);
  EXPECT_FALSE(pages::exists(f.lw + "LibWeave English.chm"));
  EXPECT_FALSE(managerStarted(f, 1500));
}

// While PureBasic's editor runs, the page says that it must be restarted to show LibWeave; the
// rest of the page is as it always is.
TEST(CompletionPage, SaysThatARunningPureBasicMustBeRestarted) {
  HANDLE editor = CreateMutexA(nullptr, FALSE, "PureBasic_Running");
  ASSERT_NE(editor, nullptr);
  Folders f = fixture("cp-editor");
  pages::Running r = installByHand(f, "");
  ASSERT_NE(r.window, nullptr);
  int b = pages::expectedButtonWidth();
  int l = pages::measuredWidth("Language:");
  const int n = 1;
  std::vector<Expected> controls = pageControls(b, l, n);
  controls.push_back({6, "Static", "Restart PureBasic to see LibWeave in its Tools menu.", 4, 4,
                      W - 8, 24, pages::labelStyle, 0});
  pages::expectControls(r.window, controls);
  // The whole text shows within the label in the controls' font (the layer's stock font), wrapped
  // at its width.
  HWND label = GetDlgItem(r.window, 6);
  ASSERT_NE(label, nullptr);
  RECT box = {};
  GetClientRect(label, &box);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT need = {0, 0, box.right, 0};
  const std::string text = wintest::textOf(label);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &need, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  EXPECT_LE(need.bottom, box.bottom) << "needs " << need.right << "x" << need.bottom;
  CloseHandle(editor);
  Outcome o = endPage(r, false);
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_TRUE(o.boxes.empty());
}

TEST(CompletionPage, CheckBoxesStartFromTheOptionsAndDecideTheActions) {
  struct Case {
    const char* name;
    const char* options = "";
    int readmeChecked = 0, managerChecked = 0;  // as the page opens
    std::vector<int> clicks = {};               // check boxes the user toggles
    bool readmeGone = false;                    // Readme.txt deleted before the page ends
    bool closeBox = false;                      // the page ends by the close box instead of Finish
    bool readmeBox = false, managerRuns = false;  // what the actions then do
  };
  const Case cases[] = {
      {.name = "both preset, README missing",
       .options = "/VIEWREADM /LAUNCHLWM",
       .readmeChecked = 1,
       .managerChecked = 1,
       .readmeGone = true,
       .readmeBox = true,
       .managerRuns = true},
      {.name = "both preset, both unchecked",
       .options = "/VIEWREADM /LAUNCHLWM",
       .readmeChecked = 1,
       .managerChecked = 1,
       .clicks = {1, 2},
       .readmeGone = true},
      {.name = "manager preset, unchecked",
       .options = "/LAUNCHLWM",
       .managerChecked = 1,
       .clicks = {2}},
      {.name = "README preset, unchecked",
       .options = "/VIEWREADM",
       .readmeChecked = 1,
       .clicks = {1},
       .readmeGone = true},
      {.name = "manager checked on the page", .clicks = {2}, .managerRuns = true},
      {.name = "close box with the manager checked",
       .clicks = {2},
       .closeBox = true,
       .managerRuns = true},
      {.name = "close box with README checked",
       .clicks = {1},
       .readmeGone = true,
       .closeBox = true,
       .readmeBox = true},
      {.name = "close box after unchecking the manager",
       .options = "/LAUNCHLWM",
       .managerChecked = 1,
       .clicks = {2},
       .closeBox = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f = fixture("cp-boxes-" + std::to_string(&c - cases));
    pages::Running r = installByHand(f, c.options);
    ASSERT_NE(r.window, nullptr);
    std::vector<uidriver::ControlInfo> got = pages::children(r.window);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[1].check, c.readmeChecked);
    EXPECT_EQ(got[2].check, c.managerChecked);
    for (int id : c.clicks) pages::click(r.window, id);
    if (c.readmeGone) DeleteFileA((f.lw + "Readme.txt").c_str());
    Outcome o = endPage(r, c.closeBox);
    EXPECT_EQ(o.exitCode, 0u);
    if (c.readmeBox) {
      EXPECT_EQ(o.boxes, (std::vector<std::string>{"Can't open the README file."}));
    } else {
      EXPECT_TRUE(o.boxes.empty());
    }
    EXPECT_EQ(managerStarted(f, c.managerRuns ? 10000 : 1500), c.managerRuns);
    pages::stopManagers(f.root);
  }
}

TEST(CompletionPage, HelpLanguageListAndTheChosenFile) {
  struct Case {
    const char* name;
    std::string options;
    std::vector<std::string> items;
    int choose;        // the item chosen before Finish
    bool installed;    // PureBasic's help file is then the pack's English one
    bool englishLeft;  // "LibWeave English.chm" still in the installation folder
  };
  const Case cases[] = {
      {"the pack's file only", "", {"English"}, 0, true, false},
      {"the option names the pack's file: listed twice",
       "\"/LANGUAGE:LibWeave English.chm\"",
       {"English", "English"},
       1,
       true,
       false},
      {"the option's file first, selected",
       "\"/LANGUAGE:LibWeave English.chm\"",
       {"English", "English"},
       0,
       true,
       false},
      // A value that names no help file of the run is not offered, so it can never be moved.
      {"a file the run did not write",
       "\"/LANGUAGE:Help\\LibWeave Deutsch.chm\"",
       {"English"},
       0,
       true,
       false},
      {"an empty value and one that leaves the folder",
       "/LANGUAGE: \"/LANGUAGE:..\\Tools.prefs\"",
       {"English"},
       0,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f = fixture("cp-language-" + std::to_string(&c - cases));
    ASSERT_TRUE(wintest::writeFile(f.pb + "Help\\LibWeave.chm", "old help"));
    pages::Running r = installByHand(f, c.options);
    ASSERT_NE(r.window, nullptr);
    const uidriver::ControlInfo* list = pages::find(pages::children(r.window), 5);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(pages::listItems(list->handle), c.items);
    EXPECT_EQ(pages::droppedHeight(list->handle), static_cast<int>(c.items.size() + 1) * 24);
    EXPECT_EQ(list->selection, 0);
    if (c.choose != 0) {
      ASSERT_TRUE(uidriver::selectItem(list->handle, c.choose));
    }
    Outcome o = endPage(r, false);
    EXPECT_EQ(o.exitCode, 0u);
    EXPECT_TRUE(o.boxes.empty());
    if (c.installed) {
      EXPECT_EQ(wintest::readFile(f.pb + "Help\\LibWeave.chm"), pages::helpContent);
    } else {
      EXPECT_FALSE(pages::exists(f.pb + "Help\\LibWeave.chm"));
    }
    EXPECT_EQ(pages::exists(f.lw + "LibWeave English.chm"), c.englishLeft);
  }
}
