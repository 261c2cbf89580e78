// The path from which a system DLL is loaded: the system folder and the bare file name, never a
// name that would reach another folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/system_library.h"

TEST(SystemLibrary, PathIsTheSystemFolderAndTheBareName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\WINDOWS\\system32", "COMCTL32.DLL", "C:\\WINDOWS\\system32\\COMCTL32.DLL"},
      {"C:\\WINDOWS\\SYSTEM", "shlwapi.dll", "C:\\WINDOWS\\SYSTEM\\shlwapi.dll"},
      {"C:\\", "psapi.dll", "C:\\psapi.dll"},  // a root keeps its one backslash
      {"C:\\WINNT\\system32\\", "USER32.DLL", "C:\\WINNT\\system32\\USER32.DLL"},
      // A name that holds a path, a drive or nothing is refused: it would leave the folder.
      {"C:\\WINDOWS\\system32", "..\\evil.dll", ""},
      {"C:\\WINDOWS\\system32", "sub/evil.dll", ""},
      {"C:\\WINDOWS\\system32", "D:evil.dll", ""},
      {"C:\\WINDOWS\\system32", "", ""},
      {"", "USER32.DLL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    char out[64];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(systemLibraryPath(c.folder, c.name, out, sizeof out), std::strlen(c.path));
    EXPECT_STREQ(out, c.path);
  }
}

TEST(SystemLibrary, APathThatDoesNotFitIsRefused) {
  char out[16];
  // "C:\\W" + "\\" + "abc.dll" is 12 characters: 13 bytes hold it with its zero, 12 do not.
  EXPECT_EQ(systemLibraryPath("C:\\W", "abc.dll", out, 13), 12u);
  EXPECT_STREQ(out, "C:\\W\\abc.dll");
  EXPECT_EQ(systemLibraryPath("C:\\W", "abc.dll", out, 12), 0u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(systemLibraryPath("C:\\W", "abc.dll", out, 0), 0u);
}
