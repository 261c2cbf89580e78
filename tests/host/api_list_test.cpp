/*
 * Checks the text lines that ApiList makes from the bytes of a library's function description, and
 * the line naming the library itself. The table tests build their input with description, which
 * puts filler before the entries, and read the result through linesOf, which returns the text and
 * passes on the line count. The random test calls the parser directly and compares that count with
 * the line ends found in the text.
 */
#include "app/purebasic/api_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {
using namespace std::string_literals;

// nameLength is passed apart from the file, so a test can claim a name longer than the bytes there
// are.
std::string linesOf(const std::string& file, std::size_t nameLength, std::uint32_t index,
                    std::uint32_t* count = nullptr) {
  Text out;
  std::uint32_t n = ApiList::appendFunctionLines(
      out, std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), nameLength,
      index);
  if (count) *count = n;
  return std::string(out.view());
}

// A description file: 10 + name length bytes of head, then the entries.
std::string description(const std::string& name, const std::string& entries) {
  // For "Kernel32" the head is 18 bytes; skipping too few would put an h into the first function
  // name.
  return std::string(name.size() + 10, 'h') + entries;
}
}  // namespace

TEST(ApiList, FunctionLines) {
  struct Case {
    const char* name;
    std::string entries;
    std::uint32_t index;
    std::string expected;
    std::uint32_t count;
  };
  // An entry is a name, a zero byte, a signed parameter count and a signed flag. The count times 4
  // follows the @: 3 gives 12, and 0xff, read as -1, gives -4. A positive flag appends an A unless
  // the name already ends in a capital one.
  const Case cases[] = {
      {"documented Kernel32",
       "GetTickCount\0\0\0"s
       "GetModuleFileName\0\3\1"s,
       0, "_GetTickCount@0  0\r\n_GetModuleFileNameA@12  0\r\n", 2},
      {"documented User32", "MessageBox\0\4\1"s, 1, "_MessageBoxA@16  1\r\n", 1},
      {"upper A kept single", "CreateFileA\0\7\1"s, 3, "_CreateFileA@28  3\r\n", 1},
      {"lower a gets A", "Formula\0\1\1"s, 0, "_FormulaA@4  0\r\n", 1},
      {"flag 0 adds nothing to a lower a", "Formula\0\1\0"s, 0, "_Formula@4  0\r\n", 1},
      {"negative flag adds nothing", "Name\0\2\xff"s, 0, "_Name@8  0\r\n", 1},
      {"flag 2 counts as set", "Name\0\2\2"s, 0, "_NameA@8  0\r\n", 1},
      {"negative parameter count", "Neg\0\xff\0"s, 0, "_Neg@-4  0\r\n", 1},
      {"parameter count 127", "Big\0\x7f\0"s, 0, "_Big@508  0\r\n", 1},
      {"empty name with flag", "\0\1\1"s, 0, "_A@4  0\r\n", 1},
      {"no entries", "", 0, "", 0},
      {"name without its zero ends the entries", "Good\0\0\0Bad"s, 2, "_Good@0  2\r\n", 1},
      {"zero but no bytes after it", "Good\0\0\0Bad\0"s, 2, "_Good@0  2\r\n", 1},
      {"zero and one byte after it", "Good\0\0\0Bad\0\1"s, 2, "_Good@0  2\r\n", 1},
      {"large index", "F\0\0\0"s, 4000000000u, "_F@0  4000000000\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t count = 99;
    EXPECT_EQ(linesOf(description("Kernel32", c.entries), 8, c.index, &count), c.expected);
    EXPECT_EQ(count, c.count);
  }
}

TEST(ApiList, ShortFilesGiveNoLines) {
  // Shorter than the name's length plus 10, exactly that long, and a name longer than the file.
  for (std::size_t size : {0u, 1u, 17u, 18u}) {
    // With a name length of 8, size 18 is a complete head with no entries behind it.
    SCOPED_TRACE(size);
    std::uint32_t count = 99;
    EXPECT_EQ(linesOf(std::string(size, 'x'), 8, 0, &count), "");
    EXPECT_EQ(count, 0u);
  }
  EXPECT_EQ(linesOf("short", 100, 0), "");
}

TEST(ApiList, LibraryLineKeepsCase) {
  Text out;
  ApiList::appendLibraryLine(out, "kernel32");
  ApiList::appendLibraryLine(out, "User32");
  EXPECT_EQ(out.view(), "kernel32.DLL\r\nUser32.DLL\r\n");
}

// Random bytes never make the parser read outside the data (ASan watches) and every line it gives
// is well formed.
TEST(ApiList, RandomFilesStayInside) {
  std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 2000; ++round) {
    std::size_t size = rng() % 64;
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
      // Forcing about a quarter of the bytes to zero ends names early enough for whole entries to
      // fit in at most 63 bytes.
      b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
      // A name containing "\r\n" would otherwise count as an extra line below.
      if (b == '\r') b = 'r';  // keeps the line count exact
    }
    std::size_t nameLength = rng() % 12;
    Text out;
    std::uint32_t n =
        ApiList::appendFunctionLines(out, std::span<const std::uint8_t>(bytes), nameLength, 1);
    std::string text(out.view());
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
      ++lines;
    ASSERT_EQ(lines, n);
    if (n) {
      ASSERT_EQ(text[0], '_');
    }
  }
}
