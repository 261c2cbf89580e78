// The folder search against the real registry and real Tools.prefs files, on every Windows family
// that Wine plays: folder_probe runs the installer's folder completion as its family copy and
// reports both folders. The registry keys of PureBasic's association are set here and restored
// afterwards; this program runs alone (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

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

// Where each family looks: HKCR\Applications\PureBasic.exe\... and
// HKLM\Software\Classes\PureBasic.exe\...
struct KeyPlace {
  HKEY root;
  const char* top;
  const char* chain[4];
};
const KeyPlace ntKey = {
    HKEY_CLASSES_ROOT, "Applications\\PureBasic.exe", {"shell", "open", "command", nullptr}};
const KeyPlace classicKey = {
    HKEY_LOCAL_MACHINE, "Software\\Classes\\PureBasic.exe", {"shell", "open", "command", nullptr}};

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
    savedNt = save(ntKey);
    savedClassic = save(classicKey);
    deleteChain(ntKey);
    deleteChain(classicKey);
    folder = wintest::freshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    deleteChain(ntKey);
    deleteChain(classicKey);
    if (savedNt.present) setCommand(ntKey, savedNt.bytes, savedNt.type);
    if (savedClassic.present) setCommand(classicKey, savedClassic.bytes, savedClassic.type);
  }

  struct Folders {
    std::string pb, lw;
  };
  // Runs the family's folder_probe with these options and reads back both folders.
  Folders probe(const Family& f, const std::string& options) {
    std::string out = folder + "folders-" + f.name + ".txt";
    DeleteFileA(out.c_str());
    wintest::Process p =
        wintest::start(wintest::besideMe(std::string("folder_probe-") + f.name + ".exe"),
                       "\"" + out + "\"" + (options.empty() ? "" : " " + options));
    EXPECT_EQ(wintest::waitExit(p), 0u);
    std::string text = wintest::readFile(out);
    Folders r;
    std::size_t pbAt = text.find("pb="), lwAt = text.find("\r\nlw=");
    EXPECT_TRUE(pbAt == 0 && lwAt != std::string::npos) << text;
    if (pbAt != 0 || lwAt == std::string::npos) return r;
    r.pb = text.substr(3, lwAt - 3);
    r.lw = text.substr(lwAt + 5, text.size() - lwAt - 7);
    return r;
  }

  Saved savedNt, savedClassic;
  std::string folder;
};

const std::string quoted = std::string("\"C:\\PB\\PureBasic.exe\" \"%1\"");

}  // namespace

TEST_F(FolderSearch, EachFamilyReadsOnlyItsOwnKey) {
  struct Case {
    const char* name;
    bool setNt, setClassic;
  };
  const Case cases[] = {{"NT key only", true, false}, {"95 key only", false, true}};
  for (const Case& c : cases) {
    deleteChain(ntKey);
    deleteChain(classicKey);
    if (c.setNt) setCommand(ntKey, quoted + '\0');
    if (c.setClassic) setCommand(classicKey, quoted + '\0');
    for (const Family& f : families) {
      SCOPED_TRACE(std::string(c.name) + " on " + f.name);
      bool found = f.nt ? c.setNt : c.setClassic;
      Folders got = probe(f, "");
      EXPECT_EQ(got.pb, found ? "C:\\PB\\" : "");
      EXPECT_EQ(got.lw, found ? "C:\\PB\\LibWeave\\" : "LibWeave\\");
    }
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
      {"unquoted loses its first character", "C:\\PB\\PureBasic.exe \"%1\"" + std::string(1, '\0'),
       REG_SZ, ":\\PB\\"},
      {"seven characters", std::string("\"C:\\\"%1\0", 8), REG_SZ, ""},
      {"eight characters", std::string("\"\\PB.exe\0", 9), REG_SZ, "\\"},
      {"no backslash", std::string("\"PureBasic.exe\" \"%1\"\0", 21), REG_SZ, ""},
      {"522 bytes fit", fits + '\0', REG_SZ, longFolder},
      {"523 bytes do not", "\"" + longFolder + "PureBasicX.exe\" \"%1\"" + std::string(1, '\0'),
       REG_SZ, ""},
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
