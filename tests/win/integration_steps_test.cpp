// The three integration steps of the run on real files: Tools.prefs, LibWeave.prefs and
// APILIST.TXT, each compared byte for byte with what it must hold.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/program/installer_state.h"
#include "app/purebasic/api_list.h"
#include "app/purebasic/settings_file.h"
#include "app/purebasic/tools_menu.h"
#include "runtime/file_channels.h"
#include "runtime/preference_file.h"
#include "runtime/program_folder.h"
#include "tests/fixtures/pb_fixture.h"
#include "tests/win/wintest.h"

namespace {
using namespace std::string_literals;
using wintest::readFile;
using wintest::writeFile;

// Stands for "no file" in the case tables and in the result of fileOrAbsent(). A missing file and
// an empty one are different cases here: the tables also hold rows whose earlier file is "", so
// the empty string cannot serve as the mark.
const std::string absent = "\x01(absent)";

// The steps under test take no arguments and read their folders and version from the global
// installer. A test therefore calls fresh() first, puts its input files in place, runs the step
// and reads the result back from pb or lw.
class Steps : public ::testing::Test {
 protected:
  void SetUp() override {
    startFileService();
    PreferenceFile::start();
    setProgramFolder(wintest::besideMe(""));
  }
  // A fresh PureBasic folder with its LibWeave folder, per case.
  void fresh(const std::string& name) {
    // The folder name joins test and case, such as "ToolsFile-0", so rows with the same index in
    // two tests do not share files.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string root = wintest::freshFolder(std::string(info->name()) + "-" + name);
    pb = root + "PureBasic\\";
    lw = pb + "LibWeave\\";
    // CreateDirectoryA makes only the last level of a path, so pb has to exist before anything
    // inside it, lw included.
    CreateDirectoryA(pb.c_str(), nullptr);
    fixture::makePbFolder(pb);
    CreateDirectoryA(lw.c_str(), nullptr);
    // Set anew on each call because installer outlives a test. A test that changes lwFolder or
    // versionText has to do so after fresh(), and the next call undoes it.
    installer.pbFolder = pb;
    installer.lwFolder = lw;
    installer.versionText = "1.0 PR 1.0";
  }
  // Both end in a backslash, so file names are appended directly.
  std::string pb, lw;
};

// Turns a missing file into the mark, so one comparison reports a file that was not created as
// well as one with wrong bytes.
std::string fileOrAbsent(const std::string& path) {
  return fixture::exists(path) ? readFile(path) : absent;
}
}  // namespace

