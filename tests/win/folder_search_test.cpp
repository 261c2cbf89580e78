// The folder search against the real registry and real tools files, on every Windows family that
// Wine plays: folder_probe runs the installer's folder completion as its family copy and reports
// both folders and the tools file. The registry keys of PureBasic's association (the three places
// where Windows versions and PureBasic's editor keep it) and the editor's folder in the user's
// application data are set here and restored afterwards; this program runs alone (see
// CMakeLists.txt).
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/scanned_preferences.h"
#include "tests/win/wintest.h"

namespace {

struct Family {
  const char* name;
  bool nt;
};
constexpr Family families[] = {
    {"win95", false}, {"win98", false}, {"winme", false},  {"nt40", true},
    {"win2k", true},  {"winxp", true},  {"default", true},
};

// Where the association is kept: HKCR\Applications\PureBasic.exe\... (the NT family's first),
// HKLM\Software\Classes\PureBasic.exe\... (the 95 family's first) and the user's
// HKCU\Software\Classes\PureBasic.exe\... (where PureBasic's editor writes it from XP on).
struct KeyPlace {
  HKEY root;
  const char* top;
  const char* chain[4];
};
const KeyPlace ntKey = {
    HKEY_CLASSES_ROOT, "Applications\\PureBasic.exe", {"shell", "open", "command", nullptr}};
const KeyPlace classicKey = {
    HKEY_LOCAL_MACHINE, "Software\\Classes\\PureBasic.exe", {"shell", "open", "command", nullptr}};
const KeyPlace userKey = {
    HKEY_CURRENT_USER, "Software\\Classes\\PureBasic.exe", {"shell", "open", "command", nullptr}};
const KeyPlace* const allKeys[] = {&ntKey, &classicKey, &userKey};

std::string commandPath(const KeyPlace& k) {
  return std::string(k.top) + "\\shell\\open\\command";
}

void deleteChain(const KeyPlace& k) {
  std::string path = commandPath(k);
  for (;;) {
    RegDeleteKeyA(k.root, path.c_str());
    if (path == k.top) break;
    path = path.substr(0, path.rfind('\\'));
  }
}

void setCommand(const KeyPlace& k, const std::string& bytes, DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(k.root, commandPath(k).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// What a key held before the test: restored when the test ends.
struct Saved {
  bool present = false;
  DWORD type = 0;
  std::string bytes;
};
Saved save(const KeyPlace& k) {
  Saved s;
  HKEY key = nullptr;
  if (RegOpenKeyExA(k.root, commandPath(k).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return s;
  std::vector<char> buffer(65536);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (RegQueryValueExA(key, nullptr, nullptr, &s.type, reinterpret_cast<BYTE*>(buffer.data()),
                       &size) == ERROR_SUCCESS) {
    s.present = true;
    s.bytes.assign(buffer.data(), size);
  }
  RegCloseKey(key);
  return s;
}

class FolderSearch : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      saved[i] = save(*allKeys[i]);
      deleteChain(*allKeys[i]);
    }
    folder = wintest::freshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    editorFolder = appData() + "PureBasic\\";
    editorFolderWasThere = GetFileAttributesA(editorFolder.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      deleteChain(*allKeys[i]);
      if (saved[i].present) setCommand(*allKeys[i], saved[i].bytes, saved[i].type);
    }
    if (!editorFolderWasThere) {
      DeleteFileA((editorFolder + "Tools.prefs").c_str());
      RemoveDirectoryA(editorFolder.c_str());
    }
  }

  // The user's application data, where PureBasic's editor keeps its folder.
  static std::string appData() {
    char path[MAX_PATH] = "";
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE));
    std::string s = path;
    if (!s.empty() && s.back() != '\\') s += '\\';
    return s;
  }

