#include "app/install/install_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pack/payload_seal.h"

using namespace InstallRecord;

namespace {
// Includes the edge values: an empty text, a size and CRC of 0, and CRCs of 1 and FFFFFFFF, which
// show the padding to eight digits. Other tests search this text for "1234" and for "LibWeave.exe"
// followed directly by an F line, so changing those lines or their order moves the bits they flip.
std::string sample() {
  Text r;
  startRecord(r);
  appendText(r, versionLine, "1.0 PR 1.0");
  appendText(r, pbFolderLine, "C:\\PureBasic\\");
  appendText(r, toolsFileLine, "C:\\Users\\u\\AppData\\Roaming\\PureBasic\\Tools.prefs");
  appendText(r, commandLine, "C:\\PureBasic\\LibWeave\\LibWeave.exe");
  appendText(r, toolsCreatedLine, "");
  appendText(r, folderLine, "Examples\\");
  appendFile(r, fileLine, 1234, 0x89ABCDEF, "LibWeave.exe");
  appendFile(r, fileLine, 0, 0, "Examples\\Empty.pb");
  appendFile(r, helperLine, 77, 0x00000001, "Residents\\LibWeave.res");
  appendFile(r, movedHelpLine, 5, 0xFFFFFFFF, "Help\\LibWeave.chm");
  sealRecord(r);
  return std::string(r.view());
}

// Walks the record from offset 0 while nextRecordLine moves pos on. The head and the K line do not
// show up in the result, and a line without size and CRC gives 0 for both, as in "N|0|0|". CRCs
// appear in decimal, so 89ABCDEF reads 2309737967.
std::vector<std::string> linesOf(const std::string& record) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  RecordLine line;
  while (nextRecordLine(record, pos, line))
    out.push_back(std::string(1, line.kind) + "|" + std::to_string(line.size) + "|" +
                  std::to_string(line.crc) + "|" + std::string(line.text));
  return out;
}
}  // namespace

