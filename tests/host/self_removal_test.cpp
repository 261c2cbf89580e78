/*
 * Checks the parts of self-removal that only compute texts and values, where an uninstaller goes
 * on from a copy of itself in a temporary folder. The original's arguments are cut from its
 * command line, put behind the copy's path together with the installation folder, and read back by
 * the program's own option reader. Other tests cover the name and the access rules of the copy's
 * folder, the lines that let Windows delete files at its next start, and the choice of surrounding
 * folders from the record.
 */
#include "app/removal/self_removal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/install/install_record.h"
#include "app/program/installer_state.h"
#include "app/program/options.h"

namespace {

TEST(SelfRemoval, ArgumentsAfterTheProgramsOwnToken) {
  struct Case {
    std::string line, rest;
  };
  // A quoted program name ends at its closing quote, even with no blank after it; an unquoted one
  // ends at the first blank. Blanks before the name are skipped, but those after it stay in the
  // rest, which is handed on unchanged.
  const Case cases[] = {
      {"\"C:\\PB\\Lib Weave\\Uninstall.exe\" /AUTOINSTA", " /AUTOINSTA"},
      {"C:\\PB\\LibWeave\\Uninstall.exe /AUTOINSTA \"/WRITELOG:C:\\a b.log\"",
       " /AUTOINSTA \"/WRITELOG:C:\\a b.log\""},
      {"\"Uninstall.exe\"/AUTOINSTA", "/AUTOINSTA"},
      {"  Uninstall.exe  /X", "  /X"},
      {"Uninstall.exe", ""},
      {"\"Uninstall.exe\"", ""},
      {"\"Uninstall.exe /AUTOINSTA", ""},  // the program's quote never closes
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SelfRemoval::argumentsAfterProgram(c.line), c.rest);
  }
}

// Collects what the reader yields until an empty token marks the end. The program's own token is
// not among them, so the expected lists start with the first option.
std::vector<std::string> tokens(std::string_view line) {
  ParameterReader reader(line);
  std::vector<std::string> out;
  for (std::string_view t = reader.next(); !t.empty(); t = reader.next()) out.emplace_back(t);
  return out;
}