TEST_F(Steps, ToolsFile) {
  const std::string head = fixture::toolsHead();
  // Builds groups for both ends inclusive: tools(1, 9) gives nine, tools(3, 3) just one. The
  // number is also in the command and menu name, so a group that was moved or renumbered shows up
  // in the comparison.
  auto tools = [](int from, int to) {
    std::string s;
    for (int n = from; n <= to; ++n)
      s += ";\r\n;\r\n[Tool_" + std::to_string(n) + "]\r\nCommand = C:\\Other\\Tool" +
           std::to_string(n) + ".exe\r\nMenuItemName = Other " + std::to_string(n) + "\r\n";
    return s;
  };
  // The texts are templates, because the folder they must contain is known only once fresh() has
  // run for the row.
  struct Case {
    const char* name;
    std::string before;  // absent: no file
    // Placeholders: "@LW@" stands for lwFolder, "@ENTRY<n>@" for the appended entry n.
    std::string after;
  };
  // The new entry continues the numbering found: groups 0 and 1 with a count of 2 get Tool_2,
  // while groups 1 to 3 with a count of 3 get Tool_4. The count rises by one in both. It stays at
  // 3 where a misplaced Tool_3 gives way to Tool_2, and where an entry within the count already
  // runs the program.
  const Case cases[] = {
      {"created from nothing", absent, head + "ToolCount = 1\r\n@ENTRY0@"},
      {"the editor's numbering from 0", head + "ToolCount = 2\r\n" + tools(0, 1),
       head + "ToolCount = 3\r\n" + tools(0, 1) + "@ENTRY2@"},
      {"an earlier installer's group where the editor does not read it",
       head + "ToolCount = 3\r\n" + tools(0, 1) + "@ENTRY3@",
       head + "ToolCount = 3\r\n" + tools(0, 1) + "@ENTRY2@"},
      {"3 to 4", head + "ToolCount = 3\r\n" + tools(1, 3),
       head + "ToolCount = 4\r\n" + tools(1, 3) + "@ENTRY4@"},
      {"9 to 10 moves the rest unchanged", head + "ToolCount = 9\r\n" + tools(1, 9),
       head + "ToolCount = 10\r\n" + tools(1, 9) + "@ENTRY10@"},
      {"99 to 100", head + "ToolCount = 99\r\n" + tools(1, 99),
       head + "ToolCount = 100\r\n" + tools(1, 99) + "@ENTRY100@"},
      {"Tool_2 already runs the main program",
       head + "ToolCount = 3\r\n" + tools(1, 1) + "[Tool_2]\r\nCommand = @LW@LibWeave.exe\r\n" +
           tools(3, 3),
       head + "ToolCount = 3\r\n" + tools(1, 1) + "[Tool_2]\r\nCommand = @LW@LibWeave.exe\r\n" +
           tools(3, 3)},
      {"the folder differs in case",
       head + "ToolCount = 1\r\n[Tool_1]\r\nCommand = @LWUPPER@LibWeave.exe\r\n",
       head + "ToolCount = 2\r\n[Tool_1]\r\nCommand = @LWUPPER@LibWeave.exe\r\n@ENTRY2@"},
      {"a missing group is skipped", head + "ToolCount = 3\r\n" + tools(1, 1) + tools(3, 3),
       head + "ToolCount = 4\r\n" + tools(1, 1) + tools(3, 3) + "@ENTRY4@"},
      {"an entry beyond the count is not looked at",
       head + "ToolCount = 1\r\n" + tools(1, 1) + "[Tool_2]\r\nCommand = @LW@LibWeave.exe\r\n",
       head + "ToolCount = 2\r\n" + tools(1, 1) +
           "[Tool_2]\r\nCommand = @LW@LibWeave.exe\r\n@ENTRY2@"},
      {"[toolsinfo] is left unchanged", "[toolsinfo]\r\nToolCount = 2\r\n" + tools(1, 2),
       "[toolsinfo]\r\nToolCount = 2\r\n" + tools(1, 2)},
      {"no final line end", head + "ToolCount = 1\r\n[Tool_1]\r\nHideEditor = 0",
       head + "ToolCount = 2\r\n[Tool_1]\r\nHideEditor = 0\r\n@ENTRY2@"},
      {"count line in another form", "[ToolsInfo]\r\nToolCount=2\r\n",
       "[ToolsInfo]\r\nToolCount=2\r\n"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index serves as folder name. The subtraction works only because c is a reference
    // into the array; a copy would have an unrelated address.
    fresh(std::to_string(&c - cases));
    std::string upper = lw;
    CharUpperA(upper.data());
    // Replaces placeholders until none is left, so no replacement may contain its own placeholder,
    // or the loop would not end.
    auto expand = [&](std::string s) {
      for (std::size_t at; (at = s.find("@LWUPPER@")) != std::string::npos;)
        s.replace(at, 9, upper);
      for (std::size_t at; (at = s.find("@LW@")) != std::string::npos;) s.replace(at, 4, lw);
      for (std::size_t at; (at = s.find("@ENTRY")) != std::string::npos;) {
        // For "@ENTRY10@" at position 0, end is 8, the two characters from 6 give 10, and all nine
        // characters are replaced.
        std::size_t end = s.find('@', at + 1);
        int n = std::stoi(s.substr(at + 6, end - at - 6));
        s.replace(at, end + 1 - at, fixture::toolEntry(n, lw));
      }
      return s;
    };
    // If both spellings were equal, the row about case would hold the registered path itself and
    // show nothing about case.
    ASSERT_NE(upper, lw);
    // A row with "" still writes a file of zero bytes; only the mark leaves the file out.
    if (c.before != absent) {
      ASSERT_TRUE(writeFile(pb + "Tools.prefs", expand(c.before)));
    }
    registerTool();
    EXPECT_EQ(fileOrAbsent(pb + "Tools.prefs"), expand(c.after));
  }
}

// A tools file that PureBasic's editor wrote (UTF-8, with a byte-order mark) gets the folder in
// UTF-8; one without the mark gets the code page's bytes. The code page here is 1252.
TEST_F(Steps, ToolsFileEncoding) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string mark;
    // The letter is byte E8 in code page 1252 and C3 A8 in UTF-8. The hex escapes end there
    // because q is no hex digit; a following a to f would be read as part of the number.
    std::string folderInFile;  // "Biblioth\xE8que" as the file must hold it
  };
  const Case cases[] = {
      {"with a byte-order mark", bom, "Biblioth\xC3\xA8que"},
      {"without", "", "Biblioth\xE8que"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(c.mark.empty() ? "plain" : "mark");
    std::string root = lw.substr(0, lw.size() - 9);  // without "LibWeave\"
    // Only the name matters to this step, so the folder is not created. It is set after fresh(),
    // which would overwrite it.
    installer.lwFolder = root + "Biblioth\xE8que\\";
    // A count of 0 with no groups makes the new entry Tool_0, hence entry 0 and a count of 1
    // below.
    std::string before = c.mark + fixture::toolsHead() + "ToolCount = 0\r\n";
    ASSERT_TRUE(writeFile(pb + "Tools.prefs", before));
    registerTool();
    std::string after = readFile(pb + "Tools.prefs");
    EXPECT_EQ(after, c.mark + fixture::toolsHead() + "ToolCount = 1\r\n" +
                         fixture::toolEntry(0, root + c.folderInFile + "\\"));
    // Installing again recognises the entry in either encoding.
    registerTool();
    EXPECT_EQ(readFile(pb + "Tools.prefs"), after);
  }
}