  struct Folders {
    std::string pb, lw, tools;
  };
  // Runs the family's folder_probe with these options and reads back both folders and the file.
  Folders probe(const Family& f, const std::string& options) {
    std::string out = folder + "folders-" + f.name + ".txt";
    DeleteFileA(out.c_str());
    wintest::Process p =
        wintest::start(wintest::besideMe(std::string("folder_probe-") + f.name + ".exe"),
                       "\"" + out + "\"" + (options.empty() ? "" : " " + options));
    EXPECT_EQ(wintest::waitExit(p), 0u);
    std::string text = wintest::readFile(out);
    auto field = [&](const std::string& key) {
      std::size_t at = text.find("\n" + key + "=");
      at = text.rfind(key + "=", 0) == 0 ? 0 : (at == std::string::npos ? at : at + 1);
      EXPECT_NE(at, std::string::npos) << key << " in " << text;
      if (at == std::string::npos) return std::string();
      std::size_t from = at + key.size() + 1;
      return text.substr(from, text.find("\r\n", from) - from);
    };
    return {field("pb"), field("lw"), field("tools")};
  }

  Saved saved[3];
  std::string folder;
  std::string editorFolder;
  bool editorFolderWasThere = false;
};

const std::string quoted = std::string("\"C:\\PB\\PureBasic.exe\" \"%1\"");

}  // namespace

