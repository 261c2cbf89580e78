/*
 * Checks what planRemoval decides for an uninstall, working on made-up states and texts, so no
 * disk is read or written. A test describes files as Recorded rows; recordOf turns them into a
 * sealed record, and Removal hands that record, the current state of each row and the listing of
 * the installation folder to planRemoval. The states match the record's file lines by position, so
 * both must be built from the same vector. The tests then compare the plan's lists, including
 * their order, and its decision about the tools file. Smaller tests cover the path check, the
 * order of recorded files and the closing message.
 */
#include "app/removal/removal_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/install/install_record.h"
#include "app/purebasic/tools_menu.h"

using namespace RemovalPlan;
using InstallRecord::appendFile;
using InstallRecord::appendText;

namespace {
// Folder names end in a backslash: names are appended directly, and safelyBelow refuses a folder
// without it.
const std::string lw = "C:\\PB\\LibWeave\\";
const std::string pb = "C:\\PB\\";
const std::string tools = "C:\\PB\\Tools.prefs";
const std::string command = lw + "LibWeave.exe";

// One file line of a record together with the file's present state. size and crc are what the
// record claims, now is what the disk would show; a difference between them makes the file count
// as changed.
struct Recorded {
  char kind;
  std::string path;
  std::uint32_t size, crc;
  FileState now;
};

// Gives an existing file of this size and CRC. Whether it is unchanged depends on the row it
// stands in: same(21, crc) in a row recorded with size 20 is a changed file.
FileState same(std::uint32_t size, std::uint32_t crc) {
  return FileState{true, size, crc};
}
// A file that is gone appears in neither remove nor kept, as Readme.txt shows in the first test.
const FileState missing{};

// Builds the record text with file lines in the order of the vector, which is the order Removal
// uses for the states. The folders are written just as given, so a test can put forbidden ones in.
std::string recordOf(const std::vector<Recorded>& files, const std::vector<std::string>& folders,
                     bool created = false) {
  Text r;
  InstallRecord::startRecord(r);
  appendText(r, InstallRecord::versionLine, "2.0");
  appendText(r, InstallRecord::pbFolderLine, pb);
  appendText(r, InstallRecord::toolsFileLine, tools);
  appendText(r, InstallRecord::commandLine, command);
  // The line has no value; its presence alone says that the run created the tools file.
  if (created) appendText(r, InstallRecord::toolsCreatedLine, {});
  for (const std::string& f : folders) appendText(r, InstallRecord::folderLine, f);
  for (const Recorded& f : files) appendFile(r, f.kind, f.size, f.crc, f.path);
  // Sealing has to come last, because text altered after it makes planRemoval reject the record.
  InstallRecord::sealRecord(r);
  return std::string(r.view());
}

// Copies the list into strings so that one EXPECT_EQ compares length, content and order and prints
// both sides on failure.
std::vector<std::string> toVector(const TextList& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i].view());
  return out;
}

// Runs planRemoval once in its constructor, so ok and plan can be read as soon as the object
// exists. The lists that Facts points to are members and outlive the call.
struct Removal {
  std::vector<FileState> states;
  TextList below, links;
  Plan plan;
  bool ok = false;
  Removal(const std::string& record, const std::vector<Recorded>& files,
          const std::vector<std::string>& filesBelow, bool toolsExists = false,
          const std::string& toolsBytes = "", const std::string& spared = "",
          const std::vector<std::string>& linksBelow = {}) {
    // Only the present state is taken from each row; the recorded size and CRC reach the planner
    // through the record text alone.
    for (const Recorded& f : files) states.push_back(f.now);
    for (const std::string& f : filesBelow) below.append(f);
    for (const std::string& f : linksBelow) links.append(f);
    Facts facts;
    facts.lwFolder = lw;
    facts.record = record;
    facts.states = states;
    facts.filesBelow = &below;
    facts.linksBelow = &links;
    facts.toolsExists = toolsExists;
    facts.toolsBytes = toolsBytes;
    facts.spared = spared;
    ok = planRemoval(facts, plan);
  }
};

// A tools file with other tools before and after the add-on's entry, registered as a run does.
std::string registeredTools(const std::string& original) {
  Text out;
  // An empty original is passed as a file that does not exist, so registration starts a new one.
  // EXPECT is used because ASSERT returns without a value, which does not compile in a function
  // returning a string.
  EXPECT_TRUE(ToolsMenu::registration(out, original, !original.empty(), lw));
  return std::string(out.view());
}

