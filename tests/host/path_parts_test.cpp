#include "runtime/path_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/work_area.h"

namespace {

struct Case {
  std::string path;
  std::string expected;
};

TEST(PathParts, ExtensionPart) {
  const Case cases[] = {
      {"Help\\LibWeave.chm", "chm"},
      {"LibWeave.", ""},
      {"Lib.Weave\\README", ""},  // a dot in a folder does not count
      {"C:\\a.b\\", ""},
      {".chm", "chm"},  // a dot in the first character counts
      {".", ""},
      {"archive.tar.gz", "gz"},
      {"a.TXT", "TXT"},  // letter case kept
      {"\"C:\\PB\\LibWeave.exe\"", "exe"},
      {"\"C:\\PB\\LibWeave.exe\" /x", "exe"},
      {"a.b\"c", "b"},
      {"a/b.c", "c"},
      {"a.b/c", "b/c"},  // '/' separates nothing
      {"README", ""},
      {"", ""},
      {"\\", ""},
      {"\\.x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extensionPart(c.path).view(), c.expected) << "path: " << c.path;
    EXPECT_EQ(extensionView(c.path), c.expected) << "path: " << c.path;
  }
}

TEST(PathParts, PathPart) {
  const Case cases[] = {
      {"Compilers\\PBCompiler.exe", "Compilers\\"},
      {"\"Compilers\\PBCompiler.exe\"", "Compilers\\"},
      {"Readme.txt", ""},
      {"\"Readme.txt\"", ""},
      {"\"C:\\Program Files\\PB\\x.exe\"", "C:\\Program Files\\PB\\"},
      // The last backslash counts even behind the closing quote; the cut then keeps the name.
      {"\"C:\\PB\\x.exe\" /arg \"y\\z\"", "C:\\PB\\x.exe"},
      {"C:\\a\\b\\", "C:\\a\\b\\"},
      {"C:\\a.b\\c.d", "C:\\a.b\\"},
      {"\\", "\\"},
      {"\"", ""},
      {"\"\"a\\b", ""},  // only one leading quote is skipped; the second cuts the result
      {"\"C:\\x\"\\y\\z", "C:\\x"},
      {"a/b/c", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathPart(c.path).view(), c.expected) << "path: " << c.path;
    EXPECT_EQ(pathView(c.path), c.expected) << "path: " << c.path;
  }
}

// The lead bytes of code page 932 (81-9F, E0-FC), set for one test and cleared again.
struct CodePage932 {
  CodePage932() {
    for (unsigned b = 0; b < 256; ++b)
      codePageLeadBytes[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  }
  ~CodePage932() {
    for (bool& b : codePageLeadBytes) b = false;
  }
};

// In code page 932 "表" is 95 5C and "ソ" 83 5C: their second byte is no backslash.
TEST(PathParts, BackslashesAreCharactersOfTheirOwn) {
  struct Row {
    std::string path;
    bool endsWithBackslash;
    std::string folderPart;
  };
  const Row rows[] = {
      {"C:\\\x83\\\x95\\", false, "C:\\"},                 // C:\ソ表
      {"C:\\\x83\\\x95\\\\", true, "C:\\\x83\\\x95\\\\"},  // C:\ソ表 with a backslash
      {"C:\\PB\x95\\\\x.exe", false, "C:\\PB\x95\\\\"},    // C:\PB表\x.exe
      {"\x95\\", false, ""},                               // 表
      {"\x95", false, ""},  // a lead byte at the end: no second byte to take
      {"\x95\\\\", true, "\x95\\\\"},
      {"a\\b", false, "a\\"},
      {"", false, ""},
  };
  CodePage932 japanese;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(endsWithBackslash(r.path), r.endsWithBackslash);
    EXPECT_EQ(pathView(r.path), r.folderPart);
  }
}

// A code page of single bytes (the default): every 0x5C is a backslash.
TEST(PathParts, SingleByteCodePagesSplitAtEveryBackslash) {
  EXPECT_TRUE(endsWithBackslash("C:\\\x95\\"));
  EXPECT_EQ(pathView("C:\\\x95\\x"), "C:\\\x95\\");
}

TEST(PathParts, NeverReadsPastTheView) {
  // The bytes after the view hold what would change both results if they were read.
  const std::string backing = "ab\\c.d\"x";
  for (std::size_t n = 0; n <= backing.size(); ++n) {
    std::string own = backing.substr(0, n);
    std::string_view view(backing.data(), n);
    EXPECT_EQ(extensionView(view), extensionView(own)) << n;
    EXPECT_EQ(pathView(view), pathView(own)) << n;
  }
}

TEST(WorkArea, CutsResultsThatDoNotFit) {
  const std::size_t sizes[] = {
      0, 1, workAreaTextLimit - 1, workAreaTextLimit, workAreaTextLimit + 1, workAreaSize, 100000};
  for (std::size_t n : sizes) {
    std::string s(n, 'x');
    for (std::size_t i = 0; i < n; i += 997) s[i] = static_cast<char>('a' + i % 26);
    std::size_t kept = n < workAreaTextLimit ? n : workAreaTextLimit;
    EXPECT_EQ(WorkArea::clipToLimit(s), std::string_view(s).substr(0, kept)) << n;
    Text t = WorkArea::result(s);
    ASSERT_EQ(t.size(), kept) << n;
    EXPECT_EQ(t.view(), std::string_view(s).substr(0, kept)) << n;
    EXPECT_EQ(t.c_str()[kept], '\0');
  }
  EXPECT_EQ(workAreaSize, 64000u);
  EXPECT_EQ(workAreaTextLimit, 63999u);
}

TEST(WorkArea, PathPartsAreCut) {
  std::string longFolder(70000, 'f');
  longFolder += "\\name.";
  std::string longExtension(70000, 'e');
  Text folder = pathPart(longFolder);
  EXPECT_EQ(folder.size(), workAreaTextLimit);
  EXPECT_EQ(folder.view(), std::string_view(longFolder).substr(0, workAreaTextLimit));
  Text extension = extensionPart(longFolder + longExtension);
  EXPECT_EQ(extension.size(), workAreaTextLimit);
  EXPECT_EQ(extension.view(), std::string_view(longExtension).substr(0, workAreaTextLimit));
  // Exactly at the limit nothing is lost.
  std::string fits(workAreaTextLimit - 1, 'g');
  fits += '\\';
  EXPECT_EQ(pathPart(fits).view(), fits);
}

}  // namespace
