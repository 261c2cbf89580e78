// The folder page of the installer window, driven from outside through the UI driver: controls
// and their places for the measured button width, both Browse flows through the
// folder requester, Install, Cancel and the close box, the page coming back after a failed run,
// and automatic mode with a folder missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/startup.h"
#include "tests/win/page_session.h"

using pages::Expected;
using pages::fixture;
using pages::folderOptions;
using pages::Folders;
using pages::quotedOption;

namespace {
constexpr int W = pages::windowWidth;

std::vector<Expected> folderPage(int b, const std::string& pb, const std::string& lw) {
  return {
      {0, "Static", "PureBasic folder:", 4, 4, W - 8, 24, pages::labelStyle, 0},
      {1, "Edit", pb, 4, 28, W - b - 12, 24, pages::fieldStyle, WS_EX_CLIENTEDGE},
      {2, "Button", "Browse", W - b - 4, 28, b, 24, pages::buttonStyle, 0},
      {3, "Static", "LibWeave installation folder:", 4, 60, W - 8, 24, pages::labelStyle, 0},
      {4, "Edit", lw, 4, 84, W - b - 12, 24, pages::fieldStyle, WS_EX_CLIENTEDGE},
      {5, "Button", "Browse", W - b - 4, 84, b, 24, pages::buttonStyle, 0},
      {6, "Button", "Install", W - 2 * b - 8, 112, b, 32, pages::buttonStyle, 0},
      {7, "Button", "Cancel", W - b - 4, 112, b, 32, pages::buttonStyle, 0},
  };
}

// Finishes a completion page that shows, so the installer ends; the run must have succeeded.
void finish(pages::Running& r) {
  ASSERT_TRUE(pages::waitCompletionPage(r.window));
  pages::click(r.window, 3);
  EXPECT_EQ(wintest::waitExit(r.process), 0u);
}

void cancel(pages::Running& r) {
  pages::click(r.window, 7);
  EXPECT_EQ(wintest::waitExit(r.process), 0u);
}
}  // namespace

