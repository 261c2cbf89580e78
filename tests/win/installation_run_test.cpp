// The installation run and its integration steps, driven in-process over payloads and PureBasic
// folders made by the fixtures; every file the run writes is compared byte for byte.
#include "app/install/installation_run.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/program/installer_state.h"
#include "app/program/messages.h"
#include "app/purebasic/api_list.h"
#include "app/purebasic/settings_file.h"
#include "app/purebasic/tools_menu.h"
#include "app/transaction/journal.h"
#include "app/transaction/transaction.h"
#include "pack/pack_file.h"
#include "pack/payload_seal.h"
#include "runtime/file_channels.h"
#include "runtime/preference_file.h"
#include "runtime/program_folder.h"
#include "runtime/window_layer.h"
#include "tests/fixtures/pb_fixture.h"
#include "tests/win/wintest.h"

namespace {
using namespace std::string_literals;
using wintest::readFile;
using wintest::writeFile;

// Each test builds a PureBasic folder in a fresh root, glues a payload together in memory and
// hands it to InstallationRun::perform, then compares the result text, the files on disk and the
// global installer state. The run takes its folders and options from that global, so a test that
// needs other folders calls reset before run. The installation folder is named but not created
// here, which lets the failure tests use its absence as proof that nothing was written. The later
// tests leave perform aside and feed hand-written journals to recoverInterruptedRun, or single
// steps to commitStep.
class Run : public ::testing::Test {
 protected:
  // The order matters: the temporary folder is put back before freshFolder uses it, and only then
  // are TMP and TEMP pointed into the new root. With its own empty temporary folder a test can
  // tell whether the run left something there.
  void SetUp() override {
    restoreTemp();
    startFileService();
    PreferenceFile::start();
    setProgramFolder(wintest::besideMe(""));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = wintest::freshFolder(std::string("run-") + info->name());
    temp = root + "temp\\";
    CreateDirectoryA(temp.c_str(), nullptr);
    SetEnvironmentVariableA("TMP", temp.c_str());
    SetEnvironmentVariableA("TEMP", temp.c_str());
    pb = root + "PureBasic\\";
    CreateDirectoryA(pb.c_str(), nullptr);
    fixture::makePbFolder(pb);
    lw = pb + "LibWeave\\";
    reset(pb, lw);
  }

  // freshFolder works in the process's temporary folder, which the tests move.
  static void restoreTemp() {
    // The two statics are filled on the first call, which SetUp makes before it moves the
    // variables, so they hold the process's own values for the rest of the program. Passing
    // nullptr removes a variable, so one that was unset becomes unset again instead of empty.
    static const std::string tmp = variable("TMP"), tempVar = variable("TEMP");
    SetEnvironmentVariableA("TMP", tmp.empty() ? nullptr : tmp.c_str());
    SetEnvironmentVariableA("TEMP", tempVar.empty() ? nullptr : tempVar.c_str());
  }

  // GetEnvironmentVariableA returns 0 for a missing variable, the length without the NUL when the
  // value fits, and the needed size with the NUL when it does not. With a buffer of 260 bytes, 259
  // characters are returned whole, while 260 characters give n = 261 and an empty string.
  static std::string variable(const char* name) {
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n && n < sizeof value ? std::string(value, n) : std::string();
  }

  // The installer state is global and outlives a run and a test, so help languages, version text
  // and the written flag would otherwise carry over into the next case. It sets only that state:
  // the fixture's own pb and lw keep their values. Automatic mode is the default; the window test
  // changes it after this call.
  static void reset(const std::string& pbFolder, const std::string& lwFolder) {
    installer.pbFolder = pbFolder;
    installer.lwFolder = lwFolder;
    installer.autoInstall = 1;
    installer.viewReadme = 0;
    installer.launchManager = 0;
    installer.helpLanguages.clear();
    installer.helpLanguageIndex = 0;
    installer.versionText.clear();
    installer.mainProgramWritten = 0;
  }

  // The payload behind its seal, as the build lays them out; damage flips bits of the payload
  // after the seal was computed.
  const char* run(const std::string& pack, const std::string& version = "2.0 test",
                  std::size_t flipAt = std::string::npos) {
    // The seal is computed over the intact block and placed in front of it, so the memory reads
    // seal, then payload. perform gets three pointers into that one string: the seal, the
    // payload's start and its end.
    std::string block = fixture::payload(version, pack);
    std::string sealed(PayloadSeal::size, '\0');
    writePayloadSeal(reinterpret_cast<std::uint8_t*>(sealed.data()),
                     reinterpret_cast<const std::uint8_t*>(block.data()),
                     static_cast<std::uint32_t>(block.size()));
    // The offset counts from the start of the payload, not of the seal. One bit changes: a '2'
    // (0x32) would become a quotation mark (0x22). With npos the payload stays as it was sealed.
    if (flipAt != std::string::npos) block[flipAt] = static_cast<char>(block[flipAt] ^ 0x10);
    sealed += block;
    auto* seal = reinterpret_cast<const std::uint8_t*>(sealed.data());
    return InstallationRun::perform(seal, seal + PayloadSeal::size, seal + sealed.size());
  }

