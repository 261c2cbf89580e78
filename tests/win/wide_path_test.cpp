// Paths with names that the code page (1252 in the test prefix) cannot show: formed from the
// wide functions' UTF-8, shown with '?', and reached through the wide file functions, against the
// files that the wide functions themselves see.
#include "runtime/wide_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/file_channels.h"

namespace {

using namespace std::string_literals;

// Checks how a path travels as bytes: plain code page text where that can hold it, otherwise a
// mark followed by UTF-8. The first two tests compare strings only, for the conversion and for the
// text shown to a user. The fixture then makes a Greek-named folder through the wide functions and
// hands its marked UTF-8 form to the file calls under test, while the wide functions confirm
// independently what happened on disk. The last test sends an unmarked path through the same calls
// and confirms it with an ANSI function.
const std::string mark = utf8PathMark;
// Five letters in ten bytes, so a count of question marks tells characters from bytes.
const std::string greek = "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7";  // Ελένη

TEST(WidePath, AUtf8PathStaysInTheCodePageWhereverItCan) {
  // The expected bytes hold for 1252 alone: in a Greek code page the Greek case would fit and
  // carry no mark.
  ASSERT_EQ(GetACP(), 1252u) << "the test prefix runs in code page 1252";
  struct Case {
    const char* name;
    std::string utf8;
    std::string path;
    bool marked;
  };
  const Case cases[] = {
      {"ASCII", "C:\\PureBasic\\Tools.prefs", "C:\\PureBasic\\Tools.prefs", false},
      {"a letter of the code page", "C:\\Caf\xC3\xA9\\", "C:\\Caf\xE9\\", false},
      {"the empty text", "", "", false},
      {"Greek letters", "C:\\users\\" + greek + "\\", mark + "C:\\users\\" + greek + "\\", true},
      // U+0100's "best fit" in code page 1252 would be A, which names another folder.
      {"a letter with a look-alike", "C:\\\xC4\x80\\", mark + "C:\\\xC4\x80\\", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text out;
    pathFromUtf8(out, c.utf8);
    EXPECT_EQ(std::string(out.view()), c.path);
    EXPECT_EQ(heldInUtf8(out), c.marked);
    EXPECT_EQ(std::string(withoutMark(out)), c.marked ? c.utf8 : c.path);
    // In place, as the association's texts are converted.
    Text same(c.utf8);
    // Source and target are one object, so the input must be read before it is overwritten; the
    // Greek result is longer than its input by the mark.
    pathFromUtf8(same, same);
    EXPECT_EQ(std::string(same.view()), c.path);
  }
}

TEST(WidePath, AMarkedPathIsShownWithQuestionMarks) {
  struct Case {
    const char* name;
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {"a path in the code page", "C:\\Caf\xE9\\", "C:\\Caf\xE9\\"},
      {"Greek letters", mark + "C:\\users\\" + greek + "\\x", "C:\\users\\?????\\x"},
      {"no look-alike", mark + "C:\\\xC4\x80\\", "C:\\?\\"},
      {"a letter of the code page beside them", mark + "\xC3\xA9\xCE\x95", "\xE9?"},
      // Broken UTF-8 after the mark is shown as it stands rather than lost.
      {"no UTF-8 after the mark", mark + "C:\\\xC3(", mark + "C:\\\xC3("},
      {"too long for the system", mark + std::string(3 * MAX_PATH, 'x'),
       mark + std::string(3 * MAX_PATH, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One question mark stands for each character: the two bytes CE 95 give a single '?', while C3
    // A9 becomes E9.
    EXPECT_EQ(std::string(shownPath(c.path).view()), c.shown);
  }
}

std::wstring wideFolder() {
  wchar_t temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  // The system's temp path already ends in a backslash, so the folder name follows directly.
  return std::wstring(temp, n) + L"wide \x0395\x03BB\x03AD\x03BD\x03B7\\";
}

std::string markedFolder() {
  std::wstring wide = wideFolder();
  char utf8[4 * MAX_PATH];
  // The explicit length keeps a terminating null out of n. A UTF-16 unit needs at most three UTF-8
  // bytes, so 1040 bytes are enough here.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), utf8,
                              sizeof utf8, nullptr, nullptr);
  return mark + std::string(utf8, static_cast<std::size_t>(n));
}

class WideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leftovers of an aborted run would make the folder's creation fail.
    clear();
    ASSERT_TRUE(CreateDirectoryW(wideFolder().c_str(), nullptr));
  }
  void TearDown() override { clear(); }
  static void clear() {
    for (const wchar_t* name : {L"a", L"b", L"c"}) {
      // A read-only file cannot be deleted, and a test that stops midway may leave one.
      SetFileAttributesW((wideFolder() + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((wideFolder() + name).c_str());
    }
    // Removes only an empty folder, so a new file name used by a test must join the list above.
    RemoveDirectoryW(wideFolder().c_str());
  }
  static std::string file(const char* name) { return markedFolder() + name; }
  static bool there(const wchar_t* name) {
    return GetFileAttributesW((wideFolder() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
};

TEST_F(WideFiles, EveryCallReachesTheFileThatTheWideFunctionsSee) {
  HANDLE h = createFileAt(file("a").c_str(), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &done, nullptr));
  CloseHandle(h);
  EXPECT_TRUE(there(L"a"));
  EXPECT_EQ(fileSizeOf(file("a")), 5);
  // A folder gives -2 and a missing file -1, so neither can pass for an empty file's 0.
  EXPECT_EQ(fileSizeOf(markedFolder()), -2);
  EXPECT_EQ(fileSizeOf(file("b")), -1);

  EXPECT_TRUE(setAttributesAt(file("a").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(attributesAt(file("a").c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD{FILE_ATTRIBUTE_READONLY});
  EXPECT_TRUE(setAttributesAt(file("a").c_str(), FILE_ATTRIBUTE_NORMAL));

  // A second name, then a rename, then a replacement in one step by another file.
  ASSERT_TRUE(linkFileAt(file("b").c_str(), file("a").c_str()));
  EXPECT_TRUE(there(L"b"));
  ASSERT_TRUE(moveFileAt(file("b").c_str(), file("c").c_str()));
  EXPECT_FALSE(there(L"b"));
  EXPECT_TRUE(there(L"c"));
  // Removes just the second name; the five bytes remain under a.
  EXPECT_TRUE(deleteFileAt(file("c").c_str()));
  // The new c is empty, so a size of 0 for a later proves that the replacement took place.
  h = createFileAt(file("c").c_str(), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_FALSE(moveFileAt(file("c").c_str(), file("a").c_str()));  // a is there
  EXPECT_TRUE(moveFileAt(file("c").c_str(), file("a").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(there(L"c"));
  EXPECT_EQ(fileSizeOf(file("a")), 0);

  EXPECT_TRUE(deleteFileAt(file("a").c_str()));
  EXPECT_FALSE(there(L"a"));
  EXPECT_EQ(attributesAt(file("a").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(deleteFileAt(file("a").c_str()));
  // The system's error code has to survive whatever the wrapper does after the failed call.
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(WideFiles, AMarkedPathThatIsNoUtf8NamesNothing) {
  // C3 opens a two-byte sequence that '(' cannot complete.
  const std::string broken = mark + "C:\\\xC3(";
  EXPECT_EQ(attributesAt(broken.c_str()), INVALID_FILE_ATTRIBUTES);
  // CREATE_ALWAYS would succeed on nearly any usable name, so a failure shows that no other name
  // was tried instead.
  EXPECT_EQ(createFileAt(broken.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(deleteFileAt(broken.c_str()));
  // A path too long for the system.
  const std::string tooLong = mark + "C:\\" + std::string(3 * MAX_PATH, 'x');
  EXPECT_EQ(createFileAt(tooLong.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
}

TEST(WidePath, PathsInTheCodePageStillTakeTheAnsiCalls) {
  char temp[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, temp);
  // E9 is é as a single code page byte, with no mark in front.
  const std::string path = std::string(temp, n) + "ansi caf\xE9.txt";
  HANDLE h = createFileAt(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(deleteFileAt(path.c_str()));
  EXPECT_EQ(attributesAt(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
