// PreferenceFile against real files under Wine: the exact bytes it writes, the reading rules on
// loaded files, its three states, its share modes and its end step.
#include "runtime/preference_file.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/file_channels.h"
#include "runtime/program_folder.h"
#include "runtime/work_area.h"
#include "tests/win/wintest.h"

namespace {

// The preference file and the numbered channels are shared by the whole process, so each test
// starts with a fresh folder of its own name and ends with everything closed.
class PreferenceFiles : public testing::Test {
 protected:
  void SetUp() override {
    startFileService();
    folder = wintest::freshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    setProgramFolder(folder);
  }
  // A failed ASSERT leaves a test in the middle, perhaps with a file or channel still open. The
  // tests use channels 0 and 1; closing the other numbers as well relies on closeChannel accepting
  // one that is not open.
  void TearDown() override {
    PreferenceFile::close();
    for (int n = 0; n < 10; ++n) closeChannel(n);
  }
  std::string at(const std::string& name) const { return folder + name; }
  std::string folder;
};

// Command and MenuItemName stand in both tool groups, but Flags only in the second, so a read that
// strays into another group gives a wrong answer. The two spaces after the quoted path are there
// to be kept by the reader.
const char toolsPrefs[] =
    "; PureBasic IDE ToolsMenu Configuration\r\n"
    ";\r\n"
    "[ToolsInfo]\r\n"
    "ToolCount = 2\r\n"
    ";\r\n"
    "[Tool_1]\r\n"
    "Command = C:\\Other\\Other.exe\r\n"
    "MenuItemName = Other\r\n"
    ";\r\n"
    "[Tool_2]\r\n"
    "Command = \"C:\\PB\\LibWeave\\LibWeave.exe\"  \r\n"
    "MenuItemName = LibWeave\r\n"
    "Flags = 1\r\n";

TEST_F(PreferenceFiles, WritesHeadersAndKeyLinesExactly) {
  // One call to make: with header set, key is the group name given to selectGroup and value is
  // unused.
  struct Write {
    bool header;
    std::string key;
    std::string value;
  };
  struct Case {
    std::vector<Write> calls;
    std::string bytes;
  };
  // While writing, selectGroup adds a header line instead of searching for one. In the fourth case
  // an empty value still gives a line, an empty key gives none, an empty group name gives [], and
  // the spaces around x are kept next to those around the equals sign.
  const Case cases[] = {
      {{{true, "A", ""}, {false, "k", "v"}}, "[A]\r\nk = v\r\n"},
      {{}, ""},
      {{{false, "LibSourceFolder", "C:\\PB\\"}, {false, "ManagerOnTop", "0"}},
       "LibSourceFolder = C:\\PB\\\r\nManagerOnTop = 0\r\n"},
      {{{false, "k", ""}, {false, "", "ignored"}, {true, "", ""}, {false, "a b", " x "}},
       "k = \r\n[]\r\na b =  x \r\n"},
      {{{true, "Tool_1", ""}, {false, "Flags", "0"}, {true, "Tool_2", ""}},
       "[Tool_1]\r\nFlags = 0\r\n[Tool_2]\r\n"},
  };
  for (const Case& c : cases) {
    // The old text has to vanish even in the case without calls, which shows that create itself
    // empties the file.
    ASSERT_TRUE(wintest::writeFile(at("out.prefs"), "old contents that must go"));
    ASSERT_NE(PreferenceFile::create(at("out.prefs")), 0);
    for (const Write& w : c.calls) {
      if (w.header)
        EXPECT_EQ(PreferenceFile::selectGroup(w.key), 1);
      else
        PreferenceFile::write(w.key, w.value);
    }
    // Each line is in the file at once, before the close.
    EXPECT_EQ(wintest::readFile(at("out.prefs")), c.bytes);
    PreferenceFile::close();
    // The close must add nothing to what the writes already put there.
    EXPECT_EQ(wintest::readFile(at("out.prefs")), c.bytes);
  }
}

TEST_F(PreferenceFiles, WhileWritingReadsGiveDefaults) {
  ASSERT_NE(PreferenceFile::create(at("w.prefs")), 0);
  PreferenceFile::write("k", "v");
  // The key has just been written, yet reads do not look into a file that is being written.
  EXPECT_EQ(PreferenceFile::readText("k", "dflt").view(), "dflt");
  EXPECT_EQ(PreferenceFile::readNumber("k", 17), 17);
  PreferenceFile::close();
  // After the close, writes do nothing and selections fail.
  PreferenceFile::write("k", "v2");
  EXPECT_EQ(PreferenceFile::selectGroup("A"), 0);
  EXPECT_EQ(wintest::readFile(at("w.prefs")), "k = v\r\n");
}

TEST_F(PreferenceFiles, ReadsToolsPrefs) {
  ASSERT_TRUE(wintest::writeFile(at("Tools.prefs"), toolsPrefs));
  ASSERT_NE(PreferenceFile::open(at("Tools.prefs")), 0);
  // Group names match whatever their case, and so do keys, as the read of command below shows.
  EXPECT_EQ(PreferenceFile::selectGroup("toolsinfo"), 1);
  EXPECT_EQ(PreferenceFile::readNumber("ToolCount", 0), 2);
  // The name exists in both tool groups, but a search stops at the end of the selected group and
  // gives the default.
  EXPECT_EQ(PreferenceFile::readText("MenuItemName", "none").view(), "none");
  EXPECT_EQ(PreferenceFile::selectGroup("Tool_2"), 1);
  EXPECT_EQ(PreferenceFile::readText("MenuItemName").view(), "LibWeave");
  EXPECT_EQ(PreferenceFile::readText("command").view(), "\"C:\\PB\\LibWeave\\LibWeave.exe\"  ");
  EXPECT_EQ(PreferenceFile::readNumber("Flags", 9), 1);
  EXPECT_EQ(PreferenceFile::readText("MenuItemName").view(), "LibWeave");  // any order, again
  EXPECT_EQ(PreferenceFile::selectGroup("Tool_1"), 1);  // scanning starts at the top again
  EXPECT_EQ(PreferenceFile::readText("Command").view(), "C:\\Other\\Other.exe");
  EXPECT_EQ(PreferenceFile::readNumber("Flags", 9), 9);  // only in a later group
  EXPECT_EQ(PreferenceFile::selectGroup("Tool_3"), 0);
  // A failed selection does not fall back to Tool_1, selected before it, where Command would be
  // found.
  EXPECT_EQ(PreferenceFile::readText("Command", "d").view(), "d");
  EXPECT_EQ(PreferenceFile::readNumber("ToolCount", -1), -1);
  // Writes do nothing while reading.
  PreferenceFile::write("k", "v");
  PreferenceFile::close();
  EXPECT_EQ(wintest::readFile(at("Tools.prefs")), toolsPrefs);
}

TEST_F(PreferenceFiles, TopSectionAndFailedSelection) {
  ASSERT_TRUE(wintest::writeFile(at("LibWeave.prefs"),
                                 "LibSourceFolder = C:\\PB\\\r\nLastFile = \r\nManagerOnTop = 1\r\n"
                                 "[Later]\r\nLastFile = wrong\r\n"));
  ASSERT_NE(PreferenceFile::open(at("LibWeave.prefs")), 0);
  // Without any selection, reads cover the lines above the first header.
  EXPECT_EQ(PreferenceFile::readText("LibSourceFolder", "x").view(), "C:\\PB\\");
  EXPECT_EQ(PreferenceFile::readText("LastFile", "x").view(), "");  // empty, not the default
  // A key that is present with an empty value counts as the number 0; the default 5 is for missing
  // keys.
  EXPECT_EQ(PreferenceFile::readNumber("LastFile", 5), 0);
  EXPECT_EQ(PreferenceFile::readNumber("ManagerOnTop", 0), 1);
  EXPECT_EQ(PreferenceFile::readText("Missing").view(), "");
  EXPECT_EQ(PreferenceFile::readText("", "empty key").view(), "empty key");
  EXPECT_EQ(PreferenceFile::selectGroup("Nowhere"), 0);
  // After the failed selection even the top section, readable a moment ago, is out of reach.
  EXPECT_EQ(PreferenceFile::readText("LibSourceFolder", "gone").view(), "gone");
  PreferenceFile::close();
}

TEST_F(PreferenceFiles, EmptyAndMissingFiles) {
  ASSERT_TRUE(wintest::writeFile(at("empty.prefs"), ""));
  // An empty file still opens, so only the return value of open tells it from a missing one: the
  // reads give defaults in both cases.
  ASSERT_NE(PreferenceFile::open(at("empty.prefs")), 0);
  EXPECT_EQ(PreferenceFile::readText("k", "d").view(), "d");
  EXPECT_EQ(PreferenceFile::readNumber("k", 3), 3);
  EXPECT_EQ(PreferenceFile::selectGroup("A"), 0);
  EXPECT_EQ(PreferenceFile::selectGroup(""), 0);
  PreferenceFile::close();

  EXPECT_EQ(PreferenceFile::open(at("missing.prefs")), 0);
  // The failed open must not have created the file.
  EXPECT_EQ(GetFileAttributesA(at("missing.prefs").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(PreferenceFile::readText("k", "d").view(), "d");
  EXPECT_EQ(PreferenceFile::selectGroup("A"), 0);
  EXPECT_EQ(PreferenceFile::open(""), 0);
  // The folder missing does not exist, and create does not make it.
  EXPECT_EQ(PreferenceFile::create(at("missing\\x.prefs")), 0);
  PreferenceFile::write("k", "v");  // nothing open: nothing happens
  EXPECT_EQ(PreferenceFile::selectGroup("A"), 0);
}

TEST_F(PreferenceFiles, OpeningClosesTheFileBefore) {
  ASSERT_TRUE(wintest::writeFile(at("a.prefs"), "k = a\r\n"));
  ASSERT_TRUE(wintest::writeFile(at("b.prefs"), "k = b\r\n"));
  ASSERT_NE(PreferenceFile::open(at("a.prefs")), 0);
  ASSERT_NE(PreferenceFile::open(at("b.prefs")), 0);
  EXPECT_EQ(PreferenceFile::readText("k").view(), "b");
  // a.prefs was released by the second open.
  ASSERT_NE(openChannel(0, at("a.prefs")), 0u);
  closeChannel(0);
  // A failed open leaves the service closed, not with the previous file.
  EXPECT_EQ(PreferenceFile::open(at("none.prefs")), 0);
  EXPECT_EQ(PreferenceFile::readText("k", "d").view(), "d");
  ASSERT_NE(openChannel(0, at("b.prefs")), 0u);
  closeChannel(0);
  // create on the file just read replaces it.
  ASSERT_NE(PreferenceFile::open(at("b.prefs")), 0);
  // The file is still open for reading here, and that handle keeps writers out, so create has to
  // close it before it can open the file anew.
  ASSERT_NE(PreferenceFile::create(at("b.prefs")), 0);
  PreferenceFile::write("k", "new");
  PreferenceFile::close();
  EXPECT_EQ(wintest::readFile(at("b.prefs")), "k = new\r\n");
}

TEST_F(PreferenceFiles, AnOpenFileCannotBeOpenedForWritingUntilClosed) {
  ASSERT_TRUE(wintest::writeFile(at("Tools.prefs"), toolsPrefs));
  ASSERT_NE(PreferenceFile::open(at("Tools.prefs")), 0);
  EXPECT_EQ(openChannel(0, at("Tools.prefs")), 0u);
  EXPECT_EQ(createChannel(0, at("Tools.prefs")), 0u);
  // Also shows that the refused createChannel did not empty the file.
  EXPECT_EQ(wintest::readFile(at("Tools.prefs")), toolsPrefs);  // readers are let in
  PreferenceFile::close();
  ASSERT_NE(openChannel(0, at("Tools.prefs")), 0u);
  // The size without the array's terminating null, which is not part of the file.
  EXPECT_EQ(channelLength(), sizeof toolsPrefs - 1);
  closeChannel(0);

  // A file being written may be read by others, but not written.
  ASSERT_NE(PreferenceFile::create(at("LibWeave.prefs")), 0);
  PreferenceFile::write("k", "v");
  EXPECT_EQ(openChannel(1, at("LibWeave.prefs")), 0u);
  EXPECT_EQ(wintest::readFile(at("LibWeave.prefs")), "k = v\r\n");
  PreferenceFile::close();
  ASSERT_NE(openChannel(1, at("LibWeave.prefs")), 0u);
  closeChannel(1);
}

TEST_F(PreferenceFiles, ReadOnlyFilesAreReadButNotRewritten) {
  ASSERT_TRUE(wintest::writeFile(at("ro.prefs"), "k = 1\r\n"));
  ASSERT_TRUE(SetFileAttributesA(at("ro.prefs").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_NE(PreferenceFile::open(at("ro.prefs")), 0);
  EXPECT_EQ(PreferenceFile::readNumber("k", 0), 1);
  EXPECT_EQ(PreferenceFile::create(at("ro.prefs")), 0);
  PreferenceFile::write("k", "2");
  EXPECT_EQ(PreferenceFile::readNumber("k", 0), 0);  // create closed the file it had open
  // Windows does not delete read-only files, so the attribute is taken off again to let the test
  // folder be cleared.
  SetFileAttributesA(at("ro.prefs").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(wintest::readFile(at("ro.prefs")), "k = 1\r\n");
}

TEST_F(PreferenceFiles, RelativePathsResolveAgainstTheProgramFolder) {
  std::string elsewhere = wintest::freshFolder("prefs-elsewhere");
  ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.c_str()));
  ASSERT_NE(PreferenceFile::create("rel.prefs"), 0);
  PreferenceFile::write("k", "v");
  PreferenceFile::close();
  EXPECT_EQ(wintest::readFile(at("rel.prefs")), "k = v\r\n");
  // Set once more, so that the open is tried from elsewhere whatever the calls before did to the
  // working directory.
  SetCurrentDirectoryA(elsewhere.c_str());
  ASSERT_NE(PreferenceFile::open("rel.prefs"), 0);
  EXPECT_EQ(PreferenceFile::readText("k").view(), "v");
  PreferenceFile::close();
}

TEST_F(PreferenceFiles, LongValuesAndDefaultsAreCut) {
  std::string value(70000, 'v');
  // Every thousandth letter differs from the rest, so a text taken from the wrong place shows:
  // position 0 holds a, and position 1000 holds m, as 1000 % 26 is 12.
  for (std::size_t i = 0; i < value.size(); i += 1000) value[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(wintest::writeFile(at("long.prefs"), "k = " + value + "\r\nn = 5\r\n"));
  ASSERT_NE(PreferenceFile::open(at("long.prefs")), 0);
  Text got = PreferenceFile::readText("k");
  ASSERT_EQ(got.size(), workAreaTextLimit);
  EXPECT_EQ(got.view(), std::string_view(value).substr(0, workAreaTextLimit));
  // The rest of the overlong line has to be skipped for the key after it to be found.
  EXPECT_EQ(PreferenceFile::readNumber("n", 0), 5);
  Text fallback = PreferenceFile::readText("missing", value);
  EXPECT_EQ(fallback.size(), workAreaTextLimit);
  PreferenceFile::close();
}

TEST_F(PreferenceFiles, TheEndStepClosesTheOpenFile) {
  ASSERT_TRUE(wintest::writeFile(at("Tools.prefs"), toolsPrefs));
  // The fixture does not call start, so this test does it before the end steps run.
  PreferenceFile::start();
  ASSERT_NE(PreferenceFile::open(at("Tools.prefs")), 0);
  // The refusal proves that the file is held now, so the same call succeeding below is the work of
  // the end steps.
  EXPECT_EQ(openChannel(0, at("Tools.prefs")), 0u);
  runEndSteps();
  EXPECT_EQ(PreferenceFile::readText("ToolCount", "closed").view(), "closed");
  ASSERT_NE(openChannel(0, at("Tools.prefs")), 0u);
  closeChannel(0);
}

}  // namespace
