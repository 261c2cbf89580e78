#include <gtest/gtest.h>

#include <string>

#include "app/after_install.h"
#include "app/installation_run.h"
#include "app/settings_file.h"

TEST(InstallationRun, SafePackPaths) {
  struct Case {
    const char* path;
    bool safe;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(InstallationRun::isSafePackPath(c.path), c.safe);
  }
}

TEST(InstallationRun, HelpFilesAndHelperTargets) {
  struct Case {
    const char* name;
    bool help;
    const char* target;
  };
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

TEST(InstallationRun, TempFolder) {
  struct Case {
    const char* system;
    const char* own;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\TEMP\\", "C:\\Setup\\LibWeaveSetup.exe", "C:\\TEMP\\"},
      {"C:\\TEMP", "C:\\Setup\\LibWeaveSetup.exe", "C:\\TEMP\\"},
      {"", "C:\\Setup\\LibWeaveSetup.exe", "C:\\Setup\\"},
      {"", "D:\\a b\\c\\x.exe", "D:\\a b\\c\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Text out("old");
    InstallationRun::tempFolderFrom(out, c.system, c.own);
    EXPECT_EQ(out.view(), c.expected);
  }
}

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
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {1000, 2}, {-1, 0}, {-2147483647 - 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(AfterInstall::chosenHelpFile(list, c.index), &list[c.element]);
  }
}

TEST(AfterInstall, ReadmeIsQuoted) {
  Text out("x");
  AfterInstall::readmeArgument(out, "C:\\Program Files\\PureBasic\\LibWeave\\");
  EXPECT_EQ(out.view(), "\"C:\\Program Files\\PureBasic\\LibWeave\\Readme.txt\"");
}

TEST(SettingsFile, DefaultsAndManagerFlag) {
  SettingsFile::CarriedValues v;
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
  const Case cases[] = {{"1", 1},   {"yes", 0}, {"007", 7}, {"  -3", -3},
                        {"+4x", 4}, {"", 0},    {"\t1", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SettingsFile::managerFlagOf(c.value), c.flag);
  }
}
