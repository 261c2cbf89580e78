#include "app/folder_search.h"

#include <gtest/gtest.h>

#include <string>

using namespace FolderSearch;

TEST(RegistryCommand, GivesTheProgramsFolder) {
  struct Case {
    std::string value;  // the bytes the registry gave, as many as it reported
    const char* expected;
  };
  const Case cases[] = {
      {std::string("\"C:\\PB\\PureBasic.exe\" \"%1\"\0", 27), "C:\\PB\\"},
      {"\"C:\\PB\\PureBasic.exe\" \"%1\"", "C:\\PB\\"},
      {std::string("\"C:\\Program Files\\PureBasic\\PureBasic.exe\" \"%1\"\0", 48),
       "C:\\Program Files\\PureBasic\\"},
      // Unquoted: the drive letter goes, as whatever stands first goes.
      {"C:\\PB\\PureBasic.exe \"%1\"", ":\\PB\\"},
      // The last six characters go whatever they are; only the last backslash left counts.
      {"\"C:\\PB\\Pure\\x\"", "C:\\PB\\"},
      {"\"C:\\PB\\Pure\\x.exe\"", "C:\\PB\\Pure\\"},
      {"\"C:\\PB\\PureBasic.exe\"", "C:\\PB\\"},
      {"\"C:\\PB\\\" \"%1\"", "C:\\PB\\"},
      {"\"C:\\\" \"%1\"", "C:\\"},
      // Seven characters or fewer leave nothing.
      {"\"C:\\\"\"%", ""},
      {"\\\\\\\\\\\\\\", ""},
      {"12345678\\", ""},
      {"\\2345678", ""},
      {"1\\2345678", "\\"},
      {"", ""},
      // No backslash: no folder.
      {"\"PureBasic.exe\" \"%1\"", ""},
      // Only the backslash separates folders.
      {"\"C:/PB/PureBasic.exe\" \"%1\"", ""},
      // A second quote in what is left cuts the folder there.
      {"\"C:\\A\"B\\PureBasic.exe\" \"%1\"", "C:\\A"},
      // The text ends at the first zero byte; what follows is not looked at.
      {std::string("\"C:\\PB\\PureBasic.exe\" \"%1\"\0\\junk\\more\\", 39), "C:\\PB\\"},
      {std::string("\"C:\\PB\\\0PureBasic.exe\" \"%1\"", 27), ""},
      // A value without a terminator is bounded by its byte count.
      {std::string(522, 'A'), ""},
      {"\"" + std::string(500, 'x') + "\\PureBasic.exe\" \"%1\"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string expected = c.expected ? c.expected : std::string(500, 'x') + "\\";
    EXPECT_EQ(std::string(pbFolderFromCommand(c.value).view()), expected);
  }
}

namespace {
struct ToolsCase {
  const char* name;
  std::string file;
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
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(std::string(got.folder.view()), c.folder);
  }
}

namespace {
// Fakes for the completion: what the registry and the disk hold in one case.
struct World {
  std::string registry;
  std::string toolsAt;  // the pbFolder whose Tools.prefs exists
  bool recorded = false;
  std::string recordedFolder;
  int registryReads = 0;
  int toolsReads = 0;
};
World* world = nullptr;

Text fakeRegistry() {
  ++world->registryReads;
  return Text(world->registry);
}
bool fakeExists(std::string_view path) {
  return path == world->toolsAt + "Tools.prefs";
}
PreviousInstall fakePrevious(std::string_view pbFolder) {
  ++world->toolsReads;
  EXPECT_EQ(pbFolder, world->toolsAt);
  PreviousInstall p;
  p.found = world->recorded;
  p.folder = world->recordedFolder;
  return p;
}
constexpr FolderLookups fakes = {&fakeRegistry, &fakeExists, &fakePrevious};
}  // namespace

TEST(FolderCompletion, FollowsTheOrderOfTheSources) {
  struct Case {
    const char* name;
    std::string pbOption, lwOption;
    World world;
    std::string pb, lw;
    int registryReads, toolsReads;
  };
  const Case cases[] = {
      {"registry only",
       "",
       "",
       {"C:\\PB\\", "", false, ""},
       "C:\\PB\\",
       "C:\\PB\\LibWeave\\",
       1,
       0},
      {"option: registry not read",
       "D:\\P\\",
       "",
       {"C:\\PB\\", "", false, ""},
       "D:\\P\\",
       "D:\\P\\LibWeave\\",
       0,
       0},
      {"nothing anywhere", "", "", {"", "", false, ""}, "", "LibWeave\\", 1, 0},
      {"recorded folder wins over the option",
       "",
       "E:\\Mine\\",
       {"C:\\PB\\", "C:\\PB\\", true, "C:\\Old\\LW\\"},
       "C:\\PB\\",
       "C:\\Old\\LW\\",
       1,
       1},
      {"no tool group keeps the option",
       "",
       "E:\\Mine\\",
       {"C:\\PB\\", "C:\\PB\\", false, ""},
       "C:\\PB\\",
       "E:\\Mine\\",
       1,
       1},
      {"empty recorded folder gives the default",
       "",
       "E:\\Mine\\",
       {"C:\\PB\\", "C:\\PB\\", true, ""},
       "C:\\PB\\",
       "C:\\PB\\LibWeave\\",
       1,
       1},
      {"quotes removed everywhere",
       "\"D:\\P\"\\\"",
       "\"E:\\L\"\\",
       {"", "", false, ""},
       "D:\\P\\",
       "E:\\L\\",
       0,
       0},
      {"quoted pb option reaches the tools file",
       "\"C:\\PB\\\"",
       "",
       {"", "C:\\PB\\", true, "F:\\R\\"},
       "C:\\PB\\",
       "F:\\R\\",
       0,
       1},
      {"default folder without its quotes",
       "D:\\P\"Q\\",
       "",
       {"", "", false, ""},
       "D:\\PQ\\",
       "D:\\PQ\\LibWeave\\",
       0,
       0},
      {"only quotes as option reads nothing",
       "\"\"",
       "",
       {"C:\\PB\\", "", false, ""},
       "",
       "LibWeave\\",
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = c.world;
    world = &w;
    Text pb(c.pbOption), lw(c.lwOption);
    complete(pb, lw, fakes);
    EXPECT_EQ(std::string(pb.view()), c.pb);
    EXPECT_EQ(std::string(lw.view()), c.lw);
    EXPECT_EQ(w.registryReads, c.registryReads);
    EXPECT_EQ(w.toolsReads, c.toolsReads);
    world = nullptr;
  }
}