// Starts with a UTF-8 byte order mark. The ToolsFile test expects these exact bytes back after
// registering and unregistering, so the mark and the line ends must survive both.
const std::string otherTools =
    "\xEF\xBB\xBF; PureBasic IDE ToolsMenu Configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = 1\r\n"
    ";\r\n;\r\n[Tool_0]\r\nCommand = C:\\Tools\\Before.exe\r\nMenuItemName = Before\r\n";
}  // namespace

TEST(RemovalPlan, UnchangedFilesGoChangedAndOwnFilesStay) {
  std::vector<Recorded> files = {
      {'F', lw + "LibWeave.exe", 100, 0x11111111, same(100, 0x11111111)},
      {'F', lw + "Examples\\Example1.pb", 20, 0x22222222, same(21, 0x22222222)},  // longer
      {'F', lw + "Examples\\Example2.pb", 20, 0x33333333, same(20, 0x33333334)},  // other bytes
      {'F', lw + "Readme.txt", 5, 0x44444444, missing},
      {'L', lw + "Old\\Dropped.txt", 7, 0x55555555, same(7, 0x55555555)},
      {'H', pb + "Residents\\LibWeave.res", 9, 0x66666666, same(9, 0x66666666)},
      {'H', pb + "PureLibraries\\UserLibraries\\LibWeaveLib", 9, 0x77777777, same(8, 1)},
      {'M', pb + "Help\\LibWeave.chm", 3, 0x88888888, same(3, 0x88888888)},
  };
  // The folders are recorded with parents before children and with More apart from its parent, so
  // the expected order cannot come from copying the record.
  std::string record = recordOf(
      files, {lw, lw + "Examples\\", lw + "Old\\", lw + "Examples\\More\\", pb + "Residents\\"});
  // What a listing of the folder would find. EXAMPLE1.PB is spelled in another case and must still
  // match its recorded line, or it would be kept a second time as a user's file. The last three
  // names stand on no file line, yet belong to the installation.
  Removal run(record, files,
              {lw + "LibWeave.exe", lw + "examples\\EXAMPLE1.PB", lw + "Examples\\Example2.pb",
               lw + "Old\\Dropped.txt", lw + "Mine.txt", lw + "Examples\\More\\Notes.txt",
               lw + "APILIST.TXT", lw + "LibWeave.prefs", lw + "LibWeave.record"});
  ASSERT_TRUE(run.ok);
  // Unchanged recorded files come first in record order, whatever their kind, then the
  // installation's own unrecorded files, with the record at the end.
  EXPECT_EQ(toVector(run.plan.remove),
            (std::vector<std::string>{lw + "LibWeave.exe", lw + "Old\\Dropped.txt",
                                      pb + "Residents\\LibWeave.res", pb + "Help\\LibWeave.chm",
                                      lw + "APILIST.TXT", lw + "LibWeave.prefs",
                                      lw + "LibWeave.record"}));
  // One file differs in size (21 against 20), one only in the last digit of its CRC; either is
  // enough to keep it. Kept files are named as the record spells them, then the user's files
  // follow.
  EXPECT_EQ(toVector(run.plan.kept),
            (std::vector<std::string>{lw + "Examples\\Example1.pb", lw + "Examples\\Example2.pb",
                                      pb + "PureLibraries\\UserLibraries\\LibWeaveLib",
                                      lw + "Mine.txt", lw + "Examples\\More\\Notes.txt"}));
  // Subfolders come before their parents, since a folder can only be deleted when empty. More is
  // listed although Notes.txt stays in it, so being in this list does not mean that a folder will
  // be empty.
  EXPECT_EQ(toVector(run.plan.folders),
            (std::vector<std::string>{lw + "Examples\\More\\", lw + "Examples\\", lw + "Old\\", lw,
                                      pb + "Residents\\"}));
}