TEST(FolderPage, ShowsBothFoldersInItsControls) {
  Folders f = fixture("fp-controls");
  pages::Running r = pages::start(folderOptions(f.pb, f.root + "Elsewhere\\"));
  ASSERT_NE(r.window, nullptr);
  SIZE client = uidriver::clientSize(r.window);
  EXPECT_EQ(client.cx, 396);
  EXPECT_EQ(client.cy, 148);
  DWORD style = static_cast<DWORD>(GetWindowLongA(r.window, GWL_STYLE));
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
            DWORD(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
  EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  int b = pages::expectedButtonWidth();
  SCOPED_TRACE("buttonWidth " + std::to_string(b));
  pages::expectControls(r.window, folderPage(b, f.pb, f.root + "Elsewhere\\"));
  cancel(r);
}

TEST(FolderPage, CancelAndCloseEndTheProgramWithoutInstalling) {
  enum How { cancelButton, closeBox };
  struct Case {
    const char* name;
    How how;
  };
  const Case cases[] = {{"Cancel", cancelButton}, {"close box", closeBox}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f = fixture("fp-end-" + std::to_string(&c - cases));
    pages::Running r = pages::start(folderOptions(f.pb, f.lw));
    ASSERT_NE(r.window, nullptr);
    switch (c.how) {
      case cancelButton: pages::click(r.window, 7); break;
      case closeBox: ASSERT_TRUE(uidriver::closeBoxUntilGone(r.window)); break;
    }
    EXPECT_EQ(wintest::waitExit(r.process), 0u);
    EXPECT_FALSE(pages::exists(f.lw + "LibWeave.exe"));
    EXPECT_FALSE(pages::exists(f.lw));
  }
}

TEST(FolderPage, BrowseForPureBasicSetsBothFolders) {
  Folders f = fixture("fp-browse-pb");
  pages::makePureBasic(f.root + "Other PB\\");
  CreateDirectoryA((f.root + "Chosen").c_str(), nullptr);
  pages::Running r = pages::start(folderOptions(f.root + "Other PB\\", f.root + "Other PB\\LW\\"));
  ASSERT_NE(r.window, nullptr);
  // An installation folder chosen first is replaced by the PureBasic folder's subfolder.
  ASSERT_TRUE(pages::browse(r, 5, f.root + "Chosen"));
  EXPECT_EQ(pages::fieldText(r.window, 4), f.root + "Chosen\\LibWeave\\");
  ASSERT_TRUE(pages::browse(r, 2, f.root + "PureBasic"));
  EXPECT_EQ(pages::fieldText(r.window, 1), f.pb);
  EXPECT_EQ(pages::fieldText(r.window, 4), f.lw);
  // The state holds what the fields show: the add-on goes there.
  pages::click(r.window, 6);
  finish(r);
  EXPECT_TRUE(pages::exists(f.lw + "LibWeave.exe"));
  EXPECT_EQ(wintest::readFile(f.pb + "Help\\LibWeave.chm"), pages::helpContent);
  EXPECT_FALSE(pages::exists(f.root + "Chosen\\LibWeave"));
}

TEST(FolderPage, BrowseForTheInstallationFolderEndsItInLibWeave) {
  Folders f = fixture("fp-browse-lw");
  for (const char* sub : {"Tools", "Tools\\LibWeave", "Lower", "Lower\\libweave", "Plain"})
    CreateDirectoryA((f.root + sub).c_str(), nullptr);
  struct Case {
    std::string chosen;
    std::string field;
  };
  const Case cases[] = {
      {"C:\\", "C:\\LibWeave\\"},
      {f.root + "Tools\\LibWeave", f.root + "Tools\\LibWeave\\"},
      {f.root + "Lower\\libweave", f.root + "Lower\\libweave\\LibWeave\\"},
      {f.root + "Plain", f.root + "Plain\\LibWeave\\"},
      {f.root + "Tools\\LibWeave\\", f.root + "Tools\\LibWeave\\"},
  };
  pages::Running r = pages::start(folderOptions(f.pb, f.lw));
  ASSERT_NE(r.window, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    ASSERT_TRUE(pages::browse(r, 5, c.chosen));
    EXPECT_EQ(pages::fieldText(r.window, 4), c.field);
    EXPECT_EQ(pages::fieldText(r.window, 1), f.pb);  // the PureBasic folder stays
  }
  // A cancelled Browse takes the field as it stands.
  ASSERT_TRUE(pages::browse(r, 5, ""));
  EXPECT_EQ(pages::fieldText(r.window, 4), f.root + "Tools\\LibWeave\\");
  pages::click(r.window, 6);
  finish(r);
  EXPECT_TRUE(pages::exists(f.root + "Tools\\LibWeave\\LibWeave.exe"));
}

TEST(FolderPage, TypedPureBasicFolderIsIgnoredByInstall) {
  Folders f = fixture("fp-typed-install");
  pages::Running r = pages::start(folderOptions(f.pb, f.lw));
  ASSERT_NE(r.window, nullptr);
  ASSERT_TRUE(uidriver::setText(GetDlgItem(r.window, 1), f.root + "Nowhere\\PB"));
  ASSERT_TRUE(uidriver::setText(GetDlgItem(r.window, 4), f.root + "Typed LW\\"));
  // Install starts with the folders as they stood: the run finds PureBasic and installs into lw.
  pages::click(r.window, 6);
  finish(r);
  EXPECT_TRUE(pages::exists(f.lw + "LibWeave.exe"));
  EXPECT_FALSE(pages::exists(f.root + "Typed LW"));
}

TEST(FolderPage, CancelledBrowseTakesTheTypedPureBasicFolder) {
  Folders f = fixture("fp-typed-pb");
  pages::Running r = pages::start(folderOptions(f.pb, f.lw));
  ASSERT_NE(r.window, nullptr);
  const std::string typed = f.root + "Nowhere\\PB";
  ASSERT_TRUE(uidriver::setText(GetDlgItem(r.window, 1), typed));
  ASSERT_TRUE(pages::browse(r, 2, ""));
  EXPECT_EQ(pages::fieldText(r.window, 1), typed);  // no backslash added
  EXPECT_EQ(pages::fieldText(r.window, 4), f.lw);   // the installation folder stays
  // The run now works on the typed folder, which does not exist.
  pages::click(r.window, 6);
  HWND box = uidriver::waitWindow(pages::errorTitle, 30000, r.process.id);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(pages::errorMessage(box), "PureBasic directory does not exist. Installation failed.");
  uidriver::pressOk(box);
  ASSERT_TRUE(pages::waitText(r.window, 7, "Cancel", 10000));
  cancel(r);
}

TEST(FolderPage, CancelledBrowseTakesTheTypedInstallationFolderUnchanged) {
  Folders f = fixture("fp-typed-lw");
  pages::Running r = pages::start(folderOptions(f.pb, f.lw));
  ASSERT_NE(r.window, nullptr);
  // Without a trailing backslash the run gives the folder one: the files go into it.
  const std::string typed = f.root + "typed";
  ASSERT_TRUE(uidriver::setText(GetDlgItem(r.window, 4), typed));
  ASSERT_TRUE(pages::browse(r, 5, ""));
  EXPECT_EQ(pages::fieldText(r.window, 4), typed);
  EXPECT_EQ(pages::fieldText(r.window, 1), f.pb);
  pages::click(r.window, 6);
  finish(r);
  EXPECT_TRUE(pages::exists(f.root + "typed\\LibWeave.exe"));
  EXPECT_FALSE(pages::exists(f.root + "typedLibWeave.exe"));
  EXPECT_FALSE(pages::exists(f.lw));
}

TEST(FolderPage, ComesBackAfterAFailedRunAndInstallsOnTheSecondTry) {
  Folders f = fixture("fp-again");
  const std::string missing = f.root + "No PureBasic\\";
  pages::Running r = pages::start(folderOptions(missing, f.lw));
  ASSERT_NE(r.window, nullptr);
  int b = pages::expectedButtonWidth();
  std::vector<Expected> before = folderPage(b, missing, f.lw);
  pages::expectControls(r.window, before);

  pages::click(r.window, 6);
  HWND box = uidriver::waitWindow(pages::errorTitle, 30000, r.process.id);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(pages::errorMessage(box), "PureBasic directory does not exist. Installation failed.");
  // While the box is up the run has taken its status line away, and the buttons are not back.
  std::vector<uidriver::ControlInfo> during = pages::children(r.window);
  EXPECT_EQ(pages::find(during, 6), nullptr);
  EXPECT_EQ(pages::find(during, 7), nullptr);
  uidriver::pressOk(box);

  // Install and Cancel are back at the same places, last in the keyboard order.
  ASSERT_TRUE(pages::waitText(r.window, 7, "Cancel", 10000));
  pages::expectControls(r.window, before);

  ASSERT_TRUE(pages::browse(r, 2, f.root + "PureBasic"));
  pages::click(r.window, 6);
  ASSERT_TRUE(pages::waitCompletionPage(r.window));
  // The failed run stopped before the pack was walked: the help file is listed once.
  const uidriver::ControlInfo* list = pages::find(pages::children(r.window), 5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(pages::listItems(list->handle), (std::vector<std::string>{"English"}));
  pages::click(r.window, 3);
  EXPECT_EQ(wintest::waitExit(r.process), 0u);
  EXPECT_TRUE(pages::exists(f.lw + "LibWeave.exe"));
}

TEST(FolderPage, RunFailingAfterTheWalkListsEachHelpFileTwiceNextTime) {
  Folders f = fixture("fp-twice");
  // A file stands where the installation folder's parent should be: the run fails after the walk
  // of the pack, when it creates the folders.
  ASSERT_TRUE(wintest::writeFile(f.root + "Blocked", "a file"));
  const std::string unwritable = f.root + "Blocked\\LibWeave\\";
  pages::Running r = pages::start(folderOptions(f.pb, unwritable));
  ASSERT_NE(r.window, nullptr);
  pages::click(r.window, 6);
  HWND box = uidriver::waitWindow(pages::errorTitle, 30000, r.process.id);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(pages::errorMessage(box),
            "Unable to create folder " + f.root + "Blocked\\. Installation failed.");
  uidriver::pressOk(box);
  ASSERT_TRUE(pages::waitText(r.window, 6, "Install", 10000));

  ASSERT_TRUE(pages::browse(r, 5, f.root));
  EXPECT_EQ(pages::fieldText(r.window, 4), f.root + "LibWeave\\");
  pages::click(r.window, 6);
  ASSERT_TRUE(pages::waitCompletionPage(r.window));
  const uidriver::ControlInfo* list = pages::find(pages::children(r.window), 5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(pages::listItems(list->handle), (std::vector<std::string>{"English", "English"}));
  EXPECT_EQ(list->selection, 0);
  pages::click(r.window, 3);
  EXPECT_EQ(wintest::waitExit(r.process), 0u);
  EXPECT_EQ(wintest::readFile(f.pb + "Help\\LibWeave.chm"), pages::helpContent);
}

TEST(FolderPage, AutomaticModeWithoutPureBasicShowsThePageButNoCompletionPage) {
  Folders f = fixture("fp-auto");
  // No PureBasic folder is given or registered: the page opens with field 1 empty.
  pages::Running r = pages::start("/AUTOINSTA " + quotedOption("/LWFOLDER:", f.lw));
  ASSERT_NE(r.window, nullptr);
  EXPECT_EQ(pages::fieldText(r.window, 1), "");
  EXPECT_EQ(pages::fieldText(r.window, 4), f.lw);
  pages::expectControls(r.window, folderPage(pages::expectedButtonWidth(), "", f.lw));
  // Typed, then taken by a cancelled Browse, so the installation folder stays.
  ASSERT_TRUE(uidriver::setText(GetDlgItem(r.window, 1), f.pb));
  ASSERT_TRUE(pages::browse(r, 2, ""));
  pages::click(r.window, 6);
  // The automatic run ends the program itself: nobody presses Finish.
  EXPECT_EQ(wintest::waitExit(r.process, 60000), 0u);
  EXPECT_TRUE(pages::exists(f.lw + "LibWeave.exe"));
  EXPECT_EQ(wintest::readFile(f.pb + "Help\\LibWeave.chm"), pages::helpContent);
  EXPECT_FALSE(pages::exists(f.lw + "LWManager.exe.ran"));
}

TEST(FolderPage, AutomaticModeFailureKeepsTheButtonsAndEndsTheProgram) {
  Folders f = fixture("fp-auto-fail");
  pages::Running r = pages::start("/AUTOINSTA " + quotedOption("/LWFOLDER:", f.lw));
  ASSERT_NE(r.window, nullptr);
  ASSERT_TRUE(uidriver::setText(GetDlgItem(r.window, 1), f.root + "Nowhere\\"));
  ASSERT_TRUE(pages::browse(r, 2, ""));
  pages::click(r.window, 6);
  HWND box = uidriver::waitWindow(pages::errorTitle, 30000, r.process.id);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(pages::errorMessage(box), "PureBasic directory does not exist. Installation failed.");
  // An automatic run leaves the page's controls alone and shows no status line.
  pages::expectControls(r.window,
                        folderPage(pages::expectedButtonWidth(), f.root + "Nowhere\\", f.lw));
  uidriver::pressOk(box);
  EXPECT_EQ(wintest::waitExit(r.process), failedRunExitCode);
}