  std::vector<std::string> languages() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < installer.helpLanguages.size(); ++i)
      out.emplace_back(installer.helpLanguages[i].view());
    return out;
  }

  // Each of these paths ends in a backslash, because the tests append file names to them directly.
  std::string root, temp, pb, lw;
};

// A null result means success. Turning it into text lets the assertions compare contents rather
// than pointers, and avoids building a std::string from null, which is undefined.
std::string message(const char* m) {
  return m ? m : "(success)";
}

// The s suffix keeps the embedded NULs: the string has 18 bytes, where a conversion from the plain
// literal would stop after the first three. Content cut at a NUL would therefore fail the byte
// comparison.
const std::string mainBytes = "MZ\x90\0main program\0\xff"s;
// The eight letters abcabcab as a JC block with its checksum.
const std::string abcBlock = "JC\x08\0\0\0\xC1\xCC\xC5\xC2\x56\x6C\xD8\x20\0\0\x0F\x30"s;

}  // namespace

TEST_F(Run, WritesTheTreeInPackOrderAndIntegrates) {
  fixture::writeExampleDescriptions(pb);
  // An earlier installation: its files are replaced, the old manager file goes.
  CreateDirectoryA(lw.c_str(), nullptr);
  // The old text has 36 characters and the new one 10, so a file overwritten without being
  // shortened would show the old tail.
  writeFile(lw + "Readme.txt", "an older and much longer readme text");
  writeFile(lw + "LibWeave Manager.exe", "old manager");
  writeFile(pb + "Residents\\LibWeave.res", "old resident");
  installer.helpLanguages.append("Given.chm");

  // NUL, a CR LF pair and 0x1A are bytes that C string handling or text-mode file access on
  // Windows would cut or change; they must arrive as they are.
  std::string binary = "DIR\0binary\r\n\x1a\0\xfe"s;
  // The names probe how the run sorts files. "LibWeave.res" in the helper folder goes to
  // Residents, but "Other.RES" goes to UserLibraries with the remaining helper files, so that
  // ending is matched in lower case only. In the same way "Manual.CHM" is written but not offered
  // as a help language. Folder records stand before the files that lie in them.
  std::string pack = fixture::folderRecord("Docs\\") + fixture::folderRecord("Docs\\Sub\\") +
                     fixture::folderRecord("Help\\") + fixture::folderRecord("Helper Libraries\\") +
                     fixture::folderRecord("Helper Libraries\\Nested\\") +
                     fixture::fileRecord("LibWeave.exe", mainBytes) +
                     fixture::fileRecord("Docs\\Sub\\deep.txt", "deep\r\n") +
                     fixture::fileRecord("Help\\LibWeave Deutsch.chm", "Deutsch") +
                     fixture::fileRecord("LibWeave English.chm", "English") +
                     fixture::fileRecord("Manual.CHM", "upper case help") +
                     fixture::fileRecord("Empty.txt", "") +
                     fixture::fileRecord("Data.bin", binary) +
                     fixture::fileRecord("Helper Libraries\\LibWeave.res", "resident") +
                     fixture::fileRecord("Helper Libraries\\Other.RES", "upper RES") +
                     fixture::fileRecord("Helper Libraries\\LibWeaveLib", "user library") +
                     fixture::fileRecord("Readme.txt", "new readme");

  ASSERT_EQ(message(run(pack)), "(success)");

  struct Written {
    std::string path;
    std::string bytes;
  };
  // The resident appears twice because integration copies it: it stays in the helper folder and
  // also lands under Residents. The tools file and the settings file are not in the pack; the run
  // makes them, and the settings carry the payload's version text.
  const Written files[] = {
      {lw + "LibWeave.exe", mainBytes},
      {lw + "Docs\\Sub\\deep.txt", "deep\r\n"},
      {lw + "Help\\LibWeave Deutsch.chm", "Deutsch"},
      {lw + "LibWeave English.chm", "English"},
      {lw + "Manual.CHM", "upper case help"},
      {lw + "Empty.txt", ""},
      {lw + "Data.bin", binary},
      {lw + "Readme.txt", "new readme"},
      {lw + "Helper Libraries\\LibWeave.res", "resident"},
      {pb + "Residents\\LibWeave.res", "resident"},
      {pb + "PureLibraries\\UserLibraries\\Other.RES", "upper RES"},
      {pb + "PureLibraries\\UserLibraries\\LibWeaveLib", "user library"},
      {pb + "Tools.prefs", fixture::toolsHead() + "ToolCount = 1\r\n" + fixture::toolEntry(0, lw)},
      {lw + "LibWeave.prefs",
       fixture::settings(pb, lw, lw + "Library sources\\", "", "0", "2.0 test")},
  };
  for (const Written& f : files) {
    SCOPED_TRACE(f.path);
    // Existence is checked on its own because the expected content of Empty.txt is empty, so the
    // byte comparison alone might not notice that the file is missing.
    EXPECT_TRUE(fixture::exists(f.path));
    EXPECT_EQ(readFile(f.path), f.bytes);
  }
  EXPECT_FALSE(fixture::exists(lw + "LibWeave Manager.exe"));
  // The counterpart of the copies above: each helper file goes to one PureBasic folder, not to
  // both.
  EXPECT_FALSE(fixture::exists(pb + "Residents\\Other.RES"));
  EXPECT_FALSE(fixture::exists(pb + "PureLibraries\\UserLibraries\\LibWeave.res"));
  // A subfolder of the helper folder is handled like a file, and its copy fails quietly.
  EXPECT_FALSE(fixture::exists(pb + "PureLibraries\\UserLibraries\\Nested"));
  // "Given.chm" is no help file of this run: it is not offered.
  EXPECT_EQ(languages(),
            (std::vector<std::string>{"Help\\LibWeave Deutsch.chm", "LibWeave English.chm"}));
  EXPECT_EQ(installer.mainProgramWritten, 1);
  EXPECT_EQ(installer.versionText.view(), "2.0 test");
  // Nothing goes to the temporary folder, and nothing of the run stays behind.
  EXPECT_TRUE(fixture::listing(temp).empty());
  EXPECT_FALSE(fixture::exists(lw + "LibWeave.journal"));
  // The transaction stages and backs up files under names such as "~lwnew" and "~lwold", so a
  // tilde in a name here would be a leftover of the commit.
  for (const std::string& name : fixture::listing(lw)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find('~'), std::string::npos);
  }
  EXPECT_TRUE(fixture::exists(lw + "APILIST.TXT"));
  EXPECT_FALSE(fixture::exists(lw + "APILIST1.TXT"));
  EXPECT_FALSE(fixture::exists(lw + "APILIST2.TXT"));
}