// An installation of thousands of files: each unchanged one goes and each changed one stays, once,
// in record order, a file listed twice (another case) counts once, and the user's files below the
// folder, whatever their case, stay after the recorded ones.
TEST(RemovalPlan, ThousandsOfFilesEachPlannedOnce) {
  std::vector<Recorded> files;
  std::vector<std::string> below, removed, kept;
  for (int n = 0; n < 3000; ++n) {
    std::string path =
        lw + "Docs\\Folder" + std::to_string(n % 30) + "\\Page" + std::to_string(n) + ".html";
    // Every third file is changed: for n = 3 the record says CRC 3 and the disk 4. That gives 1000
    // kept and 2000 removed files.
    bool changed = n % 3 == 0;
    files.push_back(
        {'F', path, 10, std::uint32_t(n), same(10, std::uint32_t(changed ? n + 1 : n))});
    // Even pages are listed in another case. lw has 15 characters and "Docs" 4, so substr(19)
    // starts at the backslash before the page's folder, and the new beginning replaces exactly
    // what was cut.
    below.push_back(n % 2 ? path : "c:\\pb\\libweave\\DOCS" + path.substr(lw.size() + 4));
    (changed ? kept : removed).push_back(path);
  }
  // Page 1 again in other letters. It is unchanged and already in removed, so nothing is added to
  // the expected lists.
  files.push_back({'F', lw + "docs\\folder1\\PAGE1.HTML", 10, 1, same(10, 1)});
  for (int n = 0; n < 50; ++n) {
    // These are in the listing but not in the record. They join kept after all recorded files,
    // which fixes their expected place.
    below.push_back(lw + "Docs\\Folder7\\Mine" + std::to_string(n) + ".txt");
    kept.push_back(below.back());
  }
  Removal run(recordOf(files, {lw, lw + "Docs\\"}), files, below);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(toVector(run.plan.remove), removed);
  EXPECT_EQ(toVector(run.plan.kept), kept);
}

// A link on a recorded file's way, or at its place, stays with whatever lies behind it: named once
// among the kept items, nothing behind it removed, however exactly its size and CRC are given. A
// link below the installation folder is kept, even where it has the name of a file that every
// installation has.
TEST(RemovalPlan, LinksStayWithWhatLiesBehindThem) {
  // linkEnd is the length of the path up to the end of the link, so the first linkEnd characters
  // name the link. For Example1.pb it is 23, the length of C:\PB\LibWeave\Examples.
  auto linkAt = [](const std::string& link) {
    FileState s;
    s.linkEnd = link.size();
    return s;
  };
  const std::string examples = lw + "Examples";
  std::vector<Recorded> files = {
      {'F', lw + "LibWeave.exe", 100, 1, same(100, 1)},
      {'F', examples + "\\Example1.pb", 20, 2, linkAt(examples)},
      {'F', examples + "\\Sub\\Example2.pb", 20, 3, linkAt(examples)},
      {'F', lw + "Readme.txt", 5, 4, linkAt(lw + "Readme.txt")},  // the file itself
      {'H', pb + "Residents\\LibWeave.res", 9, 5, linkAt(pb + "Residents")},
      {'H', pb + "PureLibraries\\UserLibraries\\LibWeaveLib", 9, 6, same(9, 6)},
  };
  std::string record = recordOf(files, {lw, lw + "Examples\\"});
  // Examples and Readme.txt are reported both by the states and by the list of links, and must
  // still be kept once. APILIST.TXT is known only from the list, which overrides the removal it
  // would otherwise get.
  Removal run(record, files, {lw + "LibWeave.exe", lw + "LibWeave.record", lw + "Mine.txt"}, false,
              "", "", {examples, lw + "Readme.txt", lw + "APILIST.TXT"});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(toVector(run.plan.remove),
            (std::vector<std::string>{lw + "LibWeave.exe",
                                      pb + "PureLibraries\\UserLibraries\\LibWeaveLib",
                                      lw + "LibWeave.record"}));
  EXPECT_EQ(toVector(run.plan.kept),
            (std::vector<std::string>{examples, lw + "Readme.txt", pb + "Residents",
                                      lw + "APILIST.TXT", lw + "Mine.txt"}));
}