// The documented example of a first registration, as literal bytes.
TEST_F(Steps, ToolsFileExample) {
  fresh("example");
  registerTool();
  // Spelled out rather than built with fixture::toolEntry(), so that an error in the fixture
  // cannot hide the same error in the step.
  EXPECT_EQ(
      readFile(pb + "Tools.prefs"),
      "; PureBasic IDE ToolsMenu Configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = 1\r\n;\r\n;\r\n"
      "[Tool_0]\r\nCommand = " +
          lw +
          "LibWeave.exe\r\nArguments = \"%FILE\"\r\nWorkingDir = \r\nMenuItemName = LibWeave\r\n"
          "Shortcut = \r\nFlags = 0\r\nReloadSource = 0\r\nHideEditor = 0\r\n");
  // A second registration into the same folder changes nothing.
  std::string once = readFile(pb + "Tools.prefs");
  registerTool();
  EXPECT_EQ(readFile(pb + "Tools.prefs"), once);
}

TEST_F(Steps, SettingsFile) {
  struct Case {
    const char* name;
    std::string before;     // absent: no earlier file
    // An empty text differs from the default: a key that is present without a value stays empty,
    // and only a missing key gives the default folder.
    std::string libSource;  // "@DEFAULT@": lwFolder + "Library sources\"
    std::string lastFile;
    // The value comes back as a number: "007" becomes 7, while "yes" or a missing key becomes 0.
    std::string managerOnTop;
  };
  const Case cases[] = {
      {"defaults", absent, "@DEFAULT@", "", "0"},
      {"carried source folder", "LibSourceFolder = D:\\src\\\r\n", "D:\\src\\", "", "0"},
      {"carried empty source folder", "LibSourceFolder =\r\n", "", "", "0"},
      {"manager on top 1", "ManagerOnTop = 1\r\n", "@DEFAULT@", "", "1"},
      {"manager on top yes", "ManagerOnTop = yes\r\n", "@DEFAULT@", "", "0"},
      {"manager on top 007", "ManagerOnTop = 007\r\n", "@DEFAULT@", "", "7"},
      {"keys ignore case", "lastfile = x\r\nLIBSOURCEFOLDER = E:\\\r\nmanagerontop = 3\r\n", "E:\\",
       "x", "3"},
      {"keys under a group are not carried", "[Settings]\r\nLastFile = x\r\nManagerOnTop = 1\r\n",
       "@DEFAULT@", "", "0"},
      {"everything else is dropped, values keep their blanks",
       "PBFolder = old\r\nLastFile = C:\\a b.pb  \r\nExtra = 1\r\n[G]\r\nK = V\r\n", "@DEFAULT@",
       "C:\\a b.pb  ", "0"},
      {"empty earlier file", "", "@DEFAULT@", "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(std::to_string(&c - cases));
    if (c.before != absent) {
      ASSERT_TRUE(writeFile(lw + "LibWeave.prefs", c.before));
    }
    writeSettingsFile();
    // Resolved inside the loop because lw changes with each row.
    std::string libSource = c.libSource == "@DEFAULT@" ? lw + "Library sources\\" : c.libSource;
    EXPECT_EQ(fileOrAbsent(lw + "LibWeave.prefs"),
              fixture::settings(pb, lw, libSource, c.lastFile, c.managerOnTop, "1.0 PR 1.0"));
  }
}

TEST_F(Steps, SettingsFileExample) {
  fresh("example");
  writeSettingsFile();
  EXPECT_EQ(readFile(lw + "LibWeave.prefs"),
            "PBFolder = " + pb + "\r\nLWFolder = " + lw + "\r\nLibSourceFolder = " + lw +
                "Library sources\\\r\nLastFile = \r\nManagerOnTop = 0\r\n"
                "Version = 1.0 PR 1.0\r\n");
  // Installing into the same folder again keeps what was carried and renews the rest.
  writeFile(lw + "LibWeave.prefs",
            "PBFolder = X\r\nLastFile = keep.pb\r\nManagerOnTop = 1\r\nVersion = 0.9\r\n");
  // Differs from both the 0.9 in the file and the version set by fresh(), so the result shows that
  // the step takes the version from installer at the time of the call.
  installer.versionText = "1.1";
  writeSettingsFile();
  EXPECT_EQ(readFile(lw + "LibWeave.prefs"),
            fixture::settings(pb, lw, lw + "Library sources\\", "keep.pb", "1", "1.1"));
}

namespace {
// APILIST.TXT for description files given in walk order: {name, function lines without index}.
struct Library {
  // Equals the name of the description file, without ".DLL"; inWalkOrder() matches on it exactly.
  std::string name;
  std::vector<std::string> functions;
};
// Each function line ends with the position of its library in the vector, so the order of the
// libraries changes the text. Two functions in the first library and one in the second give the
// count 3 and the indexes 0, 0 and 1. A library without functions still takes up a position.
std::string apiList(const std::vector<Library>& libraries) {
  std::string names, functions;
  std::size_t count = 0;
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    names += libraries[i].name + ".DLL\r\n";
    for (const std::string& f : libraries[i].functions) {
      functions += f + "  " + std::to_string(i) + "\r\n";
      ++count;
    }
  }
  return std::to_string(libraries.size()) + "\r\n" + names + std::to_string(count) + "\r\n" +
         functions;
}
// The expected list has to follow the order in which the folder is listed, which the tests do not
// assume. A library whose file is not in the folder drops out of the result.
std::vector<Library> inWalkOrder(const std::string& folder, const std::vector<Library>& byName) {
  std::vector<Library> out;
  for (const std::string& n : fixture::listing(folder))
    for (const Library& l : byName)
      if (l.name == n) out.push_back(l);
  return out;
}
// For a missing file the call returns a value with all bits set, so testing a single bit tells
// something only about a file that exists.
DWORD attributes(const std::string& path) {
  return GetFileAttributesA(path.c_str());
}
}  // namespace

