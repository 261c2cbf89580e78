// The pure rules of paths held in UTF-8: the mark, and the folders that cannot be installed into.
#include "runtime/wide_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string mark = utf8PathMark;
const std::string greek = "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7";  // Ελένη

TEST(WidePath, TheMark) {
  struct Case {
    std::string path;
    bool marked;
    std::string rest;
  };
  const Case cases[] = {
      {mark + "C:\\x", true, "C:\\x"},
      {mark, true, ""},
      {"C:\\x", false, "C:\\x"},
      {"\xEF\xBB", false, "\xEF\xBB"},
      {"\xEF\xBB\xBE"
       "C:",
       false,
       "\xEF\xBB\xBE"
       "C:"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(heldInUtf8(c.path), c.marked);
    EXPECT_EQ(std::string(withoutMark(c.path)), c.rest);
  }
}

TEST(WidePath, FoldersOutsideTheCodePage) {
  struct Case {
    std::string folder;
    bool outside;
  };
  const Case cases[] = {
      {"C:\\PureBasic\\", false},
      {"C:\\Caf\xE9\\", false},
      {"", false},
      {"C:\\users\\?????\\PureBasic\\", true},  // as the fields and the command line give it
      {mark + "C:\\users\\" + greek + "\\", true},
      {"\xEF\xBB", false},  // two bytes of the mark are a name of the code page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(outsideCodePage(c.folder), c.outside);
  }
}

}  // namespace