// A record is text in a folder: one edited by hand, its check made to fit, must not reach any
// file an installation does not write, however exactly its size and CRC are given.
TEST(RemovalPlan, OnlyPlacesAnInstallationWritesAreTouched) {
  // Every row records size 1 and CRC 2 and finds just that, so only its place can stop a removal.
  const FileState there = same(1, 2);
  // F and L lines count only below the installation folder, H lines only directly in the add-on
  // folders of PureBasic, and the M line only for the one help file. Paths with "..", a device
  // name, the folder itself and a sibling sharing the folder's first letters are refused.
  std::vector<Recorded> files = {
      {'F', "C:\\Windows\\System32\\kernel32.dll", 1, 2, there},
      {'F', lw + "..\\Tools.prefs", 1, 2, there},
      {'F', lw + "Examples\\..\\..\\PureBasic.exe", 1, 2, there},
      {'F', lw + "NUL", 1, 2, there},
      {'F', lw, 1, 2, there},
      {'L', "C:\\PB\\LibWeaveOther\\x.txt", 1, 2, there},
      {'H', pb + "PureBasic.exe", 1, 2, there},
      {'H', pb + "Residents\\Sub\\x.res", 1, 2, there},
      {'H', pb + "Residents\\..\\PureBasic.exe", 1, 2, there},
      {'H', "C:\\Windows\\Residents\\x.res", 1, 2, there},
      {'M', pb + "Help\\Other.chm", 1, 2, there},
      {'M', "C:\\Windows\\Help\\LibWeave.chm", 1, 2, there},
      {'F', lw + "Fine.txt", 1, 2, there},
  };
  std::string record =
      recordOf(files, {"C:\\Windows\\", lw + "..\\", pb, "C:\\PBX\\", lw + "Docs"});
  Removal run(record, files, {lw + "Fine.txt"});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(toVector(run.plan.remove), (std::vector<std::string>{lw + "Fine.txt"}));
  // Refused lines are dropped without a word; they are not reported as kept.
  EXPECT_TRUE(toVector(run.plan.kept).empty());
  EXPECT_EQ(toVector(run.plan.folders), (std::vector<std::string>{lw}));
}

TEST(RemovalPlan, AMissingOrDamagedRecordRemovesNothing) {
  std::vector<Recorded> files = {{'F', lw + "LibWeave.exe", 1, 2, same(1, 2)}};
  std::string good = recordOf(files, {lw});
  std::string flipped = good;
  // Flips the case of one letter, L to l. Windows would take it for the same path, but the check
  // covers the exact bytes.
  flipped[good.find("LibWeave.exe")] ^= 0x20;
  // The new line goes in before the last 12 bytes, so the record still ends as sealRecord left it
  // while its content has grown.
  std::string added =
      good.substr(0, good.size() - 12) + "F 1 00000002 C:\\x\r\n" + good.substr(good.size() - 12);
  for (const std::string& record : {std::string(), good.substr(0, good.size() - 1), flipped, added,
                                    std::string("LibWeave installation record 1\r\n")}) {
    // The tools file exists and holds the entry, so the expected ToolsChange::none comes from the
    // bad record and not from a lack of work.
    Removal run(record, files, {lw + "LibWeave.exe", lw + "LibWeave.record"}, true,
                registeredTools(otherTools));
    // A failed plan must also be empty, so that even a caller acting on it would change nothing.
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.plan.remove.size(), 0u);
    EXPECT_EQ(run.plan.kept.size(), 0u);
    EXPECT_EQ(run.plan.folders.size(), 0u);
    EXPECT_EQ(run.plan.tools, ToolsChange::none);
  }
}

// The spared file matches without regard to case. It is unchanged and would otherwise be removed,
// but it goes into neither list, so the user is not told that it was kept.
TEST(RemovalPlan, TheRunningUninstallerIsLeftToItself) {
  std::vector<Recorded> files = {{'F', lw + "Uninstall.exe", 1, 2, same(1, 2)},
                                 {'F', lw + "LibWeave.exe", 1, 2, same(1, 2)}};
  Removal run(recordOf(files, {lw}), files, {lw + "Uninstall.exe", lw + "LibWeave.exe"}, false, "",
              lw + "UNINSTALL.exe");
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(toVector(run.plan.remove), (std::vector<std::string>{lw + "LibWeave.exe"}));
  EXPECT_TRUE(toVector(run.plan.kept).empty());
}

// The states given to planRemoval must follow this order, which runs through all kinds in one
// sequence and is not grouped by kind.
TEST(RemovalPlan, RecordedFilesAreListedInRecordOrder) {
  std::vector<Recorded> files = {{'F', lw + "a", 1, 2, missing},
                                 {'H', pb + "Residents\\b.res", 1, 2, missing},
                                 {'L', lw + "c", 1, 2, missing},
                                 {'M', pb + "Help\\LibWeave.chm", 1, 2, missing}};
  TextList listed;
  recordedFiles(recordOf(files, {lw}), listed);
  EXPECT_EQ(toVector(listed), (std::vector<std::string>{lw + "a", pb + "Residents\\b.res", lw + "c",
                                                        pb + "Help\\LibWeave.chm"}));
}

