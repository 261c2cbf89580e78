/*
 * Checks how a PureBasic folder, its tools file and a LibWeave folder are worked out from registry
 * command values, the text of a tools file and command options. The first tests parse one value or
 * one file text at a time; the completion tests then feed parsed associations through the order of
 * the sources. Disk, application data and the tools file are faked there by plain functions that
 * read one global World pointer. Each completion case must therefore point world at its own World
 * before the call, and resets it to null afterwards.
 */
#include "app/purebasic/folder_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FolderSearch;

namespace {
// The program's folder has a blank in it, so the quotes must be honoured to find its end. Of the
// options /P, /T, /A and /H, the tests expect the path after /A as the tools file. ideTools below
// must spell the same path.
const std::string ideValue =
    "\"C:\\Program Files\\PureBasic\\PureBasic.exe\" \"%1\" /P \"C:\\Users\\u\\AppData\\Roaming"
    "\\PureBasic\\PureBasic.prefs\" /T \"C:\\Users\\u\\AppData\\Roaming\\PureBasic\\Templates"
    ".prefs\" /A \"C:\\Users\\u\\AppData\\Roaming\\PureBasic\\Tools.prefs\" /H \"C:\\Users\\u\\"
    "AppData\\Roaming\\PureBasic\\History.prefs\"";
}  // namespace