TEST_F(FolderSearch, EachFamilyReadsItsOwnKeyFirstThenTheUsersThenTheOthers) {
  const std::string nt = folder + "NT\\", classic = folder + "Classic\\", user = folder + "User\\";
  for (const std::string& f : {nt, classic, user}) CreateDirectoryA(f.c_str(), nullptr);
  auto value = [](const std::string& pb) { return "\"" + pb + "PureBasic.exe\" \"%1\""; };
  struct Case {
    const char* name;
    std::string ntValue, classicValue, userValue;  // empty: the key is not there
    std::string ntFinds, classicFinds;             // "" : no folder
  };
  const Case cases[] = {
      {"all three: each family its own", value(nt), value(classic), value(user), nt, classic},
      {"only the user's", "", "", value(user), user, user},
      {"only the NT key", value(nt), "", "", nt, nt},
      {"only the 95 key", "", value(classic), "", classic, classic},
      {"own key names a folder that is gone", value(folder + "Gone\\"), value(folder + "Gone\\"),
       value(user), user, user},
      {"none exists: the first one read", value(folder + "Gone1\\"), value(folder + "Gone2\\"), "",
       folder + "Gone1\\", folder + "Gone2\\"},
      {"nothing", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    for (const KeyPlace* k : allKeys) deleteChain(*k);
    if (!c.ntValue.empty()) setCommand(ntKey, c.ntValue + '\0');
    if (!c.classicValue.empty()) setCommand(classicKey, c.classicValue + '\0');
    if (!c.userValue.empty()) setCommand(userKey, c.userValue + '\0');
    for (const Family& f : families) {
      SCOPED_TRACE(std::string(c.name) + " on " + f.name);
      std::string found = f.nt ? c.ntFinds : c.classicFinds;
      Folders got = probe(f, "");
      EXPECT_EQ(got.pb, found);
      EXPECT_EQ(got.lw, found + "LibWeave\\");
    }
  }
}

// Association values as older installers and as PureBasic's editor write them, under each key
// and on the families that read it: the folder found and the tools file chosen.
TEST_F(FolderSearch, AssociationValuesGiveTheFolderAndTheToolsFile) {
  const std::string pb = folder + "Pure Basic\\";
  CreateDirectoryA(pb.c_str(), nullptr);
  const std::string prefs = folder + "Roaming\\PureBasic\\";
  // Long preference paths, as in a deep profile folder: the value is well over 522 bytes.
  const std::string deep = folder + std::string(120, 'd') + "\\";
  const std::string ide = "\"" + pb + "PureBasic.exe\" \"%1\" /P \"" + prefs +
                          "PureBasic.prefs\" /T \"" + prefs + "Templates.prefs\" /A \"" + prefs +
                          "Tools.prefs\" /H \"" + prefs + "History.prefs\"";
  const std::string ideDeep = "\"" + pb + "PureBasic.exe\" \"%1\" /P \"" + deep +
                              "PureBasic.prefs\" /T \"" + deep + "Templates.prefs\" /A \"" + deep +
                              "Tools.prefs\" /H \"" + deep + "History.prefs\"";
  ASSERT_GT(ideDeep.size() + 1, 522u);
  struct Case {
    const char* name;
    std::string value;
    std::string pb, tools;
  };
  const Case cases[] = {
      {"the short form", "\"" + pb + "PureBasic.exe\" \"%1\"", pb, pb + "Tools.prefs"},
      {"the editor's long form", ide, pb, prefs + "Tools.prefs"},
      // Unquoted, the program runs to the first blank.
      {"an unquoted program path", "C:\\PB\\PureBasic.exe %1 /A C:\\PB\\T.prefs", "C:\\PB\\",
       "C:\\PB\\T.prefs"},
      {"longer than 522 bytes", ideDeep, pb, deep + "Tools.prefs"},
  };
  struct Place {
    const KeyPlace* key;
    const char* name;
    std::vector<Family> families;
  };
  const Place places[] = {
      {&ntKey, "HKCR Applications", {families[3], families[5], families[6]}},
      {&classicKey, "HKLM Software\\Classes", {families[0], families[2], families[4]}},
      {&userKey, "HKCU Software\\Classes", {families[1], families[5], families[6]}},
  };
  for (const Place& place : places) {
    for (const Case& c : cases) {
      for (const KeyPlace* k : allKeys) deleteChain(*k);
      setCommand(*place.key, c.value + '\0');
      for (const Family& f : place.families) {
        SCOPED_TRACE(std::string(c.name) + " under " + place.name + " on " + f.name);
        Folders got = probe(f, "");
        EXPECT_EQ(got.pb, c.pb);
        EXPECT_EQ(got.tools, c.tools);
      }
    }
  }
}

// Without an association naming one, the tools file is the one beside PureBasic.exe when it is
// there (the editor started with /PORTABLE or /LOCAL), else the editor's own in the user's
// application data when the editor's folder is there, else beside PureBasic.exe.
TEST_F(FolderSearch, ToolsFileWithoutAnAssociation) {
  const std::string pb = folder + "Portable\\";
  CreateDirectoryA(pb.c_str(), nullptr);
  const std::string options = "\"/PBFOLDER:" + pb + "\"";
  for (const Family& f : {families[0], families[5]}) {
    SCOPED_TRACE(f.name);
    RemoveDirectoryA(editorFolder.c_str());
    DeleteFileA((pb + "Tools.prefs").c_str());
    EXPECT_EQ(probe(f, options).tools, pb + "Tools.prefs");
    ASSERT_TRUE(CreateDirectoryA(editorFolder.c_str(), nullptr) || editorFolderWasThere);
    EXPECT_EQ(probe(f, options).tools, editorFolder + "Tools.prefs");
    ASSERT_TRUE(wintest::writeFile(pb + "Tools.prefs", "[ToolsInfo]\r\nToolCount = 0\r\n"));
    EXPECT_EQ(probe(f, options).tools, pb + "Tools.prefs");
  }
}

TEST_F(FolderSearch, RegistryValueRule) {
  const std::string longFolder = "C:\\" + std::string(497, 'p') + "\\";
  // With its terminator the value takes exactly 522 bytes: it fits.
  const std::string fits = "\"" + longFolder + "PureBasic.exe\" \"%1\"";
  ASSERT_EQ(fits.size() + 1, 522u);
  struct Case {
    const char* name;
    std::string value;
    DWORD type;
    std::string pb;
  };
  const Case cases[] = {
      {"quoted", quoted + '\0', REG_SZ, "C:\\PB\\"},
      {"quoted, stored without terminator", quoted, REG_SZ, "C:\\PB\\"},
      {"type not looked at", quoted + '\0', REG_EXPAND_SZ, "C:\\PB\\"},
      {"unquoted keeps its drive", "C:\\PB\\PureBasic.exe \"%1\"" + std::string(1, '\0'), REG_SZ,
       "C:\\PB\\"},
      {"a short quoted folder", std::string("\"C:\\\"%1\0", 8), REG_SZ, "C:\\"},
      {"no backslash", std::string("\"PureBasic.exe\" \"%1\"\0", 21), REG_SZ, ""},
      {"522 bytes", fits + '\0', REG_SZ, longFolder},
      {"523 bytes fit as well",
       "\"" + longFolder + "PureBasicX.exe\" \"%1\"" + std::string(1, '\0'), REG_SZ, longFolder},
      {"empty", std::string(1, '\0'), REG_SZ, ""},
  };
  for (const Case& c : cases) {
    setCommand(ntKey, c.value, c.type);
    setCommand(classicKey, c.value, c.type);
    for (const Family& f : {families[0], families[5]}) {
      SCOPED_TRACE(std::string(c.name) + " on " + f.name);
      EXPECT_EQ(probe(f, "").pb, c.pb);
    }
  }
}

TEST_F(FolderSearch, OptionsAndTheRegistry) {
  setCommand(ntKey, quoted + '\0');
  setCommand(classicKey, quoted + '\0');
  struct Case {
    const char* options;
    const char* pb;
    const char* lw;
  };
  const Case cases[] = {
      {"/PBFOLDER:D:\\Given\\", "D:\\Given\\", "D:\\Given\\LibWeave\\"},
      {"/PBFOLDER:", "C:\\PB\\", "C:\\PB\\LibWeave\\"},
      {"/LWFOLDER:E:\\Own\\", "C:\\PB\\", "E:\\Own\\"},
      {"/PBFOLDER:\"D:\\Q\"\\ /LWFOLDER:E:\\\"L\"\\", "D:\\Q\\", "E:\\L\\"},
      {"\"/PBFOLDER:D:\\With Space\\\"", "D:\\With Space\\", "D:\\With Space\\LibWeave\\"},
  };
  for (const Case& c : cases) {
    for (const Family& f : {families[1], families[4]}) {
      SCOPED_TRACE(std::string(c.options) + " on " + f.name);
      Folders got = probe(f, c.options);
      EXPECT_EQ(got.pb, c.pb);
      EXPECT_EQ(got.lw, c.lw);
    }
  }
}

TEST_F(FolderSearch, ToolsPrefsOfAnEarlierInstallation) {
  const std::string head =
      "; PureBasic IDE ToolsMenu Configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = 2\r\n;\r\n;\r\n"
      "[Tool_1]\r\nCommand = \"C:\\Other\\Tool.exe\"\r\nMenuItemName = "
      "Other\r\n;\r\n;\r\n[Tool_2]\r\n";
  struct Case {
    const char* name;
    std::string tool2;  // the lines of the second tool group
    const char* lwOption;
    std::string lw;  // "<pb>" stands for the PureBasic folder
  };
  const Case cases[] = {
      {"recorded folder", "Command = \"D:\\Earlier\\LibWeave.exe\"\r\nMenuItemName = LibWeave\r\n",
       "", "D:\\Earlier\\"},
      {"recorded folder wins over the option",
       "Command = \"D:\\Earlier\\LibWeave.exe\"\r\nMenuItemName = LibWeave\r\n", "E:\\Opt\\",
       "D:\\Earlier\\"},
      {"empty command gives the default", "Command = \r\nMenuItemName = LibWeave\r\n", "E:\\Opt\\",
       "<pb>LibWeave\\"},
      {"backslash-free command gives the default",
       "Command = LibWeave.exe\r\nMenuItemName = LibWeave\r\n", "E:\\Opt\\", "<pb>LibWeave\\"},
      {"lower case name does not match",
       "Command = \"D:\\E\\LibWeave.exe\"\r\nMenuItemName = libweave\r\n", "E:\\Opt\\",
       "E:\\Opt\\"},
      {"trailing space does not match",
       "Command = \"D:\\E\\LibWeave.exe\"\r\nMenuItemName = LibWeave \r\n", "", "<pb>LibWeave\\"},
  };
  for (const Case& c : cases) {
    for (const Family& f : {families[0], families[6]}) {
      SCOPED_TRACE(std::string(c.name) + " on " + f.name);
      std::string pb = folder + f.name + "\\";
      CreateDirectoryA(pb.c_str(), nullptr);
      ASSERT_TRUE(wintest::writeFile(pb + "Tools.prefs", head + c.tool2));
      std::string options = "\"/PBFOLDER:" + pb + "\"";
      if (*c.lwOption) options += std::string(" /LWFOLDER:") + c.lwOption;
      std::string lw = c.lw;
      if (lw.rfind("<pb>", 0) == 0) lw = pb + lw.substr(4);
      Folders got = probe(f, options);
      EXPECT_EQ(got.pb, pb);
      EXPECT_EQ(got.lw, lw);
      // The search reads only; the file stays as it was.
      EXPECT_EQ(wintest::readFile(pb + "Tools.prefs"), head + c.tool2);
    }
  }
}

TEST_F(FolderSearch, ToolsPrefsFoundThroughTheRegistry) {
  std::string pb = folder + "PB\\";
  CreateDirectoryA(pb.c_str(), nullptr);
  ASSERT_TRUE(
      wintest::writeFile(pb + "Tools.prefs",
                         "[ToolsInfo]\r\nToolCount = 1\r\n[Tool_1]\r\nMenuItemName = LibWeave\r\n"
                         "Command = \"D:\\Earlier\\LibWeave.exe\"\r\n"));
  setCommand(ntKey, "\"" + pb + "PureBasic.exe\" \"%1\"" + std::string(1, '\0'));
  Folders got = probe(families[6], "/LWFOLDER:E:\\Opt\\");
  EXPECT_EQ(got.pb, pb);
  EXPECT_EQ(got.lw, "D:\\Earlier\\");
}

namespace {
int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

// The whole installer: with only the registry set, /AUTOINSTA installs into the PureBasic folder
// + "LibWeave\"; a second installation finds the first in Tools.prefs, installs there again and
// adds no second tool entry.
TEST_F(FolderSearch, UnattendedInstallFromTheRegistryAndOverAnEarlierOne) {
  // The installer of the build packs the sample add-on with the main program's stand-in.
  std::string setup = wintest::besideMe("LibWeaveSetup.exe");
  // Each family finds PureBasic through its own key only.
  struct Run {
    const char* copy;
    const KeyPlace* key;
    const char* pbName;
  };
  const Run runs[] = {{"LibWeaveSetup-win98.exe", &classicKey, "PB98\\"},
                      {"LibWeaveSetup.exe", &ntKey, "PureBasic\\"}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.copy);
    std::string pb = folder + r.pbName;
    CreateDirectoryA(pb.c_str(), nullptr);
    deleteChain(ntKey);
    deleteChain(classicKey);
    setCommand(*r.key, "\"" + pb + "PureBasic.exe\" \"%1\"" + std::string(1, '\0'));
    wintest::Process first = wintest::start(wintest::besideMe(r.copy), "/AUTOINSTA");
    EXPECT_EQ(wintest::waitExit(first, 60000), 0u);
    EXPECT_NE(GetFileAttributesA((pb + "LibWeave\\LibWeave.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    std::string tools = wintest::readFile(pb + "Tools.prefs");
    EXPECT_EQ(countOf(tools, "MenuItemName = LibWeave\r\n"), 1) << tools;
    EXPECT_NE(tools.find("Command = " + pb + "LibWeave\\LibWeave.exe\r\n"), std::string::npos)
        << tools;
  }
  std::string pb = folder + "PureBasic\\";

  // Installing again over the first installation leaves its tool entry as the only one.
  std::string written = wintest::readFile(pb + "Tools.prefs");
  wintest::Process again = wintest::start(setup, "/AUTOINSTA");
  EXPECT_EQ(wintest::waitExit(again, 60000), 0u);
  EXPECT_EQ(wintest::readFile(pb + "Tools.prefs"), written);

  // The earlier installation is recorded under a folder of its own; the second run goes there.
  std::string earlier = folder + "Earlier\\";
  std::string recorded =
      "[ToolsInfo]\r\nToolCount = 1\r\n;\r\n;\r\n[Tool_1]\r\nCommand = " + earlier +
      "LibWeave.exe\r\nArguments = \r\nWorkingDir = \r\nMenuItemName = LibWeave\r\n";
  ASSERT_TRUE(wintest::writeFile(pb + "Tools.prefs", recorded));
  wintest::Process second = wintest::start(setup, "/AUTOINSTA /LWFOLDER:" + folder + "Ignored\\");
  EXPECT_EQ(wintest::waitExit(second, 60000), 0u);
  EXPECT_NE(GetFileAttributesA((earlier + "LibWeave.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((folder + "Ignored").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(wintest::readFile(pb + "Tools.prefs"), recorded);
}

namespace {
// A group as PureBasic's editor writes it: all thirteen keys, two comment lines before it.
std::string ideTool(int n, const std::string& name, const std::string& command) {
  return ";\r\n;\r\n[Tool_" + std::to_string(n) + "]\r\nCommand = " + command +
         "\r\nArguments = \r\nWorkingDir = \r\nMenuItemName = " + name +
         "\r\nShortcut = \r\nConfigLine = \r\nTrigger = 0\r\nFlags = 0\r\nReloadSource = 0\r\n"
         "HideEditor = 0\r\nHideFromMenu = 0\r\nSourceSpecific = 0\r\nDeactivate = 0\r\n";
}
std::string ideHead(int count) {
  return "\xEF\xBB\xBF; PureBasic IDE Tools configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = " +
         std::to_string(count) + "\r\n";
}
const std::string ideTools = ideTool(0, "Notepad", "C:\\Windows\\notepad.exe") +
                             ideTool(1, "Calculator", "C:\\Windows\\calc.exe");

// The tools file as PureBasic's editor reads it: ToolCount, then Tool_0 .. Tool_<count - 1>; the
// commands of the groups, "" for a group it does not find (a blank tool).
struct EditorView {
  int count = 0;
  int missing = 0;
  std::vector<std::string> commands;
};
EditorView readAsTheEditor(const std::string& file) {
  ScannedPreferences prefs(file);
  EditorView v;
  prefs.selectGroup("ToolsInfo");
  v.count = prefs.readNumber("ToolCount", 0);
  for (int n = 0; n < v.count && n < 1000; ++n) {
    if (!prefs.selectGroup("Tool_" + std::to_string(n))) ++v.missing;
    v.commands.emplace_back(prefs.readText("Command", "").view());
  }
  return v;
}

std::wstring wide(const std::string& s, UINT codePage) {
  std::wstring w(s.size() + 1, L'\0');
  int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(),
                              static_cast<int>(w.size()));
  w.resize(n > 0 ? n : 0);
  return w;
}
}  // namespace

// The editor's association names its own tools file (/A); an unattended install without folder
// options finds PureBasic through it, installs into its folder and adds exactly one entry where
// the editor reads it, changing nothing else. Again: nothing changes. An earlier installation
// recorded there decides the installation folder.
TEST_F(FolderSearch, UnattendedInstallIntoTheEditorsToolsFile) {
  const std::string pb = folder + "PureBasic\\", roaming = folder + "Roaming\\";
  const std::string prefs = roaming + "PureBasic\\", tools = prefs + "Tools.prefs";
  for (const std::string& f : {pb, roaming, prefs}) CreateDirectoryA(f.c_str(), nullptr);
  setCommand(userKey, "\"" + pb + "PureBasic.exe\" \"%1\" /P \"" + prefs +
                          "PureBasic.prefs\" /T \"" + prefs + "Templates.prefs\" /A \"" + tools +
                          "\" /H \"" + prefs + "History.prefs\"" + std::string(1, '\0'));
  const std::string before = ideHead(2) + ideTools;
  ASSERT_TRUE(wintest::writeFile(tools, before));
  const std::string setup = wintest::besideMe("LibWeaveSetup.exe");
  const std::string lw = pb + "LibWeave\\";

  const std::string firstLog = folder + "first.log";
  wintest::Process first = wintest::start(setup, "/AUTOINSTA \"/WRITELOG:" + firstLog + "\"");
  ASSERT_EQ(wintest::waitExit(first, 60000), 0u);
  EXPECT_EQ(wintest::readFile(firstLog).find("Restart PureBasic"), std::string::npos);
  EXPECT_NE(GetFileAttributesA((lw + "LibWeave.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((pb + "Tools.prefs").c_str()), INVALID_FILE_ATTRIBUTES);
  std::string after = wintest::readFile(tools);
  EditorView v = readAsTheEditor(after);
  EXPECT_EQ(v.count, 3);
  EXPECT_EQ(v.missing, 0);
  EXPECT_EQ(v.commands, (std::vector<std::string>{"C:\\Windows\\notepad.exe",
                                                  "C:\\Windows\\calc.exe", lw + "LibWeave.exe"}));
  // Only the count's digit changed in what was there; the entry follows it.
  std::string expectedStart = ideHead(3) + ideTools;
  EXPECT_EQ(after.substr(0, expectedStart.size()), expectedStart);

  // Again while PureBasic's editor runs: nothing changes, and the log says that PureBasic must
  // be restarted (the first run's log, without the editor, does not).
  HANDLE editor = CreateMutexA(nullptr, FALSE, "PureBasic_Running");
  ASSERT_NE(editor, nullptr);
  const std::string log = folder + "again.log";
  wintest::Process again = wintest::start(setup, "/AUTOINSTA \"/WRITELOG:" + log + "\"");
  EXPECT_EQ(wintest::waitExit(again, 60000), 0u);
  CloseHandle(editor);
  EXPECT_EQ(wintest::readFile(tools), after);
  EXPECT_NE(
      wintest::readFile(log).find("note: Restart PureBasic to see LibWeave in its Tools menu.\r\n"),
      std::string::npos)
      << wintest::readFile(log);

  const std::string earlier = folder + "Earlier\\";
  const std::string recorded =
      ideHead(3) + ideTools + ideTool(2, "LibWeave", earlier + "LibWeave.exe");
  ASSERT_TRUE(wintest::writeFile(tools, recorded));
  wintest::Process third = wintest::start(setup, "/AUTOINSTA /LWFOLDER:" + folder + "Ignored\\");
  EXPECT_EQ(wintest::waitExit(third, 60000), 0u);
  EXPECT_NE(GetFileAttributesA((earlier + "LibWeave.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((folder + "Ignored").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(wintest::readFile(tools), recorded);
}

// The editor reads its tools file as UTF-8: an installation folder outside ASCII reads back as
// that folder, and the next run finds it there again.
TEST_F(FolderSearch, AFolderOutsideAsciiReadsBackInTheEditorsEncoding) {
  const std::string pb = folder + "PB\\", prefs = folder + "Prefs\\", tools = prefs + "Tools.prefs";
  for (const std::string& f : {pb, prefs}) CreateDirectoryA(f.c_str(), nullptr);
  setCommand(userKey,
             "\"" + pb + "PureBasic.exe\" \"%1\" /A \"" + tools + "\"" + std::string(1, '\0'));
  ASSERT_TRUE(wintest::writeFile(tools, ideHead(2) + ideTools));
  const std::string lw = folder + "Biblioth\xE8que\\";  // code page 1252
  wintest::Process p =
      wintest::start(wintest::besideMe("LibWeaveSetup.exe"), "\"/LWFOLDER:" + lw + "\" /AUTOINSTA");
  ASSERT_EQ(wintest::waitExit(p, 60000), 0u);
  EXPECT_NE(GetFileAttributesA((lw + "LibWeave.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  EditorView v = readAsTheEditor(wintest::readFile(tools));
  ASSERT_EQ(v.commands.size(), 3u);
  EXPECT_EQ(wide(v.commands[2], CP_UTF8), wide(lw + "LibWeave.exe", CP_ACP));
  Folders found = probe(families[6], "");
  EXPECT_EQ(found.lw, lw);
}

// Tools files that earlier installers edited keep working: one numbered from 1 is found and not
// doubled; a LibWeave group put after the editor's last one, where it does not read it, moves into
// the gap.
TEST_F(FolderSearch, ToolsFilesOfEarlierInstallers) {
  const std::string setup = wintest::besideMe("LibWeaveSetup.exe");
  {
    SCOPED_TRACE("numbered from 1, beside PureBasic.exe");
    const std::string pb = folder + "Old\\", lw = pb + "LibWeave\\";
    CreateDirectoryA(pb.c_str(), nullptr);
    const std::string file =
        "; PureBasic IDE ToolsMenu Configuration\r\n;\r\n[ToolsInfo]\r\nToolCount = 2\r\n;\r\n;\r\n"
        "[Tool_1]\r\nCommand = C:\\T.exe\r\nMenuItemName = T\r\n;\r\n;\r\n[Tool_2]\r\nCommand = " +
        lw + "LibWeave.exe\r\nMenuItemName = LibWeave\r\n";
    ASSERT_TRUE(wintest::writeFile(pb + "Tools.prefs", file));
    wintest::Process p = wintest::start(setup, "\"/PBFOLDER:" + pb + "\" /AUTOINSTA");
    ASSERT_EQ(wintest::waitExit(p, 60000), 0u);
    EXPECT_NE(GetFileAttributesA((lw + "LibWeave.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(wintest::readFile(pb + "Tools.prefs"), file);
  }
  {
    SCOPED_TRACE("misplaced group in the editor's file");
    const std::string pb = folder + "Misplaced\\", prefs = folder + "MisplacedPrefs\\";
    const std::string tools = prefs + "Tools.prefs", lw = folder + "Recorded\\";
    for (const std::string& f : {pb, prefs}) CreateDirectoryA(f.c_str(), nullptr);
    setCommand(userKey,
               "\"" + pb + "PureBasic.exe\" \"%1\" /A \"" + tools + "\"" + std::string(1, '\0'));
    const std::string entry = "]\r\nCommand = " + lw +
                              "LibWeave.exe\r\nArguments = \"%FILE\"\r\nWorkingDir = \r\n"
                              "MenuItemName = LibWeave\r\n";
    ASSERT_TRUE(wintest::writeFile(tools, ideHead(3) + ideTools + ";\r\n;\r\n[Tool_3" + entry));
    wintest::Process p = wintest::start(setup, "/AUTOINSTA");
    ASSERT_EQ(wintest::waitExit(p, 60000), 0u);
    EXPECT_NE(GetFileAttributesA((lw + "LibWeave.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    std::string after = wintest::readFile(tools);
    EXPECT_EQ(after, ideHead(3) + ideTools + ";\r\n;\r\n[Tool_2" + entry);
    EditorView v = readAsTheEditor(after);
    EXPECT_EQ(v.missing, 0);
    ASSERT_EQ(v.commands.size(), 3u);
    EXPECT_EQ(v.commands[2], lw + "LibWeave.exe");
  }
}