// The tools file: the entry's inverse, and a file the run created removed only when nothing but
// the entry was ever added to it.
TEST(RemovalPlan, ToolsFile) {
  std::string fresh = registeredTools("");
  Text withLater;
  // Adds a second tool, from another folder, to the file the run created; that tool must outlive
  // the removal.
  ASSERT_TRUE(ToolsMenu::registration(withLater, fresh, true, "C:\\Later\\"));
  std::string later(withLater.view());
  Text expectedLater;
  ASSERT_TRUE(ToolsMenu::unregistration(expectedLater, later, command));
  std::string unregisteredOthers = otherTools;
  // With the entry absent, nothing is done. With it present, the file is removed if the record
  // says the run created it and nothing else is in it; otherwise it is rewritten without the
  // entry, even if that leaves ToolCount = 0.
  struct Case {
    const char* name;
    bool created, exists;
    std::string bytes;
    ToolsChange change;
    std::string content;
  } cases[] = {
      {"registered into the user's file", false, true, registeredTools(otherTools),
       ToolsChange::rewrite, unregisteredOthers},
      {"created by the run, unchanged", true, true, fresh, ToolsChange::remove, ""},
      {"created by the run, a tool added later", true, true, later, ToolsChange::rewrite,
       std::string(expectedLater.view())},
      {"made by the run but not recorded as made", false, true, fresh, ToolsChange::rewrite,
       "; PureBasic IDE ToolsMenu Configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = 0\r\n"},
      {"the entry taken out by hand", false, true, otherTools, ToolsChange::none, ""},
      {"created, the entry taken out by hand", true, true,
       "; PureBasic IDE ToolsMenu Configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = 0\r\n",
       ToolsChange::none, ""},
      {"no file any more", true, false, "", ToolsChange::none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Recorded> none;
    Removal run(recordOf(none, {lw}, c.created), none, {}, c.exists, c.bytes);
    ASSERT_TRUE(run.ok);
    // The path is taken from the record and is set even where the file needs no change.
    EXPECT_EQ(std::string(run.plan.toolsFile.view()), tools);
    EXPECT_EQ(run.plan.tools, c.change);
    EXPECT_EQ(std::string(run.plan.toolsContent.view()), c.content);
  }
}

// The comparison ignores case, and the path must go on after the folder's closing backslash. Any
// "..", a colon or an empty part in the rest refuses it, as does a folder that is empty or has no
// closing backslash.
TEST(RemovalPlan, SafelyBelow) {
  struct Case {
    std::string path, folder;
    bool below;
  } cases[] = {
      {lw + "a.txt", lw, true},
      {"c:\\pb\\libweave\\Sub\\a.txt", lw, true},
      {lw, lw, false},
      {"C:\\PB\\LibWeave", lw, false},
      {"C:\\PB\\LibWeaveX\\a", lw, false},
      {lw + "..\\a", lw, false},
      {lw + "a\\..\\..\\b", lw, false},
      {lw + "D:\\a", lw, false},
      {lw + "\\a", lw, false},
      {lw + "a", "C:\\PB\\LibWeave", false},
      {lw + "a", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(safelyBelow(c.path, c.folder), c.below) << c.path;
}

TEST(RemovalPlan, CompletionText) {
  TextList kept;
  Text out;
  removalText(out, lw, kept);
  EXPECT_EQ(std::string(out.view()), "LibWeave was removed from C:\\PB\\LibWeave\\.");
  kept.append(lw + "Mine.txt");
  kept.append(pb + "Residents\\LibWeave.res");
  // The same Text is used again: the second message must replace the first, not follow it. Names
  // are separated by line feeds, with none after the last.
  removalText(out, lw, kept);
  EXPECT_EQ(std::string(out.view()),
            "LibWeave was removed from C:\\PB\\LibWeave\\.\n"
            "These files were changed or added after the installation and were kept:\n"
            "C:\\PB\\LibWeave\\Mine.txt\nC:\\PB\\Residents\\LibWeave.res");
}