TEST(InstallRecord, WrittenAsDocumented) {
  std::string r = sample();
  std::string body =
      "LibWeave installation record 1\r\nV 1.0 PR 1.0\r\nP C:\\PureBasic\\\r\n"
      "T C:\\Users\\u\\AppData\\Roaming\\PureBasic\\Tools.prefs\r\n"
      "C C:\\PureBasic\\LibWeave\\LibWeave.exe\r\nN\r\nD Examples\\\r\n"
      "F 1234 89ABCDEF LibWeave.exe\r\nF 0 00000000 Examples\\Empty.pb\r\n"
      "H 77 00000001 Residents\\LibWeave.res\r\nM 5 FFFFFFFF Help\\LibWeave.chm\r\n";
  // Has to end the test on a mismatch: with a record shorter than body, the substr below would
  // throw instead of reporting a difference.
  ASSERT_EQ(r.substr(0, body.size()), body);
  char check[16];
  // The check covers the bytes before the K line, head and line ends included, starting from 0.
  // The line takes 12 characters (K, a blank, eight digits, CR LF), so 16 bytes leave room for the
  // closing zero.
  std::snprintf(check, sizeof check, "K %08X\r\n",
                crc32Update(0, reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  EXPECT_EQ(r.substr(body.size()), check);
  EXPECT_TRUE(readRecord(r));
  EXPECT_EQ(linesOf(r),
            (std::vector<std::string>{
                "V|0|0|1.0 PR 1.0", "P|0|0|C:\\PureBasic\\",
                "T|0|0|C:\\Users\\u\\AppData\\Roaming\\PureBasic\\Tools.prefs",
                "C|0|0|C:\\PureBasic\\LibWeave\\LibWeave.exe", "N|0|0|", "D|0|0|Examples\\",
                "F|1234|2309737967|LibWeave.exe", "F|0|0|Examples\\Empty.pb",
                "H|77|1|Residents\\LibWeave.res", "M|5|4294967295|Help\\LibWeave.chm"}));
}

// A record that is not exactly what a run wrote is never acted upon.
TEST(InstallRecord, DamagedRecordsAreRefused) {
  const std::string good = sample();
  // Flipping the lowest bit keeps the length and can leave a line that still parses: the L of
  // LibWeave.exe becomes M, a perfectly good name, so only the check can reveal it.
  auto flipped = [&](std::size_t at) {
    std::string s = good;
    s[at] ^= 0x01;
    return s;
  };
  struct Case {
    const char* name;
    std::string record;
  };
  // The head is 30 characters long, so substr(30) keeps its CR LF. Offset size() - 4 is the
  // seventh of the eight check digits, with the eighth, CR and LF behind it.
  const Case cases[] = {
      {"empty", ""},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"check line missing", good.substr(0, good.rfind("K "))},
      {"last line end missing", good.substr(0, good.size() - 2)},
      {"a bit flipped in a path", flipped(good.find("LibWeave.exe\r\nF"))},
      {"a bit flipped in a size", flipped(good.find("1234"))},
      {"a bit flipped in the check", flipped(good.size() - 4)},
      {"another head", "LibWeave installation record 2" + good.substr(30)},
      {"a line added after the check", good + "F 1 00000000 x\r\n"},
      {"a line of no kind", "LibWeave installation record 1\r\nZ x\r\nK 00000000\r\n"},
  };
  for (const Case& c : cases) EXPECT_FALSE(readRecord(c.record)) << c.name;

  // Lines that are well-formed only when each field is: a rebuilt record with any one of them
  // added (and sealed) is refused.
  const char* badLines[] = {"F 12 89abcdef x",
                            "F -1 00000000 x",
                            "F 01 00000000 x",
                            "F 4294967296 00000000 x",
                            "F 4294967300 00000000 x",
                            "F 9999999999 00000000 x",
                            "F 1 0000000 x",
                            "F 1 00000000 ",
                            "F 1 00000000",
                            "D",
                            "T",
                            "P",
                            "C",
                            "Fx",
                            "N x"};
  // Sizes are plain decimal up to 4294967295: 4294967296 is 2^32, and 4294967300 would wrap to 4
  // if the overflow went unnoticed. A lone 0 is fine, as in sample, but 01 is not, and the CRC
  // needs exactly eight upper-case digits. D, T, P and C require a text, while N must have none.
  for (const char* bad : badLines) {
    Text r;
    startRecord(r);
    // Appended raw because appendFile takes numbers and could not express a size such as 01. The
    // seal that follows matches the bad line, which leaves only the parsing to refuse the record.
    r.append(bad);
    r.append("\r\n");
    sealRecord(r);
    EXPECT_FALSE(readRecord(r.view())) << bad;
  }
}

TEST(InstallRecord, AnUpgradeKeepsTheOlderVersionsFilesAsLeftOvers) {
  Text older;
  startRecord(older);
  appendFile(older, fileLine, 1, 0x11111111, "LibWeave.exe");
  appendFile(older, fileLine, 2, 0x22222222, "Old\\Dropped.txt");
  appendFile(older, fileLine, 3, 0x33333333, "Examples\\KEPT.pb");
  appendFile(older, leftOverLine, 4, 0x44444444, "Older\\Still.txt");
  appendFile(older, helperLine, 5, 0x55555555, "Residents\\Old.res");
  appendFile(older, helperLine, 6, 0x66666666, "Residents\\New.res");
  sealRecord(older);

  Text newer;
  startRecord(newer);
  appendFile(newer, fileLine, 10, 0xAAAAAAAA, "LibWeave.exe");
  appendFile(newer, fileLine, 11, 0xBBBBBBBB, "Examples\\Kept.pb");
  appendFile(newer, helperLine, 12, 0xCCCCCCCC, "residents\\NEW.res");
  // Needs the newer F and H lines in place, since an older entry is carried only when none of them
  // names it, letter case ignored. Old\Dropped.txt turns from F into L with its old size 2 and
  // CRC, Older\Still.txt stays L through another upgrade, and the helper Residents\Old.res stays
  // H. Examples\KEPT.pb is covered by Examples\Kept.pb and is dropped.
  carryLeftOvers(newer, older.view());
  sealRecord(newer);
  ASSERT_TRUE(readRecord(newer.view()));
  EXPECT_EQ(linesOf(std::string(newer.view())),
            (std::vector<std::string>{
                "F|10|2863311530|LibWeave.exe", "F|11|3149642683|Examples\\Kept.pb",
                "H|12|3435973836|residents\\NEW.res", "L|2|572662306|Old\\Dropped.txt",
                "L|4|1145324612|Older\\Still.txt", "H|5|1431655765|Residents\\Old.res"}));

  // A damaged older record carries nothing.
  Text again;
  startRecord(again);
  std::string damaged(older.view());
  // The head and its line end take 32 bytes, so offset 40 is the fifth CRC digit of the first file
  // line. It changes from 1 to 0, still a valid digit, and only the check gives the damage away.
  damaged[40] ^= 1;
  carryLeftOvers(again, damaged);
  EXPECT_EQ(std::string(again.view()), "LibWeave installation record 1\r\n");
}

// An upgrade of an add-on of thousands of files: every older file that the new record does not
// list comes over once, in the older record's order, whatever the case of its name; a name the
// new record has (as a file, a left-over or a helper of the same kind) does not.
TEST(InstallRecord, AnUpgradeOfThousandsOfFilesCarriesEachLeftOverOnce) {
  auto page = [](int n) { return "C:\\PB\\LibWeave\\Docs\\Page" + std::to_string(n) + ".html"; };
  Text older, newer;
  startRecord(older);
  startRecord(newer);
  std::vector<std::string> expected;
  for (int n = 0; n < 3000; ++n) {
    appendFile(older, n % 7 == 0 ? leftOverLine : fileLine, n, n, page(n));
    if (n % 2 == 0) {
      // Every other page is still there, some of them with another case.
      std::string name = page(n);
      if (n % 4 == 0) std::transform(name.begin(), name.end(), name.begin(), ::toupper);
      appendFile(newer, n % 10 == 0 ? leftOverLine : fileLine, n + 1, n + 1, name);
    } else {
      expected.push_back("L|" + std::to_string(n) + "|" + std::to_string(n) + "|" + page(n));
    }
  }
  // The same name twice in the older record comes over once; a helper library the new record
  // does not have comes over as one.
  appendFile(older, fileLine, 1, 1, page(1));
  appendFile(older, helperLine, 5, 5, "C:\\PB\\Residents\\Old.res");
  appendFile(older, helperLine, 6, 6, "C:\\PB\\Residents\\A.res");
  appendFile(newer, helperLine, 7, 7, "c:\\pb\\residents\\a.RES");
  expected.push_back("H|5|5|C:\\PB\\Residents\\Old.res");
  sealRecord(older);
  std::size_t ownLines = linesOf(std::string(newer.view())).size();
  carryLeftOvers(newer, older.view());
  sealRecord(newer);
  ASSERT_TRUE(readRecord(newer.view()));
  std::vector<std::string> lines = linesOf(std::string(newer.view()));
  ASSERT_GE(lines.size(), ownLines);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + ownLines, lines.end()), expected);
}