TEST_F(Steps, ApiListExample) {
  fresh("example");
  fixture::writeExampleDescriptions(pb);
  buildApiList();
  std::vector<Library> order = inWalkOrder(
      pb + "PureLibraries\\Windows\\", {{"Kernel32", {"_GetTickCount@0", "_GetModuleFileNameA@12"}},
                                        {"User32", {"_MessageBoxA@16"}}});
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(readFile(lw + "APILIST.TXT"), apiList(order));
  // The literal text has Kernel32 at index 0 and fits only this order; the comparison above covers
  // either one.
  if (order[0].name == "Kernel32") {
    EXPECT_EQ(readFile(lw + "APILIST.TXT"),
              "2\r\nKernel32.DLL\r\nUser32.DLL\r\n3\r\n_GetTickCount@0  "
              "0\r\n_GetModuleFileNameA@12  0\r\n"
              "_MessageBoxA@16  1\r\n");
  }
  DWORD a = attributes(lw + "APILIST.TXT");
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(fixture::exists(lw + "APILIST1.TXT"));
  EXPECT_FALSE(fixture::exists(lw + "APILIST2.TXT"));
  // Twice gives the same file, replacing the hidden read-only one.
  std::string first = readFile(lw + "APILIST.TXT");
  buildApiList();
  EXPECT_EQ(readFile(lw + "APILIST.TXT"), first);
  a = attributes(lw + "APILIST.TXT");
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_READONLY);
}