// The copy reads its command line as every start of the program does: the original's options
// as they were, the installation folder last, whatever blanks and backslashes they hold.
TEST(SelfRemoval, TheCopyGetsTheOptionsAndTheFolder) {
  struct Case {
    std::string original, lwFolder;
    std::vector<std::string> expected;
  };
  // The folder ends in a backslash and stands last, so that backslash must come back intact and
  // not swallow a closing quote. In the third row no blank separates program and option, and the
  // option must still arrive as its own token.
  const Case cases[] = {
      {"\"C:\\PB\\LibWeave\\Uninstall.exe\" /AUTOINSTA \"/WRITELOG:C:\\my logs\\u.log\"",
       "C:\\PB\\LibWeave\\",
       {"/AUTOINSTA", "/WRITELOG:C:\\my logs\\u.log", "/LWFOLDER:C:\\PB\\LibWeave\\"}},
      {"C:\\LW\\Uninstall.exe", "C:\\LW\\", {"/LWFOLDER:C:\\LW\\"}},
      {"\"C:\\Program Files\\PB\\LW\\Remove LibWeave.exe\"/AUTOINSTA",
       "C:\\Program Files\\PB\\LW\\",
       {"/AUTOINSTA", "/LWFOLDER:C:\\Program Files\\PB\\LW\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.original);
    const std::string copy = "C:\\Temp\\LibWeave-0A1B2C3D\\Uninstall.exe";
    Text line;
    SelfRemoval::copyCommandLine(line, copy, SelfRemoval::argumentsAfterProgram(c.original),
                                 c.lwFolder);
    // The 2 counts the quotes around the path; they are expected even where the path holds no
    // blank.
    EXPECT_EQ(line.view().substr(0, copy.size() + 2), "\"" + copy + "\"");
    EXPECT_EQ(tokens(line.view()), c.expected) << line.view();
    InstallerState state;
    // A new reader is needed, since the one inside tokens has already run to the end of the line.
    ParameterReader reader(line.view());
    readOptions(state, reader);
    EXPECT_EQ(state.lwFolder, c.lwFolder);
  }
}

// The number is written as eight upper-case hexadecimal digits, padded with zeros, so 0 gives
// 00000000. Each call replaces the former text.
TEST(SelfRemoval, FolderOfTheCopy) {
  Text folder;
  SelfRemoval::copyFolderName(folder, "C:\\Temp\\", 0x0A1B2C3Du);
  EXPECT_EQ(folder, "C:\\Temp\\LibWeave-0A1B2C3D\\");
  SelfRemoval::copyFolderName(folder, "C:\\Temp\\", 0);
  EXPECT_EQ(folder, "C:\\Temp\\LibWeave-00000000\\");
  struct Case {
    std::string folder, temp;
    bool copy;
  };
  // A copy's folder lies directly in the temporary folder and has exactly eight digits; seven,
  // nine or a G are refused. Case is ignored in the rest of the path but not in the digits. An
  // empty temporary folder matches nothing.
  const Case cases[] = {
      {"C:\\Temp\\LibWeave-0A1B2C3D\\", "C:\\Temp\\", true},
      {"c:\\temp\\libweave-0A1B2C3D\\", "C:\\Temp\\", true},
      {"C:\\Temp\\LibWeave-0a1b2c3d\\", "C:\\Temp\\", false},  // the program writes upper case
      {"C:\\Temp\\LibWeave-0A1B2C3\\", "C:\\Temp\\", false},
      {"C:\\Temp\\LibWeave-0A1B2C3DE\\", "C:\\Temp\\", false},
      {"C:\\Temp\\LibWeave-0A1B2C3G\\", "C:\\Temp\\", false},
      {"C:\\Temp\\x\\LibWeave-0A1B2C3D\\", "C:\\Temp\\", false},
      {"C:\\PB\\LibWeave\\", "C:\\Temp\\", false},
      {"C:\\Temp\\LibWeave-0A1B2C3D\\", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " in " + c.temp);
    EXPECT_EQ(SelfRemoval::isCopyFolder(c.folder, c.temp), c.copy);
  }
}

// Only the numbers after S-1-5 come from the sid. A count other than 1 or 2 gives "bad", which
// equals no expected text, so the test fails without reading entries by a wrong count.
std::string sidText(const SelfRemoval::NtSid& sid) {
  if (sid.count < 1 || sid.count > 2) return "bad";
  std::string s = "S-1-5";
  for (int i = 0; i < sid.count; ++i) s += "-" + std::to_string(sid.subAuthority[i]);
  return s;
}

// What the Win32 part hands to the system (tests/win/self_removal_test.cpp reads back what the
// system makes of it): owner Administrators; a protected DACL of two allowing entries, inherited
// by files and folders (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), for Administrators and SYSTEM
// with all file access (FILE_ALL_ACCESS). Nobody else may do anything in the folder.
TEST(SelfRemoval, TheCopysFolderLetsOnlyAdministratorsAndTheSystemIn) {
  const SelfRemoval::FolderSecurity& folder = SelfRemoval::adminOnlyFolder;
  EXPECT_EQ(sidText(folder.owner), "S-1-5-32-544");
  EXPECT_TRUE(folder.protectedDacl);
  struct Row {
    std::string trustee;
    std::uint32_t access;
    unsigned inheritance;
  };
  // 0x03 is OBJECT_INHERIT_ACE (1) plus CONTAINER_INHERIT_ACE (2), so files and subfolders made
  // later get the same entries.
  const Row expected[] = {{"S-1-5-32-544", 0x001F01FFu, 0x03}, {"S-1-5-18", 0x001F01FFu, 0x03}};
  // Must stop the test on failure: the loop indexes folder.allowed by the length of expected, and
  // an additional entry would let another account in unnoticed.
  ASSERT_EQ(std::size(folder.allowed), std::size(expected)) << "nobody else";
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const SelfRemoval::Allowed& got = folder.allowed[i];
    EXPECT_EQ(sidText(got.trustee), expected[i].trustee);
    EXPECT_EQ(got.access, expected[i].access) << "all file access";
    // The braces compile only while the conversion cannot lose bits.
    EXPECT_EQ(unsigned{got.inheritance}, expected[i].inheritance)
        << "inherited by files and folders";
  }
}

TEST(SelfRemoval, WininitRemovalsKeepEverythingElse) {
  struct Case {
    std::string name, before, after;
  };
  // In the [rename] section of wininit.ini, a line NUL=path makes Windows 9x delete that file at
  // its next start. The paths are in short 8.3 form.
  const std::string two =
      "NUL=C:\\WINDOWS\\TEMP\\LIBWEA~1\\UNINST~1.EXE\r\nNUL=C:\\WINDOWS\\TEMP\\LIBWEA~1\\UNINST~1."
      "ORI\r\n";
  // New lines go behind the section's last line that is not blank, so the empty line before [Next]
  // stays where it was. A missing line end is added first, or the new text would run into the old.
  // The section's head is found despite case and blanks, and existing bare line feeds are left
  // alone.
  const Case cases[] = {
      {"no file yet", "", "[rename]\r\n" + two},
      {"other sections only", "[Other]\r\nA=1\r\n", "[Other]\r\nA=1\r\n[rename]\r\n" + two},
      {"last line without its end", "[Other]\r\nA=1", "[Other]\r\nA=1\r\n[rename]\r\n" + two},
      {"an own section of other programs' lines",
       "[rename]\r\nNUL=C:\\OLD.TMP\r\nC:\\A.DLL=C:\\A.NEW\r\n\r\n[Next]\r\nB=2\r\n",
       "[rename]\r\nNUL=C:\\OLD.TMP\r\nC:\\A.DLL=C:\\A.NEW\r\n" + two + "\r\n[Next]\r\nB=2\r\n"},
      {"found without case", "[RENAME]\r\nX=Y\r\n", "[RENAME]\r\nX=Y\r\n" + two},
      {"blanks around the head", "  [Rename] \nX=Y\n", "  [Rename] \nX=Y\n" + two},
      {"empty section at the end", "[a]\r\n[rename]\r\n", "[a]\r\n[rename]\r\n" + two},
      {"its last line without an end", "[rename]\r\nX=Y", "[rename]\r\nX=Y\r\n" + two},
  };
  // Same files and order as in two, one line for each path.
  TextList paths;
  paths.append("C:\\WINDOWS\\TEMP\\LIBWEA~1\\UNINST~1.EXE");
  paths.append("C:\\WINDOWS\\TEMP\\LIBWEA~1\\UNINST~1.ORI");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text out;
    SelfRemoval::addWininitRemovals(out, c.before, paths);
    EXPECT_EQ(out, c.after);
  }
}