// There is no reset between the two runs, so the name offered by the first is still in the list
// when the second starts. The second run writes a file of that name, which makes the old entry
// valid, and then appends its own: two equal entries. The list is not freed of duplicates.
TEST_F(Run, SecondRunAppendsTheHelpFilesAgain) {
  std::string pack = fixture::fileRecord("LibWeave.exe", mainBytes) +
                     fixture::fileRecord("LibWeave English.chm", "English");
  ASSERT_EQ(message(run(pack)), "(success)");
  ASSERT_EQ(message(run(pack)), "(success)");
  EXPECT_EQ(languages(),
            (std::vector<std::string>{"LibWeave English.chm", "LibWeave English.chm"}));
  // Installing again into the same folder adds no second tool entry.
  EXPECT_EQ(readFile(pb + "Tools.prefs"),
            fixture::toolsHead() + "ToolCount = 1\r\n" + fixture::toolEntry(0, lw));
}

// Every failure before the first write: its message, and nothing at all written.
TEST_F(Run, FailuresLeaveNothingBehind) {
  const std::string main = fixture::fileRecord("LibWeave.exe", mainBytes);
  // A pack that cannot be decoded gives two lines, the general message and the reason. A pack that
  // can be read but has no main program in its top folder gives the first line alone, which is why
  // those cases name msg::invalidPack directly.
  auto status = [](PackStatus st) {
    return std::string(msg::invalidPack) + "\n" + std::string(packStatusText(st));
  };
  // The message shows the name as the pack spells it, not the full path it would have led to.
  auto badName = [](const std::string& name) {
    return std::string(msg::badNameAction) + " " + name + ". Installation failed.";
  };
  struct Case {
    const char* name;
    std::string pbFolder;  // "" = the fixture's; "-" = empty
    std::string pack;
    std::string expected;
  };
  // Where another defect is tested, the valid main program comes first, so the result cannot be
  // blamed on its absence and an early write of it would show. In "data cut short" the entry
  // announces 100 bytes and only the three of "abc" follow. The device names vary in case,
  // extension, blanks and depth, since Windows reserves them in such forms too.
  const Case cases[] = {
      {"empty PureBasic folder", "-", main, msg::pbFolderMissing},
      {"missing PureBasic folder", "missing\\", main, msg::pbFolderMissing},
      {"no main program", "",
       fixture::folderRecord("Sub\\") + fixture::fileRecord("Sub\\a.txt", "a") +
           fixture::fileRecord("LibWeave.exe.bak", "b"),
       msg::invalidPack},
      {"main program in a subfolder does not count", "",
       fixture::folderRecord("Sub\\") + fixture::fileRecord("Sub\\LibWeave.exe", "x"),
       msg::invalidPack},
      {"empty pack", "", "", msg::invalidPack},
      {"damaged entry after the main program", "",
       main + fixture::fileRecord("Before.txt", "before") + fixture::storedEntry("Broken.txt\0"s) +
           fixture::damagedEntry(40) + fixture::fileRecord("After.txt", "after"),
       status(PackStatus::badBlock)},
      {"damaged name entry", "",
       main + fixture::damagedEntry(12) + fixture::fileRecord("After.txt", "a"),
       status(PackStatus::badBlock)},
      // The later half of the compressed bytes is decoded on a second thread where there are
      // two processors: its damage fails the run the same way.
      {"damaged entry in the later half of the compressed bytes", "",
       main + fixture::storedEntry("Good.bin\0"s) + fixture::rawEntry(8, abcBlock) +
           fixture::storedEntry("Broken.bin\0"s) + fixture::damagedEntry(4),
       status(PackStatus::badBlock)},
      {"data cut short", "",
       main + fixture::storedEntry("Cut.txt\0"s) + fixture::le32(100) + fixture::le32(100) + "abc",
       status(PackStatus::truncatedData)},
      {"header cut short", "", main + "\x05\0\0"s, status(PackStatus::truncatedHeader)},
      {"a name that climbs out", "",
       main + fixture::fileRecord("safe.txt", "safe") +
           fixture::fileRecord("Sub\\..\\..\\escape2.txt", "x"),
       badName("Sub\\..\\..\\escape2.txt")},
      {"a folder that climbs out", "", main + fixture::folderRecord("..\\Escaped\\"),
       badName("..\\Escaped\\")},
      {"a rooted name", "", main + fixture::fileRecord("\\rooted.txt", "x"),
       badName("\\rooted.txt")},
      {"a drive", "", main + fixture::fileRecord("C:\\Drive.chm", "x"), badName("C:\\Drive.chm")},
      {"a stream", "", main + fixture::fileRecord("a:b.chm", "x"), badName("a:b.chm")},
      {"NUL", "", main + fixture::fileRecord("NUL", "gone"), badName("NUL")},
      {"com1 with an extension", "", main + fixture::fileRecord("Docs\\com1.txt", "x"),
       badName("Docs\\com1.txt")},
      {"Lpt9 with blanks", "", main + fixture::fileRecord("Lpt9 .log", "x"), badName("Lpt9 .log")},
      {"a device folder", "", main + fixture::folderRecord("Aux\\"), badName("Aux\\")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder name uses the case's position in the table, as the descriptive names contain
    // blanks and are not meant as paths.
    std::string base = wintest::freshFolder(std::string("case-") + std::to_string(&c - cases));
    std::string casePb = base + "PureBasic\\";
    CreateDirectoryA(casePb.c_str(), nullptr);
    fixture::makePbFolder(casePb);
    std::vector<std::string> before = fixture::listing(casePb);
    // An empty field already stands for the valid folder, so "-" is needed to ask for an empty
    // path. Other text is appended to the case's base: "missing\\" names a folder that was not
    // created.
    std::string pbFolder = c.pbFolder == "-" ? "" : c.pbFolder.empty() ? casePb : base + c.pbFolder;
    std::string lwFolder = casePb + "LibWeave\\";
    reset(pbFolder, lwFolder);
    EXPECT_EQ(message(run(c.pack)), c.expected);
    EXPECT_FALSE(fixture::exists(lwFolder));
    // This also covers names that climb. "Sub\\..\\..\\escape2.txt" leads from LibWeave\\Sub up
    // two levels into the PureBasic folder, where a new file would change the listing.
    EXPECT_EQ(fixture::listing(casePb), before);
    EXPECT_FALSE(fixture::exists(base + "escape2.txt"));
    EXPECT_FALSE(fixture::exists(casePb + "Escaped"));
    // The flag stays 0 even where the pack begins with a good main program, because the whole pack
    // is checked before the first file is written.
    EXPECT_EQ(installer.mainProgramWritten, 0);
    EXPECT_FALSE(fixture::exists(temp + "LibWeave.pack"));
  }
}

// Compressed entries are decoded after the walk over the pack, on two threads where there are two
// processors: every one of them lands whole under its own name.
TEST_F(Run, CompressedEntriesAreDecodedIntoTheirOwnFiles) {
  std::string pack = fixture::fileRecord("LibWeave.exe", mainBytes);
  // A file takes two entries, first its name with a closing NUL, then its data. The NUL is added
  // as a character, since std::string(name) ends before it. The 8 is the decoded size, the length
  // of "abcabcab".
  for (const char* name : {"One.bin", "Two.bin", "Three.bin", "Four.bin"})
    pack += fixture::storedEntry(std::string(name) + '\0') + fixture::rawEntry(8, abcBlock);
  pack += fixture::fileRecord("Stored.txt", "stored");
  ASSERT_EQ(message(run(pack)), "(success)");
  for (const char* name : {"One.bin", "Two.bin", "Three.bin", "Four.bin"})
    EXPECT_EQ(readFile(lw + name), "abcabcab") << name;
  EXPECT_EQ(readFile(lw + "Stored.txt"), "stored");
}

// A bit flipped anywhere in the payload (a stored entry, a name, a size field, a compressed
// entry, the version) fails the seal before anything is written.
TEST_F(Run, DamagedPayloadsFailTheSeal) {
  const std::string pack = fixture::fileRecord("LibWeave.exe", mainBytes) +
                           fixture::fileRecord("Stored.txt", "stored bytes") +
                           fixture::storedEntry("Packed.bin\0"s) + fixture::rawEntry(8, abcBlock);
  const std::string block = fixture::payload("2.0 test", pack);
  // The pack is the last part of the payload, so its start is found by counting back from the end;
  // the version text lies before it.
  const std::size_t packAt = block.size() - pack.size();
  const std::size_t storedAt = block.find("stored bytes");
  const std::size_t nameAt = block.find("Stored.txt");
  struct Case {
    const char* name;
    std::size_t at;
  };
  // The offsets point inside each part, not at its border: the second byte of the first size
  // field, the third letter of the name, the fourth byte of the stored text, and the third byte
  // from the end, which belongs to the compressed block.
  const Case cases[] = {
      {"version text", 0},
      {"size field", packAt + 1},
      {"name", nameAt + 2},
      {"stored entry", storedAt + 3},
      {"compressed entry", block.size() - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.at, std::string::npos);
    EXPECT_EQ(message(run(pack, "2.0 test", c.at)), msg::damagedInstaller);
    EXPECT_FALSE(fixture::exists(lw));
  }
  // The same pack without a flipped bit installs, so the failures above come from the flipped bits
  // and not from the pack itself.
  EXPECT_EQ(message(run(pack)), "(success)");
  EXPECT_EQ(readFile(lw + "Packed.bin"), "abcabcab");
}

// The installation folder is created with its missing parents; a folder option without its
// backslash gets one.
TEST_F(Run, FoldersAreCompleted) {
  const std::string pack = fixture::fileRecord("LibWeave.exe", mainBytes) +
                           fixture::fileRecord("Docs\\Deep\\a.txt", "a");
  // Neither "two" nor "levels" exists yet, and the closing backslash is left out on purpose.
  std::string deep = root + "two\\levels\\LW";
  reset(pb, deep);
  ASSERT_EQ(message(run(pack)), "(success)");
  // The run writes the completed folder back to the global state, so code that reads it later can
  // append names to it.
  EXPECT_EQ(installer.lwFolder.view(), deep + "\\");
  EXPECT_EQ(readFile(deep + "\\LibWeave.exe"), mainBytes);
  EXPECT_EQ(readFile(deep + "\\Docs\\Deep\\a.txt"), "a");
  // These two names are what joining the parts without a backslash would give.
  EXPECT_FALSE(fixture::exists(root + "two\\levelsLW"));
  EXPECT_FALSE(fixture::exists(root + "two\\levels\\LWLibWeave.exe"));
}

// Paths past the system's limit are found before anything is written.
TEST_F(Run, PathsPastTheLimit) {
  // The folder comes out at exactly 200 characters: pb, the filler letters and one backslash. The
  // file name then has 300 - 200 = 100 letters plus ".txt", so the full path is 304 characters,
  // past MAX_PATH (260), although the folder and the name are each short enough alone. pb has to
  // stay below 200 characters, because the filler count is unsigned and would wrap around.
  std::string lwLong = pb + std::string(200 - pb.size() - 1, 'L') + "\\";
  std::string name = std::string(300 - lwLong.size(), 'n') + ".txt";
  reset(pb, lwLong);
  std::string result =
      message(run(fixture::fileRecord("LibWeave.exe", mainBytes) + fixture::fileRecord(name, "x")));
  EXPECT_EQ(result,
            std::string(msg::pathTooLongAction) + " " + lwLong + name + ". Installation failed.");
  EXPECT_FALSE(fixture::exists(lwLong));
}

// A name the pack holds twice is written once, with its later content.
TEST_F(Run, RepeatedNamesWriteTheLastContent) {
  // The names differ only in case, which Windows takes as the same file, so the run has to compare
  // them without regard to case as well.
  ASSERT_EQ(
      message(run(fixture::fileRecord("LibWeave.exe", mainBytes) +
                  fixture::fileRecord("a.txt", "first") + fixture::fileRecord("A.TXT", "second"))),
      "(success)");
  EXPECT_EQ(readFile(lw + "a.txt"), "second");
}

// "/LANGUAGE:" values are offered only when they name a help file the run wrote.
TEST_F(Run, LanguageValuesMustNameAWrittenHelpFile) {
  for (const char* given : {"", "..\\Tools.prefs", "Readme.txt", "Missing.chm", "inside.CHM"})
    installer.helpLanguages.append(given);
  ASSERT_EQ(message(run(fixture::fileRecord("LibWeave.exe", mainBytes) +
                        fixture::fileRecord("Readme.txt", "r") +
                        fixture::fileRecord("Inside.chm", "in"))),
            "(success)");
  // Of the five values only "inside.CHM" is left: it matches the written "Inside.chm" without
  // regard to case and keeps the spelling it was given. "Readme.txt" was written too but is no
  // help file. The run's own entry follows, so the same file stands in the list twice.
  EXPECT_EQ(languages(), (std::vector<std::string>{"inside.CHM", "Inside.chm"}));
  // Finish then moves only what stays inside lwFolder: no value can name PureBasic's own files.
}

// Upgrades over files that cannot be taken: the earlier installation stays byte for byte.
TEST_F(Run, FilesThatCannotBeReplaced) {
  const std::string pack = fixture::fileRecord("LibWeave.exe", mainBytes) +
                           fixture::fileRecord("Examples\\a.pb", "new example") +
                           fixture::folderRecord("Helper Libraries\\") +
                           fixture::fileRecord("Helper Libraries\\LibWeave.res", "new resident");
  // The two ways of blocking a file lead to different system errors, a sharing violation for a
  // held file and a denied access for a read-only one, and the message must carry the right one.
  struct Case {
    const char* name;
    std::string file;  // relative to the case's root
    bool hold;         // held open with share mode 0; else read-only
    DWORD error;       // the system's error shown
    const char* action = msg::replaceFileAction;
  };
  // The files belong to different steps: unpacking, the copies into PureBasic's folders, the
  // settings, the API list and the tools menu. A failure in a late step must also undo the earlier
  // ones. Tools.prefs is reported with the reading message, since the run needs its present
  // content and a held file cannot even be opened for that.
  const Case cases[] = {
      {"main program held", "PureBasic\\LibWeave\\LibWeave.exe", true, ERROR_SHARING_VIOLATION},
      {"example held", "PureBasic\\LibWeave\\Examples\\a.pb", true, ERROR_SHARING_VIOLATION},
      {"helper library held", "PureBasic\\Residents\\LibWeave.res", true, ERROR_SHARING_VIOLATION},
      {"settings file held", "PureBasic\\LibWeave\\LibWeave.prefs", true, ERROR_SHARING_VIOLATION},
      {"API list held", "PureBasic\\LibWeave\\APILIST.TXT", true, ERROR_SHARING_VIOLATION},
      {"tools file held", "PureBasic\\Tools.prefs", true, ERROR_SHARING_VIOLATION,
       msg::readFileAction},
      {"example read-only", "PureBasic\\LibWeave\\Examples\\a.pb", false, ERROR_ACCESS_DENIED},
      {"settings file read-only", "PureBasic\\LibWeave\\LibWeave.prefs", false,
       ERROR_ACCESS_DENIED},
  };
  // The first run installs other bytes under the same names and another version text, so a file
  // that was replaced and not restored changes the digest.
  const std::string oldPack = fixture::fileRecord("LibWeave.exe", "old main") +
                              fixture::fileRecord("Examples\\a.pb", "old example") +
                              fixture::fileRecord("Helper Libraries\\LibWeave.res", "old res");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base = wintest::freshFolder(std::string("held-") + std::to_string(&c - cases));
    std::string casePb = base + "PureBasic\\";
    CreateDirectoryA(casePb.c_str(), nullptr);
    fixture::makePbFolder(casePb);
    fixture::writeExampleDescriptions(casePb);
    reset(casePb, casePb + "LibWeave\\");
    ASSERT_EQ(message(run(oldPack, "1.0 old")), "(success)");
    writeFile(casePb + "LibWeave\\Mine.txt", "the user's own");
    // A different tools file, so a registration would show.
    writeFile(casePb + "Tools.prefs", fixture::toolsHead() + "ToolCount = 0\r\n");
    // The digest is taken before the file is held, because with share mode 0 the test itself could
    // not open it again.
    std::string before = fixture::treeDigest(base);
    std::string path = base + c.file;
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.hold) {
      // Share mode 0 makes further attempts to open the file for reading, writing or deleting fail
      // until the handle is closed.
      holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    } else {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
      // Taken again after the attribute was set, so that the test's own change cannot count as a
      // difference made by the run.
      before = fixture::treeDigest(base);
    }
    reset(casePb, casePb + "LibWeave\\");
    std::string result = message(run(pack));
    // The handle must be closed before the second digest, which has to look at this file too.
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    char system[512] = "";
    // The expected text is asked of the system because it depends on the language of Windows. The
    // flag for inserts is needed as no arguments are passed for placeholders. Such messages end in
    // a line break, which the loop below strips to match the run's message.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c.error, 0,
                   system, sizeof system, nullptr);
    std::string text = system;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    EXPECT_EQ(result, std::string(c.action) + " " + path + ". Installation failed.\n" + text);
    EXPECT_EQ(fixture::treeDigest(base), before);
    // Windows refuses to delete a read-only file, so the attribute is cleared to let the folder be
    // removed later.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A run cut off at any point is rolled back, or finished once its journal says done, by the