TEST_F(Steps, ApiListCases) {
  using fixture::description;
  using fixture::descriptionEntry;
  struct File {
    std::string name;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<File> files;
    std::vector<Library> expected;  // by name; put into walk order
  };
  // The number after @ is the argument count times four: LineTo with 3 gives @12. With flag 1 an A
  // is added unless the name already ends in a capital A, so CreateFileA stays and Formula becomes
  // FormulaA. The s after "Bad\0\1" keeps the bytes from the zero on, which a plain literal would
  // lose on conversion.
  const Case cases[] = {
      {"short file still takes an index",
       {{"Short", std::string(14, 'x')},
        {"Gdi32", description("Gdi32", descriptionEntry("LineTo", 3, 0))}},
       {{"Short", {}}, {"Gdi32", {"_LineTo@12"}}}},
      {"exactly the head", {{"Head", std::string(14, 'x')}}, {{"Head", {}}}},
      {"A suffix cases",
       {{"Lib",
         description("Lib",
                     descriptionEntry("CreateFileA", 7, 1) + descriptionEntry("Formula", 1, 1) +
                         descriptionEntry("Formula", 1, 0) + descriptionEntry("Beta", 0, -1))}},
       {{"Lib", {"_CreateFileA@28", "_FormulaA@4", "_Formula@4", "_Beta@0"}}}},
      {"count 0",
       {{"Lib", description("Lib", descriptionEntry("Sleep0", 0, 0))}},
       {{"Lib", {"_Sleep0@0"}}}},
      {"entry that does not fit ends the file's entries",
       {{"Lib", description("Lib", descriptionEntry("Good", 1, 0) + "Bad\0\1"s)}},
       {{"Lib", {"_Good@4"}}}},
      {"name without its zero", {{"Lib", description("Lib", "NoZero")}}, {{"Lib", {}}}},
      {"no description files", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(std::to_string(&c - cases));
    std::string folder = pb + "PureLibraries\\Windows\\";
    for (const File& f : c.files) ASSERT_TRUE(writeFile(folder + f.name, f.bytes));
    buildApiList();
    // The folder is listed after the files are written, so the expectation follows the order they
    // really have there.
    EXPECT_EQ(readFile(lw + "APILIST.TXT"), apiList(inWalkOrder(folder, c.expected)));
    EXPECT_FALSE(fixture::exists(lw + "APILIST1.TXT"));
    EXPECT_FALSE(fixture::exists(lw + "APILIST2.TXT"));
  }
}

TEST_F(Steps, ApiListLeavesOutFoldersAndReadOnlyFiles) {
  fresh("left-out");
  std::string folder = pb + "PureLibraries\\Windows\\";
  CreateDirectoryA((folder + "SubFolder").c_str(), nullptr);
  writeFile(folder + "Locked",
            fixture::description("Locked", fixture::descriptionEntry("Hidden", 1, 0)));
  SetFileAttributesA((folder + "Locked").c_str(), FILE_ATTRIBUTE_READONLY);
  writeFile(folder + "User32",
            fixture::description("User32", fixture::descriptionEntry("MessageBox", 4, 1)));
  buildApiList();
  // The mark may come off only after the step has run; before that, Locked would be an ordinary
  // description file.
  SetFileAttributesA((folder + "Locked").c_str(), FILE_ATTRIBUTE_NORMAL);
  // With a single library left, the order does not matter and the text can be literal. Index 0
  // shows that what is left out takes no index, unlike a file that is too short.
  EXPECT_EQ(readFile(lw + "APILIST.TXT"), "1\r\nUser32.DLL\r\n1\r\n_MessageBoxA@16  0\r\n");
}

TEST_F(Steps, ApiListWithoutDescriptionFolder) {
  fresh("no-folder");
  // RemoveDirectoryA removes only an empty folder, so no description file may be written before
  // this.
  RemoveDirectoryA((pb + "PureLibraries\\Windows").c_str());
  buildApiList();
  EXPECT_EQ(readFile(lw + "APILIST.TXT"), "0\r\n0\r\n");
}

TEST_F(Steps, ApiListReplacesAnOldHiddenReadOnlyList) {
  fresh("old-list");
  // The new list has just six bytes, so remains of the old text would show if the file were
  // overwritten without being cut. The attributes follow the write, because a read-only file
  // cannot be opened for writing.
  writeFile(lw + "APILIST.TXT", "old list that is longer than the new one\r\n");
  SetFileAttributesA((lw + "APILIST.TXT").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  buildApiList();
  EXPECT_EQ(readFile(lw + "APILIST.TXT"), "0\r\n0\r\n");
  DWORD a = attributes(lw + "APILIST.TXT");
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_READONLY);
}

// Temporary lists left hidden by an earlier run that ended early do not stop the next one.
TEST_F(Steps, ApiListAfterLeftoverTemporaryLists) {
  fresh("leftover");
  for (const char* name : {"APILIST1.TXT", "APILIST2.TXT"}) {
    writeFile(lw + name, "left over");
    // Windows refuses to create a file anew over a hidden one unless the call asks for the hidden
    // attribute too, so these leftovers can block a plain create.
    SetFileAttributesA((lw + name).c_str(), FILE_ATTRIBUTE_HIDDEN);
  }
  buildApiList();
  EXPECT_EQ(readFile(lw + "APILIST.TXT"), "0\r\n0\r\n");
  EXPECT_FALSE(fixture::exists(lw + "APILIST1.TXT"));
  EXPECT_FALSE(fixture::exists(lw + "APILIST2.TXT"));
}

// Without an installation folder no list is built and nothing is left behind.
TEST_F(Steps, ApiListWithoutInstallationFolder) {
  fresh("no-lw");
  installer.lwFolder = lw + "missing\\";
  buildApiList();
  // Checks the folder itself, so a step that created it on the way would fail even if it wrote no
  // list.
  EXPECT_FALSE(fixture::exists(lw + "missing"));
}