// The folders an installation created around its folder, deepest first; never one outside the
// PureBasic folder, one below lwFolder or lwFolder itself, whatever a record (which can be edited,
// its check recomputed) says.
TEST(SelfRemoval, FoldersCreatedAroundTheInstallation) {
  using namespace InstallRecord;
  Text record;
  startRecord(record);
  appendText(record, pbFolderLine, "C:\\PB\\");
  appendText(record, folderLine, "C:\\PB\\Add-ons\\");
  appendText(record, folderLine, "C:\\PB\\Add-ons\\Weave\\");
  appendText(record, folderLine, "C:\\PB\\Add-ons\\Weave\\LibWeave\\");
  appendText(record, folderLine, "C:\\PB\\Add-ons\\Weave\\LibWeave\\Examples\\");
  appendText(record, folderLine, "c:\\pb\\add-ons\\");  // the same, in other letters
  // Inside the PureBasic folder, but not on the way to the installation folder, so it must not be
  // listed. The two after it are a folder outside and the PureBasic folder itself.
  appendText(record, folderLine, "C:\\PB\\Other\\");
  appendText(record, folderLine, "C:\\");
  appendText(record, folderLine, "C:\\PB\\");
  sealRecord(record);
  TextList around;
  SelfRemoval::foldersAround(around, record.view(), "C:\\PB\\Add-ons\\Weave\\LibWeave\\");
  // Stops here on a wrong count, because the next lines index the list.
  ASSERT_EQ(around.size(), 2u);
  EXPECT_EQ(around[0], "C:\\PB\\Add-ons\\Weave\\");
  EXPECT_EQ(around[1], "C:\\PB\\Add-ons\\");

  std::string damaged(record.view());
  // Changing the case of a single letter is enough to break the record's check.
  damaged[damaged.find("Weave")] = 'w';
  // The list still holds two folders from the call before, so an empty result shows that a
  // rejected record also clears it.
  SelfRemoval::foldersAround(around, damaged, "C:\\PB\\Add-ons\\Weave\\LibWeave\\");
  EXPECT_TRUE(around.empty());
  SelfRemoval::foldersAround(around, "", "C:\\PB\\LibWeave\\");
  EXPECT_TRUE(around.empty());
}

}  // namespace