// next start (recoverInterruptedRun), and a repeated recovery changes nothing more.
TEST_F(Run, InterruptedRunsAreRolledBackOrFinished) {
  CreateDirectoryA(lw.c_str(), nullptr);
  const std::string newFolder = lw + "NewFolder\\";
  // The journal is written by hand in the form recovery reads: a head line, then one step per line
  // with a letter and a full path. As the cases show, D is a folder the run made, R a replaced
  // file, N a new file and X a removed one. A final DONE line turns recovery from undoing to
  // finishing.
  const std::string journal = "LibWeave installation journal 1\r\nD " + newFolder + "\r\nR " + lw +
                              "Old.txt\r\nN " + newFolder + "New.txt\r\nX " + lw +
                              "LibWeave Manager.exe\r\n";
  struct File {
    std::string path, bytes;
  };
  struct Case {
    const char* name;
    bool done;
    std::vector<File> files;     // what the cut-off run left
    std::vector<File> expected;  // what the recovery leaves (every other file gone)
  };
  const File oldFile{lw + "Old.txt", "old"}, manager{lw + "LibWeave Manager.exe", "manager"},
      mine{lw + "Mine.txt", "mine"};
  // "~lwnew" holds staged content and "~lwold" the backup. Without DONE, a backup goes back to its
  // own name, and staged and new files are deleted: in the second case Old.txt is missing and
  // returns from "Old.txt~lwold". With DONE the new files stay and the backups are deleted.
  // Mine.txt is in no journal line and must survive in each case.
  const Case cases[] = {
      {"staged only",
       false,
       {oldFile, manager, mine, {lw + "Old.txt~lwnew", "new"}, {newFolder + "New.txt~lwnew", "n"}},
       {oldFile, manager, mine}},
      {"between the two renames",
       false,
       {{lw + "Old.txt~lwold", "old"}, manager, mine, {newFolder + "New.txt~lwnew", "n"}},
       {oldFile, manager, mine}},
      {"every rename done, not yet marked",
       false,
       {{lw + "Old.txt", "new"},
        {lw + "Old.txt~lwold", "old"},
        {lw + "LibWeave Manager.exe~lwold", "manager"},
        mine,
        {newFolder + "New.txt", "n"}},
       {oldFile, manager, mine}},
      {"marked done",
       true,
       {{lw + "Old.txt", "new"},
        {lw + "Old.txt~lwold", "old"},
        {lw + "LibWeave Manager.exe~lwold", "manager"},
        mine,
        {newFolder + "New.txt", "n"}},
       {{lw + "Old.txt", "new"}, mine, {newFolder + "New.txt", "n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files go first because RemoveDirectoryA takes only an empty folder. DeleteFileA simply fails
    // on the subfolder's own name in the listing.
    for (const std::string& name : fixture::listing(lw)) DeleteFileA((lw + name).c_str());
    for (const std::string& name : fixture::listing(newFolder))
      DeleteFileA((newFolder + name).c_str());
    RemoveDirectoryA(newFolder.c_str());
    CreateDirectoryA(newFolder.c_str(), nullptr);
    for (const File& f : c.files) writeFile(f.path, f.bytes);
    writeFile(lw + "LibWeave.journal", journal + (c.done ? "DONE\r\n" : ""));
    // The second round finds no journal any more and must leave the same files as the first.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      EXPECT_EQ(recoverInterruptedRun(lw), Recovery::nothingLeft);
      std::vector<std::string> left;
      for (const std::string& name : fixture::listing(lw))
        if (fixture::exists(lw + name) &&
            GetFileAttributesA((lw + name).c_str()) != FILE_ATTRIBUTE_DIRECTORY)
          left.push_back(lw + name);
      for (const std::string& name : fixture::listing(newFolder)) left.push_back(newFolder + name);
      std::vector<std::string> want;
      for (const File& f : c.expected) {
        want.push_back(f.path);
        EXPECT_EQ(readFile(f.path), f.bytes) << f.path;
      }
      // The folder listing and the table have different orders, so both are sorted; comparing the
      // full lists also finds files that should be gone.
      std::sort(left.begin(), left.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(left, want);
      // Rolling back removes the folder that the D line names, while a finished run keeps it.
      EXPECT_EQ(fixture::exists(newFolder), c.done);
    }
  }
}

// Recovery always comes to an end: steps at paths that cannot exist need no undoing, and a journal
// that cannot be understood is kept aside (numbered when the name is taken), touching no backup;
// a backup that a later commit finds in its way is kept, not deleted.
TEST_F(Run, RecoveryNeverLocksTheInstallerOut) {
  CreateDirectoryA(lw.c_str(), nullptr);
  const std::string head = "LibWeave installation journal 1\r\n";
  // Windows allows neither '|' nor '?' in a file name, and the folder "Gone" does not exist. None
  // of the three steps can have left anything, so the journal is dropped instead of blocking later
  // starts.
  writeFile(lw + "LibWeave.journal", head + "N " + lw + "bad|name.txt\r\nR " + lw +
                                         "a?b\\c.txt\r\nX " + lw + "Gone\\x.txt\r\n");
  EXPECT_EQ(recoverInterruptedRun(lw), Recovery::nothingLeft);
  EXPECT_FALSE(fixture::exists(lw + "LibWeave.journal"));

  // The last line breaks off within its path and has no line end, so the journal cannot be trusted
  // as a whole, not even its complete R line. That is why the backup of Readme.txt is left where
  // it is.
  const std::string cut = head + "R " + lw + "Readme.txt\r\nX " + lw + "Old";
  writeFile(lw + "Readme.txt~lwold", "old readme");
  writeFile(lw + "LibWeave.journal", cut);
  Text kept;
  EXPECT_EQ(recoverInterruptedRun(lw, {}, &kept), Recovery::keptAside);
  EXPECT_EQ(std::string(kept.view()), lw + "LibWeave.journal.failed");
  EXPECT_EQ(readFile(lw + "LibWeave.journal.failed"), cut);
  EXPECT_EQ(readFile(lw + "Readme.txt~lwold"), "old readme");
  EXPECT_EQ(recoverInterruptedRun(lw), Recovery::nothingLeft);
  writeFile(lw + "LibWeave.journal", cut);
  EXPECT_EQ(recoverInterruptedRun(lw, {}, &kept), Recovery::keptAside);
  EXPECT_EQ(std::string(kept.view()), lw + "LibWeave.journal.failed2");

  // Both ways of a commit: two renames, and a hard link where the system has them.
  for (bool oneStep : {false, true}) {
    SCOPED_TRACE(oneStep);
    writeFile(lw + "Readme.txt", "readme");
    writeFile(lw + "Readme.txt~lwnew", "new readme");
    Text failure;
    ASSERT_TRUE(commitStep(InstallJournal::replacedStep, Text(lw + "Readme.txt"), oneStep, failure))
        << failure.view();
    EXPECT_EQ(readFile(lw + "Readme.txt"), "new readme");
    EXPECT_EQ(readFile(lw + "Readme.txt~lwold"), "readme");
  }
  // Traced through the loop: "old readme" is still in "~lwold" from above, so the first commit
  // moves it to "~lwkept" and puts "readme" in "~lwold". The second commit finds that backup in
  // its way, and as "~lwkept" is taken it becomes "~lwkept2".
  EXPECT_EQ(readFile(lw + "Readme.txt~lwkept"), "old readme");
  EXPECT_EQ(readFile(lw + "Readme.txt~lwkept2"), "readme");
}

namespace {
std::string classOf(HWND h) {
  char name[64] = "";
  if (h) GetClassNameA(h, name, sizeof name);
  return name;
}
std::string textOfControl(HWND h) {
  char text[256] = "";
  if (h) GetWindowTextA(h, text, sizeof text);
  return text;
}
}  // namespace

// Window mode: the Install and Cancel buttons give way to the status label, which is gone again
// when the run ends after the walk; a failure before it leaves the label for the failure end to
// remove, one at the temporary file leaves the buttons. In automatic mode the buttons stay.
TEST_F(Run, WindowModeControlChanges) {
  static bool started = false;
  // The window layer is started once per process, even when the test is repeated within it.
  if (!started) startWindowLayer();
  started = true;
  HWND window =
      openWindow(0, 0, 0, 396, 148, 0xCA0001 | WindowInvisible, "LibWeave Installer v2.0");
  ASSERT_NE(window, nullptr);
  setControlParent(window);
  const std::string main = fixture::fileRecord("LibWeave.exe", mainBytes);
  struct Case {
    const char* name;
    int autoInstall;
    bool pbMissing;
    bool damaged;
    std::string pack;
    const char* expected;
    std::string control6;  // "": none; else class and text, "Button:Install"
    std::string control7;
  };
  const Case cases[] = {
      {"success", 0, false, false, main, nullptr, "", ""},
      {"PureBasic folder missing", 0, true, false, main, msg::pbFolderMissing, "Static:", ""},
      {"damaged installer", 0, false, true, main, msg::damagedInstaller, "Button:Install",
       "Button:Cancel"},
      {"no main program", 0, false, false, fixture::fileRecord("x.txt", "x"), msg::invalidPack, "",
       ""},
      {"automatic mode keeps the buttons", 1, false, false, main, nullptr, "Button:Install",
       "Button:Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp pointed the temporary folder into this test's root; the case folders are made in the
    // process's usual one instead.
    restoreTemp();
    std::string base = wintest::freshFolder(std::string("window-") + std::to_string(&c - cases));
    std::string casePb = base + "PureBasic\\";
    CreateDirectoryA(casePb.c_str(), nullptr);
    fixture::makePbFolder(casePb);
    reset(c.pbMissing ? base + "missing\\" : casePb, casePb + "LibWeave\\");
    // This has to follow reset, which switches automatic mode on.
    installer.autoInstall = c.autoInstall;
    ASSERT_NE(createButton(6, 200, 112, 80, 32, "Install"), nullptr);
    ASSERT_NE(createButton(7, 300, 112, 80, 32, "Cancel"), nullptr);
    EXPECT_EQ(message(run(c.pack, "2.0 test", c.damaged ? 1 : std::string::npos)),
              message(c.expected));
    auto describe = [](int number) {
      HWND h = controlHandle(number);
      return h ? classOf(h) + ":" + textOfControl(h) : std::string();
    };
    EXPECT_EQ(describe(6), c.control6);
    EXPECT_EQ(describe(7), c.control7);
    // The status label takes over number 6 from the Install button, so the class name tells which
    // of the two is there. Of these cases, only the missing PureBasic folder leaves the label, and
    // its place is checked then.
    HWND label = controlHandle(6);
    if (label && classOf(label) == "Static") {
      RECT r;
      GetWindowRect(label, &r);
      // GetWindowRect gives screen coordinates; mapping the rectangle as two points into the
      // parent makes them independent of the window's position and frame. The label starts at 4
      // and is 388 wide, which leaves another 4 of the 396 given to openWindow.
      MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(r.left, 4);
      EXPECT_EQ(r.top, 114);
      EXPECT_EQ(r.right - r.left, 388);
      EXPECT_EQ(r.bottom - r.top, 32);
    }
    // Whatever the run left under the two numbers is removed, as the next case creates its buttons
    // with the same ones.
    removeControl(6);
    removeControl(7);
  }
}