TEST(Association, GivesTheProgramsFolderAndTheToolsFile) {
  struct Case {
    const char* name;
    std::string value;  // the bytes the registry gave, as many as it reported
    // The folder keeps its closing backslash and is empty when the program has none: both
    // PureBasic.exe and C:/PB/PureBasic.exe give "". The tools file is empty when no separate /A
    // argument is followed by a path.
    std::string folder, toolsFile;
  };
  // The folder is 604 characters long: 3 for the drive and root, 600 letters and the closing
  // backslash.
  const std::string longFolder = "C:\\" + std::string(600, 'p') + "\\";
  // An unquoted program ends at an .exe, in either case, that a blank or the end of the text
  // follows, so D:\x.exes\PureBasic.EXE is not cut at "x.exe". Without such an .exe it ends at the
  // first blank. Values with zero bytes are built with an explicit length, because a plain literal
  // would stop at the first zero: 27 takes in the terminator after the 26 characters of the short
  // form, and 40 also takes in the 13 characters of junk behind it, whose /A must not be seen.
  const Case cases[] = {
      {"short form with terminator", std::string("\"C:\\PB\\PureBasic.exe\" \"%1\"\0", 27),
       "C:\\PB\\", ""},
      {"short form without terminator", "\"C:\\PB\\PureBasic.exe\" \"%1\"", "C:\\PB\\", ""},
      {"folder with blanks", "\"C:\\Program Files\\PureBasic\\PureBasic.exe\" \"%1\"",
       "C:\\Program Files\\PureBasic\\", ""},
      {"the editor's long form", ideValue, "C:\\Program Files\\PureBasic\\",
       "C:\\Users\\u\\AppData\\Roaming\\PureBasic\\Tools.prefs"},
      {"unquoted program keeps its drive", "C:\\PB\\PureBasic.exe \"%1\"", "C:\\PB\\", ""},
      {"unquoted program with blanks in its folders",
       "C:\\Program Files\\PureBasic\\PureBasic.exe \"%1\" /A C:\\T.prefs",
       "C:\\Program Files\\PureBasic\\", "C:\\T.prefs"},
      {"unquoted, .exe inside a folder name does not end it", "D:\\x.exes\\PureBasic.EXE",
       "D:\\x.exes\\", ""},
      {"unquoted without .exe: up to the first blank", "C:\\PB\\PureBasic %1", "C:\\PB\\", ""},
      {"unquoted, a later quoted .exe is another argument", "C:\\PB\\PureBasic \"D:\\x.exe\"",
       "C:\\PB\\", ""},
      {"unquoted tools file", "C:\\PB\\PureBasic.exe \"%1\" /A D:\\T.prefs /H x", "C:\\PB\\",
       "D:\\T.prefs"},
      {"option letter in lower case", "\"C:\\PB\\PureBasic.exe\" /a \"D:\\t.prefs\"", "C:\\PB\\",
       "D:\\t.prefs"},
      {"tabs separate too", "\"C:\\PB\\PureBasic.exe\"\t/A\t\"D:\\t.prefs\"", "C:\\PB\\",
       "D:\\t.prefs"},
      {"first /A counts", "\"C:\\PB\\PureBasic.exe\" /A \"D:\\1\" /A \"D:\\2\"", "C:\\PB\\",
       "D:\\1"},
      {"/A at the end names nothing", "\"C:\\PB\\PureBasic.exe\" \"%1\" /A", "C:\\PB\\", ""},
      {"/A inside an argument is no option", "\"C:\\PB\\PureBasic.exe\" x/A /AB \"D:\\n\"",
       "C:\\PB\\", ""},
      {"leading blanks", "   \"C:\\PB\\PureBasic.exe\" \"%1\"", "C:\\PB\\", ""},
      {"a value longer than any fixed buffer", "\"" + longFolder + "PureBasic.exe\" \"%1\"",
       longFolder, ""},
      {"unclosed quote runs to the end", "\"C:\\PB\\PureBasic.exe", "C:\\PB\\", ""},
      {"no backslash", "\"PureBasic.exe\" \"%1\"", "", ""},
      {"only the backslash separates folders", "\"C:/PB/PureBasic.exe\" \"%1\"", "", ""},
      {"empty", "", "", ""},
      {"blanks only", "  \t ", "", ""},
      {"text ends at the first zero byte",
       std::string("\"C:\\PB\\PureBasic.exe\" \"%1\"\0 /A \"D:\\junk\"", 40), "C:\\PB\\", ""},
      {"zero inside the program", std::string("\"C:\\PB\\\0PureBasic.exe\" \"%1\"", 27), "C:\\PB\\",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Association a;
    // A leftover path shows that reading a value without /A clears the field rather than leaving
    // it as it was.
    a.toolsFile = "stale";
    readAssociation(a, c.value);
    EXPECT_EQ(std::string(a.folder.view()), c.folder);
    EXPECT_EQ(std::string(a.toolsFile.view()), c.toolsFile);
  }
}

// The two families try the same three keys in opposite order, so the current user's key is in the
// middle for both. The order matters because the completion takes the first association whose
// folder exists.
TEST(Association, EachFamilyReadsItsOwnKeyFirstThenTheUsersThenTheOthers) {
  const AssociationKey* nt = associationKeys(true);
  const AssociationKey* classic = associationKeys(false);
  const AssociationKey ntExpected[] = {{Hive::classesRoot, applicationsKey},
                                       {Hive::currentUser, classesKey},
                                       {Hive::localMachine, classesKey}};
  const AssociationKey classicExpected[] = {{Hive::localMachine, classesKey},
                                            {Hive::currentUser, classesKey},
                                            {Hive::classesRoot, applicationsKey}};
  // The expected lists have three entries each, so associationKeyCount must not grow beyond 3
  // without adding to them, or this loop reads past their end.
  for (std::size_t i = 0; i < associationKeyCount; ++i) {
    EXPECT_EQ(nt[i].hive, ntExpected[i].hive) << i;
    EXPECT_EQ(std::string(nt[i].path), ntExpected[i].path) << i;
    EXPECT_EQ(classic[i].hive, classicExpected[i].hive) << i;
    EXPECT_EQ(std::string(classic[i].path), classicExpected[i].path) << i;
  }
  // The loop compares the lists with these same constants and would not notice a change in their
  // text, so the text itself is checked here.
  EXPECT_EQ(std::string(classesKey), "Software\\Classes\\PureBasic.exe\\shell\\open\\command");
  EXPECT_EQ(std::string(applicationsKey), "Applications\\PureBasic.exe\\shell\\open\\command");
}

namespace {
struct ToolsCase {
  const char* name;
  std::string file;
  // True with an empty folder is a result of its own: the tool is listed, but its command is
  // missing, empty or has no backslash. The completion treats that differently from a tool that is
  // not listed.
  bool found;
  const char* folder;
};

const ToolsCase toolsCases[] = {
    {"recorded",
     "; PureBasic IDE ToolsMenu Configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = 1\r\n;\r\n;\r\n"
     "[Tool_1]\r\nCommand = \"D:\\Tools\\LibWeave\\LibWeave.exe\"\r\nArguments = \r\n"
     "MenuItemName = LibWeave\r\n",
     true, "D:\\Tools\\LibWeave\\"},
    {"unquoted command",
     "[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = LibWeave\nCommand = "
     "D:\\X\\LibWeave.exe\n",
     true, "D:\\X\\"},
    {"second of three",
     "[ToolsInfo]\nToolCount = 3\n[Tool_1]\nMenuItemName = Other\nCommand = C:\\O\\o.exe\n"
     "[Tool_2]\nMenuItemName = LibWeave\nCommand = \"C:\\L2\\LibWeave.exe\"\n"
     "[Tool_3]\nMenuItemName = LibWeave\nCommand = \"C:\\L3\\LibWeave.exe\"\n",
     true, "C:\\L2\\"},
    {"beyond the count",
     "[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = Other\n"
     "[Tool_2]\nMenuItemName = LibWeave\nCommand = \"C:\\L2\\LibWeave.exe\"\n",
     false, ""},
    {"empty command", "[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = LibWeave\nCommand = \n",
     true, ""},
    {"no command", "[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = LibWeave\n", true, ""},
    {"backslash-free command",
     "[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = LibWeave\nCommand = LibWeave.exe\n",
     true, ""},
    {"lower case name",
     "[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = libweave\nCommand = C:\\L\\x\n", false,
     ""},
    {"trailing space",
     "[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = LibWeave \nCommand = C:\\L\\x\n", false,
     ""},
    {"trailing space before CR LF",
     "[ToolsInfo]\r\nToolCount = 1\r\n[Tool_1]\r\nMenuItemName = LibWeave \r\nCommand = "
     "C:\\L\\x\r\n",
     false, ""},
    {"groups and keys in other case",
     "[toolsinfo]\nTOOLCOUNT = 1\n[TOOL_1]\nmenuitemname = LibWeave\ncommand = "
     "\"C:\\L\\LibWeave.exe\"\n",
     true, "C:\\L\\"},
    {"no ToolsInfo", "[Tool_1]\nMenuItemName = LibWeave\nCommand = C:\\L\\x\n", false, ""},
    {"count zero",
     "[ToolsInfo]\nToolCount = 0\n[Tool_1]\nMenuItemName = LibWeave\nCommand = C:\\L\\x\n", false,
     ""},
    {"negative count",
     "[ToolsInfo]\nToolCount = -3\n[Tool_1]\nMenuItemName = LibWeave\nCommand = C:\\L\\x\n", false,
     ""},
    {"missing group in between",
     "[ToolsInfo]\nToolCount = 3\n[Tool_3]\nMenuItemName = LibWeave\nCommand = \"C:\\L3\\x.exe\"\n",
     true, "C:\\L3\\"},
    {"key of the next group does not leak",
     "[ToolsInfo]\nToolCount = 2\n[Tool_1]\n[Tool_2]\nMenuItemName = LibWeave\nCommand = "
     "C:\\B\\x\n",
     true, "C:\\B\\"},
    {"a quote inside the folder cuts it",
     "[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = LibWeave\nCommand = "
     "\"C:\\A\"B\\x.exe\"\n",
     true, "C:\\A"},
    {"empty file", "", false, ""},
    {"huge count, early match",
     "[ToolsInfo]\nToolCount = 2147483647\n[Tool_1]\nMenuItemName = LibWeave\nCommand = C:\\Q\\x\n",
     true, "C:\\Q\\"},
    // Without a match the walk must not visit two thousand million absent groups.
    {"huge count, no match",
     "[ToolsInfo]\nToolCount = 2147483647\n[Tool_1]\nMenuItemName = Other\n", false, ""},
    {"huge count, late match",
     "[ToolsInfo]\nToolCount = 2147483647\n[Tool_1]\nMenuItemName = Other\n[Tool_2147483647]\n"
     "MenuItemName = LibWeave\nCommand = C:\\Z\\x\n",
     true, "C:\\Z\\"},
    // The lowest matching number wins, whatever the order of the groups in the file.
    {"lowest number first",
     "[ToolsInfo]\nToolCount = 9\n[Tool_7]\nMenuItemName = LibWeave\nCommand = C:\\Seven\\x\n"
     "[TOOL_4]\nMenuItemName = LibWeave\nCommand = C:\\Four\\x\n",
     true, "C:\\Four\\"},
    {"group beyond the count",
     "[ToolsInfo]\nToolCount = 2\n[Tool_3]\nMenuItemName = LibWeave\nCommand = C:\\L\\x\n", false,
     ""},
    {"the editor's numbering from 0",
     "\xEF\xBB\xBF[ToolsInfo]\r\nToolCount = 2\r\n;\r\n;\r\n[Tool_0]\r\nCommand = C:\\A.exe\r\n"
     "MenuItemName = LibWeave\r\n[Tool_1]\r\nMenuItemName = Other\r\n",
     true, "C:\\"},
    {"group at the count, where an earlier installer put it",
     "[ToolsInfo]\nToolCount = 2\n[Tool_0]\nMenuItemName = A\n[Tool_2]\nMenuItemName = LibWeave\n"
     "Command = C:\\G\\LibWeave.exe\n",
     true, "C:\\G\\"},
    {"byte-order mark before the first header",
     "\xEF\xBB\xBF[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = LibWeave\nCommand = "
     "C:\\M\\x\n",
     true, "C:\\M\\"},
    {"a mark elsewhere is part of the line",
     "\n\xEF\xBB\xBF[ToolsInfo]\nToolCount = 1\n[Tool_1]\nMenuItemName = LibWeave\nCommand = "
     "C:\\M\\x\n",
     false, ""},
    {"leading zero is another group",
     "[ToolsInfo]\nToolCount = 5\n[Tool_05]\nMenuItemName = LibWeave\nCommand = C:\\L\\x\n", false,
     ""},
};
}  // namespace

TEST(ToolsPrefsLookup, FindsTheFirstLibWeaveTool) {
  for (const ToolsCase& c : toolsCases) {
    SCOPED_TRACE(c.name);
    ScannedPreferences prefs(c.file);
    PreviousInstall got = findToolFolder(prefs);
    // Both parts are compared, since an empty folder alone does not tell a listed tool without a
    // usable command from no tool at all.
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(std::string(got.folder.view()), c.folder);
  }
}

namespace {
// Fakes for the completion: what the registry and the disk hold in one case.
struct World {
  // Written with the closing backslash, as the search asks for them.
  std::vector<std::string> folders = {};  // folders that exist
  std::vector<std::string> files = {};    // files that exist
  std::string appData = {};               // the user's application data, or empty
  bool recorded = false;                  // the tools file records an installation
  std::string recordedFolder = {};
  // Lets a case check that a file was left alone, which the resulting folders alone would not
  // always show.
  std::vector<std::string> toolsRead = {};  // the tools files the search read
};
// The lookups are plain function pointers and cannot carry state, so they reach the current case
// through this pointer. They use it without a null check, so it must be set before any of them is
// called.
World* world = nullptr;

// The comparison is exact, case and closing backslash included. A path in a World must be spelled
// just as the search builds it, or it counts as absent.
bool contains(const std::vector<std::string>& list, std::string_view s) {
  for (const std::string& x : list)
    if (x == s) return true;
  return false;
}
bool fakeFolder(std::string_view path) {
  return contains(world->folders, path);
}
bool fakeFile(std::string_view path) {
  return contains(world->files, path);
}
// The view points into the current World, so it is valid only while that World lives and its
// appData is unchanged.
std::string_view fakeAppData() {
  return world->appData;
}
// Notes the path first and then gives the same answer for any path. A wrong path therefore shows
// up in toolsRead, not in the folder returned.
PreviousInstall fakePrevious(std::string_view toolsFile) {
  world->toolsRead.emplace_back(toolsFile);
  PreviousInstall p;
  p.found = world->recorded;
  p.folder = world->recordedFolder;
  return p;
}
// The order must follow the members of FolderLookups. The folder and file fakes have the same
// signature, so swapping them would still compile.
constexpr FolderLookups fakes = {&fakeFolder, &fakeFile, &fakeAppData, &fakePrevious};

// Parses the values into entries by position, as if each had been read from the key at that index.
// Entries without a value stay as constructed, and values beyond associationKeyCount are ignored.
// With {"", ideValue}, entry 0 names no folder and entry 1 holds the editor's long form.
Associations associations(const std::vector<std::string>& values) {
  Associations found;
  for (std::size_t i = 0; i < values.size() && i < associationKeyCount; ++i)
    readAssociation(found.entry[i], values[i]);
  return found;
}

// Has no /A, so it names a folder but no tools file.
const std::string shortPb = "\"C:\\PB\\PureBasic.exe\" \"%1\"";
const std::string appData = "C:\\Users\\u\\AppData\\Roaming\\";
// Built from appData, which must stay defined above it: globals in one file are initialised in the
// order of their definitions.
const std::string ideTools = appData + "PureBasic\\Tools.prefs";
}  // namespace

TEST(FolderCompletion, PureBasicFolderIsTheFirstAssociationThatExists) {
  struct Case {
    const char* name;
    std::vector<std::string> values;  // in the order the keys are read
    std::vector<std::string> folders;
    std::string pb;
  };
  const Case cases[] = {
      {"the family's own key", {shortPb, "", ""}, {"C:\\PB\\"}, "C:\\PB\\"},
      {"the user's key when the family's is missing",
       {"", ideValue, ""},
       {"C:\\Program Files\\PureBasic\\"},
       "C:\\Program Files\\PureBasic\\"},
      {"a later key when the first names a folder that is gone",
       {shortPb, "", "\"D:\\New\\PureBasic.exe\" \"%1\""},
       {"D:\\New\\"},
       "D:\\New\\"},
      {"none exists: the first named, so the run can say it is missing",
       {"", "\"E:\\Gone\\PureBasic.exe\"", shortPb},
       {},
       "E:\\Gone\\"},
      {"nothing anywhere", {"", "", ""}, {"C:\\PB\\"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.folders = c.folders;
    world = &w;
    // The string is made within the same expression, while the temporary Associations still
    // exists, so a result that refers into it can be compared.
    EXPECT_EQ(std::string(pureBasicFolder(associations(c.values), fakes)), c.pb);
    // w ends with this pass of the loop, and the reset keeps world from pointing at it afterwards.
    world = nullptr;
  }
}

TEST(FolderCompletion, ToolsFileIsTheEditorsOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::string pb;
    World world;
    std::string tools;
  };
  const std::string idePb = "C:\\Program Files\\PureBasic\\";
  // The first case also has a Tools.prefs beside the program, to show that /A goes before it. In
  // the case of the later key, the first entry names the same folder without /A, and the search
  // must go on to the third entry instead of stopping at the first match.
  const Case cases[] = {
      {"the /A file of the association for this folder",
       {"", ideValue, ""},
       idePb,
       {.files = {idePb + "Tools.prefs"}, .appData = appData},
       ideTools},
      {"folder compared without case",
       {"", ideValue, ""},
       "c:\\program files\\PUREBASIC\\",
       {},
       ideTools},
      {"another PureBasic's association does not count",
       {"", ideValue, ""},
       "D:\\Other\\",
       {.folders = {appData + "PureBasic\\"}, .appData = appData},
       appData + "PureBasic\\Tools.prefs"},
      {"a later key with /A for the same folder",
       {"\"" + idePb + "PureBasic.exe\" \"%1\"", "", ideValue},
       idePb,
       {},
       ideTools},
      {"beside PureBasic.exe when it is there (/PORTABLE, /LOCAL, old editors)",
       {shortPb, "", ""},
       "C:\\PB\\",
       {.folders = {appData + "PureBasic\\"}, .files = {"C:\\PB\\Tools.prefs"}, .appData = appData},
       "C:\\PB\\Tools.prefs"},
      {"the editor's folder in the application data",
       {shortPb, "", ""},
       "C:\\PB\\",
       {.folders = {appData + "PureBasic\\"}, .appData = appData},
       appData + "PureBasic\\Tools.prefs"},
      {"no editor folder there: beside PureBasic.exe",
       {shortPb, "", ""},
       "C:\\PB\\",
       {.folders = {appData}, .appData = appData},
       "C:\\PB\\Tools.prefs"},
      {"no application data at all", {"", "", ""}, "C:\\PB\\", {}, "C:\\PB\\Tools.prefs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const and world points to a changeable World, so each run works on a copy.
    World w = c.world;
    world = &w;
    EXPECT_EQ(std::string(toolsFileFor(c.pb, associations(c.values), fakes).view()), c.tools);
    world = nullptr;
  }
}

// An option for the PureBasic folder goes before the registry, but for the LibWeave folder a
// recorded installation goes before the option. If the record has no folder, the default below the
// PureBasic folder is used and the option is dropped; the option counts only when no tool is
// recorded.
TEST(FolderCompletion, FollowsTheOrderOfTheSources) {
  struct Case {
    const char* name;
    std::string pbOption, lwOption;
    std::vector<std::string> values;
    World world;
    std::string pb, lw;
    // Empty means that no tools file may be read at all, even when the World has a recorded
    // installation.
    std::vector<std::string> toolsRead;
  };
  const Case cases[] = {
      {"registry only",
       "",
       "",
       {shortPb},
       {.folders = {"C:\\PB\\"}},
       "C:\\PB\\",
       "C:\\PB\\LibWeave\\",
       {}},
      {"option wins over the registry",
       "D:\\P\\",
       "",
       {shortPb},
       {.folders = {"C:\\PB\\"}},
       "D:\\P\\",
       "D:\\P\\LibWeave\\",
       {}},
      {"nothing anywhere", "", "", {}, {}, "", "LibWeave\\", {}},
      {"recorded folder wins over the option",
       "",
       "E:\\Mine\\",
       {shortPb},
       {.folders = {"C:\\PB\\"},
        .files = {"C:\\PB\\Tools.prefs"},
        .recorded = true,
        .recordedFolder = "C:\\Old\\LW\\"},
       "C:\\PB\\",
       "C:\\Old\\LW\\",
       {"C:\\PB\\Tools.prefs"}},
      {"the editor's tools file records the installation",
       "",
       "",
       {"", ideValue},
       {.folders = {"C:\\Program Files\\PureBasic\\"},
        .files = {ideTools},
        .recorded = true,
        .recordedFolder = "D:\\LW\\"},
       "C:\\Program Files\\PureBasic\\",
       "D:\\LW\\",
       {ideTools}},
      {"a tools file that does not exist is not read",
       "",
       "",
       {"", ideValue},
       {.folders = {"C:\\Program Files\\PureBasic\\"}, .recorded = true, .recordedFolder = "D:\\"},
       "C:\\Program Files\\PureBasic\\",
       "C:\\Program Files\\PureBasic\\LibWeave\\",
       {}},
      {"no tool group keeps the option",
       "",
       "E:\\Mine\\",
       {shortPb},
       {.folders = {"C:\\PB\\"}, .files = {"C:\\PB\\Tools.prefs"}},
       "C:\\PB\\",
       "E:\\Mine\\",
       {"C:\\PB\\Tools.prefs"}},
      {"empty recorded folder gives the default",
       "",
       "E:\\Mine\\",
       {shortPb},
       {.folders = {"C:\\PB\\"}, .files = {"C:\\PB\\Tools.prefs"}, .recorded = true},
       "C:\\PB\\",
       "C:\\PB\\LibWeave\\",
       {"C:\\PB\\Tools.prefs"}},
      {"quotes removed everywhere",
       "\"D:\\P\"\\\"",
       "\"E:\\L\"\\",
       {},
       {},
       "D:\\P\\",
       "E:\\L\\",
       {}},
      {"quoted pb option reaches the tools file",
       "\"C:\\PB\\\"",
       "",
       {},
       {.files = {"C:\\PB\\Tools.prefs"}, .recorded = true, .recordedFolder = "F:\\R\\"},
       "C:\\PB\\",
       "F:\\R\\",
       {"C:\\PB\\Tools.prefs"}},
      {"default folder without its quotes",
       "D:\\P\"Q\\",
       "",
       {},
       {},
       "D:\\PQ\\",
       "D:\\PQ\\LibWeave\\",
       {}},
      {"only quotes as option reads nothing",
       "\"\"",
       "",
       {shortPb},
       {.folders = {"C:\\PB\\"}},
       "",
       "LibWeave\\",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = c.world;
    world = &w;
    // Both texts go in holding the options and come out holding the final folders, so an empty one
    // stands for an option that was not given.
    Text pb(c.pbOption), lw(c.lwOption);
    complete(pb, lw, associations(c.values), fakes);
    EXPECT_EQ(std::string(pb.view()), c.pb);
    EXPECT_EQ(std::string(lw.view()), c.lw);
    // Compares number and order as well as the paths, so reading the same tools file twice would
    // fail too.
    EXPECT_EQ(w.toolsRead, c.toolsRead);
    world = nullptr;
  }
}
