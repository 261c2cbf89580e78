/*
 * Feeds small inputs to the installer's decision and text functions and compares the answers:
 * which pack paths are accepted, where files belong, how folder, failure and log texts are
 * composed, and how a journal reads back. Functions that fill a Text get one with old content in
 * several tests, to show that it is replaced and not added to. Tables use EXPECT checks, so one
 * wrong row does not hide the next. The tests share no state, but inside some of them order
 * counts: the journal test appends to the text it has already read.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/install/after_install.h"
#include "app/install/installation_run.h"
#include "app/program/run_log.h"
#include "app/purebasic/settings_file.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"

// The rules hold for each part between separators, and both slashes separate. One dot is harmless,
// but a part of two or more dots is refused, even with a blank behind it, while dots within a
// name, as in "a..b", pass. A leading separator, a colon anywhere and the empty path are refused
// too, so "C:evil.exe" fails although no backslash follows its drive.
TEST(InstallationRun, SafePackPaths) {
  struct Case {
    const char* path;
    bool safe;
  };
  // Device names are judged by what stands before the first dot, with closing blanks dropped and
  // case ignored: "Lpt5 .txt" gives "Lpt5" and is refused, "x.NUL" gives "x" and passes. COM and
  // LPT need a single digit other than 0 after them, so COM0, COM10 and plain LPT are ordinary
  // names.
  const Case cases[] = {
      {"LibWeave.exe", true},
      {"Help\\LibWeave English.chm", true},
      {"Helper Libraries\\", true},
      {"a\\.\\b", true},
      {"a..b\\c", true},
      {"..a", true},
      {".hidden", true},
      {"a\\b.\\c", true},
      {"", false},
      {"..", false},
      {"..\\evil.exe", false},
      {"a\\..\\..\\evil.exe", false},
      {"a\\..", false},
      {"a/../b", false},
      {"../b", false},
      {"a\\...\\b", false},
      {"a\\.. \\b", false},
      {"\\Windows\\evil.dll", false},
      {"/etc/evil", false},
      {"\\\\server\\share\\x", false},
      {"C:\\evil.exe", false},
      {"C:evil.exe", false},
      {"file.txt:stream", false},
      {"Z:", false},
      {"NUL", false},
      {"nul.txt", false},
      {"Docs\\Con\\a.txt", false},
      {"COM1", false},
      {"com9.log.bak", false},
      {"LPT1 ", false},
      {"Lpt5 .txt", false},
      {"aux.", false},
      {"a/prn/b", false},
      {"NULL", true},
      {"COM0", true},
      {"COM10", true},
      {"LPT", true},
      {"COM", true},
      {"COMA", true},
      {"AUX1", true},
      {"Con1.txt", true},
      {"lpt9", false},
      {"prn ..txt", false},
      {"CONSOLE.txt", true},
      {"x.NUL", true},
      {"my con.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(InstallationRun::isSafePackPath(c.path), c.safe);
  }
}

// Both functions go by the ending after the last dot and compare it with exact case, so ".CHM" is
// no help file and ".RES" does not go to Residents. A dot in a folder's name does not count.
TEST(InstallationRun, HelpFilesAndHelperTargets) {
  struct Case {
    const char* name;
    bool help;
    const char* target;
  };
  // The two answers are independent: a help file still gets the default target folder, so that
  // folder alone does not tell a caller what kind of file it has.
  const Case cases[] = {
      {"LibWeave English.chm", true, "PureLibraries\\UserLibraries\\"},
      {"Help\\LibWeave Deutsch.chm", true, "PureLibraries\\UserLibraries\\"},
      {"LibWeave.CHM", false, "PureLibraries\\UserLibraries\\"},
      {"x.chm.txt", false, "PureLibraries\\UserLibraries\\"},
      {"folder.chm\\file", false, "PureLibraries\\UserLibraries\\"},
      {"LibWeave.res", false, "Residents\\"},
      {"LibWeave.RES", false, "PureLibraries\\UserLibraries\\"},
      {"res", false, "PureLibraries\\UserLibraries\\"},
      {".res", false, "Residents\\"},
      {"LibWeaveLib", false, "PureLibraries\\UserLibraries\\"},
      {"name.", false, "PureLibraries\\UserLibraries\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InstallationRun::isHelpFile(c.name), c.help);
    EXPECT_EQ(InstallationRun::helperTargetFolder(c.name), c.target);
  }
}

// A drive needs a letter and a colon and gets its backslash if that is missing: "D:" gives "D:\".
// A network path needs both server and share. Whatever has neither form gives an empty text.
TEST(InstallationRun, VolumeRoots) {
  struct Case {
    const char* path;
    const char* root;
  };
  const Case cases[] = {
      {"C:\\PureBasic\\LibWeave\\", "C:\\"},
      {"z:\\", "z:\\"},
      {"D:", "D:\\"},
      {"\\\\server\\share\\PB\\", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      {"\\\\server", ""},
      {"\\\\\\x", ""},
      {"relative\\folder\\", ""},
      {"1:\\x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The old content matters most in the rows without a root, where the function must clear the
    // text and not just return early.
    Text out("stale");
    InstallationRun::volumeRoot(out, c.path);
    EXPECT_EQ(out.view(), c.root) << c.path;
  }
}

// How much of a path lies in a folder the user named, whose links are followed; every folder after
// that is one a run reaches by itself and must not be a link.
TEST(InstallationRun, NamedPartOfAPath) {
  struct Case {
    const char* path;
    const char* pb;
    const char* lw;
    // Counted in characters with the closing backslash: "C:\PB\" is 6 and "C:\PB\Mine\" is 11. 0
    // means that neither folder holds the path.
    std::size_t named;
  };
  const Case cases[] = {
      // The installation folder inside PureBasic's, named: the longer of the two holds its files.
      {"C:\\PB\\Mine\\Examples\\a.pb", "C:\\PB\\", "C:\\PB\\Mine\\", 11},
      {"C:\\PB\\Mine\\", "C:\\PB\\", "C:\\PB\\Mine\\", 11},  // the named folder itself
      {"C:\\PB\\Residents\\x.res", "C:\\PB\\", "C:\\PB\\Mine\\", 6},
      // The default (passed empty): its own folder is below PureBasic's, and looked at.
      {"C:\\PB\\LibWeave\\a.pb", "C:\\PB\\", "", 6},
      // Elsewhere, and letters of either case.
      {"D:\\Add-ons\\LW\\Docs\\x.txt", "C:\\PB\\", "d:\\add-ons\\lw\\", 14},
      {"c:\\pb\\help\\LibWeave.chm", "C:\\PB\\", "D:\\LW\\", 6},
      // Held by neither: the tools file in the user's application data.
      {"C:\\Users\\Ann\\AppData\\Roaming\\PureBasic\\Tools.prefs", "C:\\PB\\", "D:\\LW\\", 0},
      // A folder that only begins like PureBasic's is not inside it.
      {"C:\\PB2\\x", "C:\\PB\\", "", 0},
      {"C:\\PB", "C:\\PB\\", "", 0},
      {"C:\\PB\\x", "", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(namedLength(c.path, c.pb, c.lw), c.named) << c.path;
}

// Only PureBasic's folder followed by exactly "LibWeave\" is the default, in letters of either
// case; a folder below it or a longer name is not. With no PureBasic folder the answer is false,
// although joining the two texts would give a match.
TEST(InstallationRun, TheDefaultInstallationFolder) {
  struct Case {
    const char* lw;
    const char* pb;
    bool isDefault;
  };
  const Case cases[] = {
      {"C:\\PB\\LibWeave\\", "C:\\PB\\", true},
      {"c:\\pb\\LIBWEAVE\\", "C:\\PB\\", true},
      {"C:\\PB\\LibWeave\\Sub\\", "C:\\PB\\", false},
      {"C:\\PB\\LibWeave2\\", "C:\\PB\\", false},
      {"D:\\LibWeave\\", "C:\\PB\\", false},
      {"C:\\PB\\", "C:\\PB\\", false},
      {"LibWeave\\", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstallationRun::isDefaultFolder(c.lw, c.pb), c.isDefault) << c.lw;
}

// An empty text stays empty, because a lone backslash would name the root of the current drive.
TEST(InstallationRun, FolderTextsEndWithABackslash) {
  for (auto [given, wanted] : {std::pair{"C:\\LW", "C:\\LW\\"}, std::pair{"C:\\LW\\", "C:\\LW\\"},
                               std::pair{"", ""}, std::pair{"x", "x\\"}}) {
    Text folder(given);
    endFolderText(folder);
    EXPECT_EQ(folder.view(), wanted) << given;
  }
}

// The system's message goes on a line of its own, without its line end. When it is empty, the line
// break before it is left out as well.
TEST(InstallationRun, FailureTexts) {
  Text out;
  describeFailure(out, "Unable to write file", "C:\\LW\\a.txt",
                  "There is not enough space on the disk.\r\n");
  EXPECT_EQ(out.view(),
            "Unable to write file C:\\LW\\a.txt. Installation failed.\n"
            "There is not enough space on the disk.");
  describeFailure(out, "Path too long:", "C:\\x", "");
  EXPECT_EQ(out.view(), "Path too long: C:\\x. Installation failed.");
}

TEST(InstallationRun, SystemTextsLoseTheirLineEnds) {
  struct Case {
    std::string_view given, wanted;
  };
  // Trimming takes blanks, carriage returns and line feeds from the end until another character
  // stops it. A text made only of these shrinks to nothing.
  const Case cases[] = {
      {"Access is denied.\r\n", "Access is denied."},
      {"Two\r\nlines \r\n\n", "Two\r\nlines"},  // only the end
      {" \r\n", ""},
      {"", ""},
      {"\tkept\t", "\tkept\t"},  // a tab is no line end
  };
  for (const Case& c : cases) EXPECT_EQ(withoutLineEnds(c.given), c.wanted);
}

// An entry stays if its name is among the written ones, in letters of either case. The list keeps
// its own order, spelling and duplicates, so "HELP\DE.CHM" stays beside "Help\De.chm".
TEST(InstallationRun, OnlyWrittenHelpFilesAreKept) {
  TextList languages, written;
  for (const char* s : {"", "..\\Tools.prefs", "Help\\De.chm", "x.chm", "HELP\\DE.CHM", "En.chm"})
    languages.append(s);
  for (const char* s : {"En.chm", "Help\\De.chm"}) written.append(s);
  InstallationRun::keepWrittenHelpFiles(languages, written);
  // An ASSERT, because the lines below index the list and must not run with fewer entries.
  ASSERT_EQ(languages.size(), 3u);
  EXPECT_EQ(languages[0].view(), "Help\\De.chm");
  EXPECT_EQ(languages[1].view(), "HELP\\DE.CHM");
  EXPECT_EQ(languages[2].view(), "En.chm");
  TextList none;
  InstallationRun::keepWrittenHelpFiles(languages, none);
  EXPECT_TRUE(languages.empty());
}

TEST(InstallJournal, ComposedJournalsReadBack) {
  using namespace InstallJournal;
  Text journal;
  startJournal(journal);
  appendStep(journal, folderStep, "C:\\LW\\");
  appendStep(journal, createdStep, "C:\\LW\\a b.txt");
  appendStep(journal, replacedStep, "C:\\PB\\Tools.prefs");
  appendStep(journal, removedStep, "C:\\LW\\LibWeave Manager.exe");
  JournalContent content;
  ASSERT_TRUE(readJournal(journal, content));
  // A journal without its DONE line is still valid; the flag is what tells a finished run from one
  // that stopped midway.
  EXPECT_FALSE(content.done);
  EXPECT_EQ(content.steps, 4u);
  std::string steps;
  std::size_t pos = 0;
  // The position starts at 0, before the heading, yet only steps come out: nextStep passes over
  // the heading itself and moves the position on with each call.
  for (JournalStep step; nextStep(journal, pos, step);)
    steps += std::string(1, step.kind) + "=" + std::string(step.path) + ";";
  EXPECT_EQ(steps,
            "D=C:\\LW\\;N=C:\\LW\\a b.txt;R=C:\\PB\\Tools.prefs;X=C:\\LW\\LibWeave Manager.exe;");
  journal.append("DONE\r\n");
  ASSERT_TRUE(readJournal(journal, content));
  EXPECT_TRUE(content.done);
  // Read into room for the steps counted: the same steps in the same order.
  JournalStep read[5];
  ASSERT_TRUE(readJournal(journal, content, read));
  // Still 4 after several reads into the same content: each read counts afresh, and DONE is not a
  // step.
  EXPECT_EQ(content.steps, 4u);
  steps.clear();
  for (std::size_t i = 0; i < content.steps; ++i)
    steps += std::string(1, read[i].kind) + "=" + std::string(read[i].path) + ";";
  EXPECT_EQ(steps,
            "D=C:\\LW\\;N=C:\\LW\\a b.txt;R=C:\\PB\\Tools.prefs;X=C:\\LW\\LibWeave Manager.exe;");

  const std::string head = "LibWeave installation journal 1\r\n";
  struct Case {
    std::string text;
    bool valid;
  };
  // The heading alone is a valid journal with no steps. Each line must be complete up to its line
  // end, since a path cut short could name another file.
  const Case cases[] = {
      {head, true},
      {head + "N C:\\a\r\n", true},
      {head + "X C:\\LW\\a.txt\r\nR C:\\PB\\Tools.prefs\r\nE C:\\LW\\\r\nDONE\r\n",
       true},  // a removal
      {"", false},
      {"LibWeave installation journal 2\r\n", false},
      {head + "N C:\\a", false},              // cut inside its last line
      {head + "Q C:\\a\r\n", false},          // an unknown step
      {head + "N\r\n", false},                // no path
      {head + "DONE\r\nN C:\\a\r\n", false},  // nothing follows DONE
  };
  for (const Case& c : cases) EXPECT_EQ(readJournal(c.text, content), c.valid) << c.text;
}

// An index outside the list is moved to its nearest end: 1000 gives the last entry and -1 the
// first. Only an empty list gives a null pointer, which callers have to expect.
TEST(AfterInstall, ChosenHelpFileSteps) {
  TextList list;
  EXPECT_EQ(AfterInstall::chosenHelpFile(list, 0), nullptr);
  list.append("LibWeave English.chm");
  list.append("Help\\LibWeave Deutsch.chm");
  list.append("LibWeave English.chm");
  struct Case {
    std::int32_t index;
    std::size_t element;
  };
  // The smallest 32-bit number is written as a subtraction because 2147483648 itself does not fit
  // an int.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {1000, 2}, {-1, 0}, {-2147483647 - 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Addresses are compared, not texts: entries 0 and 2 read the same, and only the address tells
    // them apart.
    EXPECT_EQ(AfterInstall::chosenHelpFile(list, c.index), &list[c.element]);
  }
}

// Without the quotes the blank in "Program Files" would split the path into two arguments. The
// file name is added directly, so the folder must already end with a backslash.
TEST(AfterInstall, ReadmeIsQuoted) {
  Text out("x");
  AfterInstall::readmeArgument(out, "C:\\Program Files\\PureBasic\\LibWeave\\");
  EXPECT_EQ(out.view(), "\"C:\\Program Files\\PureBasic\\LibWeave\\Readme.txt\"");
}

TEST(SettingsFile, DefaultsAndManagerFlag) {
  SettingsFile::CarriedValues v;
  // Values other than the defaults, so that a field setDefaults leaves alone shows up.
  v.lastFile.assign("old");
  v.managerOnTop = 5;
  SettingsFile::setDefaults(v, "C:\\PureBasic\\LibWeave\\");
  EXPECT_EQ(v.libSourceFolder.view(), "C:\\PureBasic\\LibWeave\\Library sources\\");
  EXPECT_EQ(v.lastFile.view(), "");
  EXPECT_EQ(v.managerOnTop, 0);
  struct Case {
    const char* value;
    std::int32_t flag;
  };
  // Blanks are skipped, then a sign and digits are read up to the first other character, so "+4x"
  // gives 4. A tab is not skipped, and a text without leading digits gives 0. The number is kept
  // as it is, not cut down to 0 or 1.
  const Case cases[] = {{"1", 1},   {"yes", 0}, {"007", 7}, {"  -3", -3},
                        {"+4x", 4}, {"", 0},    {"\t1", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SettingsFile::managerFlagOf(c.value), c.flag);
  }
}

// A line break inside the detail becomes " - " and those at its end are dropped, so an entry never
// spreads over two lines. An empty detail leaves no blank behind the label.
TEST(RunLog, OneLinePerEntry) {
  Text out;
  logLineText(out, "failure:", "Unable to write file C:\\a. Installation failed.\nDisk full.\r\n");
  EXPECT_EQ(out.view(),
            "failure: Unable to write file C:\\a. Installation failed. - Disk full.\r\n");
  logLineText(out, "step: done", "");
  EXPECT_EQ(out.view(), "step: done\r\n");
  logLineText(out, "placed:", "C:\\LW\\x.txt");
  EXPECT_EQ(out.view(), "placed: C:\\LW\\x.txt\r\n");
}