// A run over an existing installation creates none of its folders, nor the tools file: the older
// record's say so, so that removing the add-on still removes them.
TEST(InstallRecord, ARunOverAnInstallationKeepsWhatEarlierRunsCreated) {
  Text older;
  startRecord(older);
  appendText(older, toolsFileLine, "C:\\PB\\Tools.prefs");
  appendText(older, toolsCreatedLine, "");
  appendText(older, folderLine, "C:\\PB\\LibWeave\\");
  appendText(older, folderLine, "C:\\PB\\LibWeave\\Examples\\");
  appendText(older, folderLine, "C:\\PB\\Residents\\");
  sealRecord(older);
  // createdNow stands for a run that made the tools file itself and so writes its own N line. The
  // lines are the whole record expected at the end, in order.
  struct Case {
    const char* name;
    const char* tools;
    bool createdNow;
    std::vector<std::string> lines;
  } cases[] = {
      {"the same tools file",
       "c:\\pb\\TOOLS.prefs",
       false,
       {"T|0|0|c:\\pb\\TOOLS.prefs", "N|0|0|", "D|0|0|C:\\PB\\LibWeave\\",
        "D|0|0|C:\\PB\\LibWeave\\Examples\\", "D|0|0|C:\\PB\\Residents\\",
        "D|0|0|C:\\PB\\LibWeave\\Docs\\"}},
      {"another tools file",
       "C:\\Users\\u\\Tools.prefs",
       false,
       {"T|0|0|C:\\Users\\u\\Tools.prefs", "D|0|0|C:\\PB\\LibWeave\\",
        "D|0|0|C:\\PB\\LibWeave\\Examples\\", "D|0|0|C:\\PB\\Residents\\",
        "D|0|0|C:\\PB\\LibWeave\\Docs\\"}},
      {"the tools file created again",
       "C:\\PB\\Tools.prefs",
       true,
       {"T|0|0|C:\\PB\\Tools.prefs", "N|0|0|", "D|0|0|C:\\PB\\LibWeave\\",
        "D|0|0|C:\\PB\\LibWeave\\Examples\\", "D|0|0|C:\\PB\\Residents\\",
        "D|0|0|C:\\PB\\LibWeave\\Docs\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text newer;
    startRecord(newer);
    appendText(newer, toolsFileLine, c.tools);
    if (c.createdNow) appendText(newer, toolsCreatedLine, "");
    // The T line must already be written, because the older N is carried only if both records name
    // the same tools file, ignoring case. Otherwise N would claim that a file the installation
    // merely found was created by it. An N already present is not doubled, and the folder lines
    // come over in all three cases.
    carryCreated(newer, older.view());
    // The run's own folders follow, those already listed left out (as the run writes them).
    for (const char* folder : {"C:\\PB\\libweave\\examples\\", "C:\\PB\\LibWeave\\Docs\\"})
      if (!listsLine(newer.view(), folderLine, folder)) appendText(newer, folderLine, folder);
    sealRecord(newer);
    EXPECT_EQ(linesOf(std::string(newer.view())), c.lines);
  }
  Text again;
  startRecord(again);
  std::string damaged(older.view());
  // Offset 40 is the T of Tools.prefs here; it becomes U, which leaves a well-formed line under a
  // check that no longer fits.
  damaged[40] ^= 1;
  carryCreated(again, damaged);
  EXPECT_EQ(std::string(again.view()), "LibWeave installation record 1\r\n");
}

// The help file moved on from where the run wrote it keeps its size and CRC under its new name.
TEST(InstallRecord, MovedFileTakesItsLine) {
  Text r(sample());
  // Finds the F line regardless of case, takes it out and adds an M line at the end with the same
  // size and CRC. The record reads as valid right afterwards with no sealRecord call here, so the
  // move renews the check itself.
  ASSERT_TRUE(moveFileLine(r, "examples\\EMPTY.pb", "C:\\PB\\Help\\LibWeave.chm"));
  ASSERT_TRUE(readRecord(r.view()));
  std::vector<std::string> lines = linesOf(std::string(r.view()));
  std::vector<std::string> expected = linesOf(sample());
  expected.erase(std::find(expected.begin(), expected.end(), "F|0|0|Examples\\Empty.pb"));
  expected.push_back("M|0|0|C:\\PB\\Help\\LibWeave.chm");
  EXPECT_EQ(lines, expected);
  ASSERT_TRUE(moveFileLine(r, "LIBWEAVE.EXE", "C:\\PB\\Help\\Second.chm"));
  EXPECT_EQ(linesOf(std::string(r.view())).back(), "M|1234|2309737967|C:\\PB\\Help\\Second.chm");

  // Only a file line of that name moves: not a helper's, not one that is gone; a damaged record
  // stays as it is.
  const std::string unchanged[] = {sample(), sample(),
                                   "LibWeave installation record 1\r\nK 00000000\r\n"};
  const char* from[] = {"Residents\\LibWeave.res", "Examples\\Gone.pb", "LibWeave.exe"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(from[i]);
    // A fresh copy for each name, so the comparison below shows that a refused move leaves the
    // whole text as it was, check line included.
    Text t(unchanged[i]);
    EXPECT_FALSE(moveFileLine(t, from[i], "C:\\PB\\Help\\LibWeave.chm"));
    EXPECT_EQ(std::string(t.view()), unchanged[i]);
  }
}

// The removal takes the last line of a kind, as it reads the record for its plan: a record edited
// to name a second PureBasic folder is looked at links below the one that the plan uses.
TEST(InstallRecord, LastTextOfAKind) {
  Text r;
  startRecord(r);
  appendText(r, pbFolderLine, "C:\\PB\\Residents\\");
  appendText(r, toolsFileLine, "C:\\PB\\Tools.prefs");
  appendText(r, pbFolderLine, "C:\\PB\\");
  sealRecord(r);
  EXPECT_EQ(lastText(r.view(), pbFolderLine), "C:\\PB\\");
  EXPECT_EQ(lastText(r.view(), toolsFileLine), "C:\\PB\\Tools.prefs");
  EXPECT_EQ(lastText(r.view(), versionLine), "");
  EXPECT_EQ(lastText("", pbFolderLine), "");
}
