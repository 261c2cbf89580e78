// The installer's pack reader on real Win32 files: a pack written here is opened by a path
// relative to the program folder, walked record by record, held open shared for reading only,
// and closed by the end steps.
#include "pack/pack_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/program_folder.h"
#include "tests/fixtures/pack_bytes.h"
#include "tests/win/wintest.h"

namespace {
using namespace std::string_literals;

using fixture::le32;
constexpr auto stored = &fixture::storedEntry;
// The eight letters abcabcab as a JC block with its checksum.
const std::string abcBlock = "JC\x08\0\0\0\xC1\xCC\xC5\xC2\x56\x6C\xD8\x20\0\0\x0F\x30"s;

struct Seen {
  std::string kind, path, data;
  bool operator==(const Seen&) const = default;
};
// Gives the data's size and not its bytes, since one record below holds 3 MiB that a failed
// comparison would otherwise print in full.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.kind << " '" << s.path << "' " << s.data.size() << " bytes";
}

// Walks on from the reader's position until the walker reports end. That comes at the clean end of
// a pack and at damage alike, so callers ask failed() to tell them apart.
std::vector<Seen> walkOpenPack() {
  PackRecordWalker walker(PackFile::reader());
  std::vector<Seen> seen;
  for (PackRecord r = walker.next(); r.kind != PackRecordKind::end; r = walker.next())
    seen.push_back({r.kind == PackRecordKind::folder ? "folder" : "file", std::string(r.path),
                    r.data ? std::string(reinterpret_cast<const char*>(r.data), r.size) : ""});
  return seen;
}

// The open pack is static state shared by the tests, so TearDown closes it even when an ASSERT
// leaves a test early. The folder must end in a backslash, as bare file names are appended to it.
struct PackFileTest : ::testing::Test {
  std::string folder;
  void SetUp() override {
    folder = wintest::freshFolder("pack");
    setProgramFolder(folder);
    // Somewhere else as the working directory: open must go to the program folder itself.
    SetCurrentDirectoryA("C:\\");
  }
  void TearDown() override { PackFile::close(); }
};
}  // namespace

TEST_F(PackFileTest, WalksARealPackByARelativePath) {
  // Steps of 7 alone would repeat every 256 bytes; i / 251 breaks that, so data read from a wrong
  // offset shows. Byte 0 is 0, but byte 256 is 1792 + 1, which leaves 1.
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  // A path entry is followed by its data entry, while an entry beginning with DIR and a null
  // stands alone as a folder. DIR.txt lacks that null, and the last entry has it but sits where
  // data is due, so neither may count as a folder.
  std::string pack = stored("DIR\0Helper Libraries\\\0"s) + stored("DIR\0Help\\\0"s) +
                     stored("LibWeave.exe\0"s) + stored("MZ stand-in") +
                     stored("Helper Libraries\\LibWeave.res\0"s) + le32(8) + le32(18) + abcBlock +
                     stored("Help\\Empty.txt\0"s) + stored("") + stored("big.bin\0"s) +
                     stored(big) + stored("DIR.txt\0"s) + stored("DIR\0data, not a folder\0"s);
  ASSERT_TRUE(wintest::writeFile(folder + "LibWeave.pack", pack));

  ASSERT_EQ(PackFile::open("LibWeave.pack"), 1);
  // Shared for reading only: others may read it while it is open, nobody may write it.
  HANDLE reader = CreateFileA((folder + "LibWeave.pack").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  // This handle shares reading only, so left open it would itself refuse the writer tried next.
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  // Shares reading too, so a refusal comes from the pack's share mode and not from a clash with
  // the read access the pack already holds.
  HANDLE writer =
      CreateFileA((folder + "LibWeave.pack").c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);

  const std::vector<Seen> expected = {
      {"folder", "Helper Libraries\\", ""},
      {"folder", "Help\\", ""},
      {"file", "LibWeave.exe", "MZ stand-in"},
      {"file", "Helper Libraries\\LibWeave.res", "abcabcab"},
      {"file", "Help\\Empty.txt", ""},
      {"file", "big.bin", big},
      {"file", "DIR.txt", "DIR\0data, not a folder\0"s},
  };
  EXPECT_EQ(walkOpenPack(), expected);
  EXPECT_FALSE(PackFile::failed());
  EXPECT_EQ(PackFile::readNextEntry(), nullptr);
  EXPECT_EQ(PackFile::lastEntrySize(), -1);
  PackFile::close();
  PackFile::close();
  EXPECT_TRUE(DeleteFileA((folder + "LibWeave.pack").c_str())) << "close released the file";
}

TEST_F(PackFileTest, MissingEmptyAndDamagedFiles) {
  EXPECT_EQ(PackFile::open("no such.pack"), 0);
  EXPECT_EQ(PackFile::readNextEntry(), nullptr);
  EXPECT_EQ(PackFile::open((folder + "no such.pack").c_str()), 0);

  ASSERT_TRUE(wintest::writeFile(folder + "empty.pack", ""));
  ASSERT_EQ(PackFile::open((folder + "empty.pack").c_str()), 1);
  EXPECT_EQ(PackFile::readNextEntry(), nullptr);
  EXPECT_EQ(PackFile::lastEntrySize(), -1);
  EXPECT_FALSE(PackFile::failed());

  struct Case {
    const char* name;
    std::string pack;
    PackStatus status;
    std::vector<Seen> before;  // records that come back before the damage
  };
  // In the last three cases the path entry is whole but its data is not, so no record comes back.
  // The cut at 11 bytes leaves two 4-byte sizes and 3 of the 5 letters; the huge size has 1 byte
  // behind it; the bad block ends in 0x31 instead of 0x30.
  const Case cases[] = {
      {"header cut short",
       stored("a\0"s) + stored("1") + "\x05\0\0"s,
       PackStatus::truncatedHeader,
       {{"file", "a", "1"}}},
      {"stored bytes cut short",
       stored("a\0"s) + stored("12345").substr(0, 11),
       PackStatus::truncatedData,
       {}},
      {"size beyond the file",
       stored("a\0"s) + le32(0x7FFFFFF0) + le32(0x7FFFFFF0) + "x",
       PackStatus::truncatedData,
       {}},
      {"block does not decode",
       stored("a\0"s) + le32(8) + le32(18) + abcBlock.substr(0, 17) + "\x31",
       PackStatus::badBlock,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(wintest::writeFile(folder + "damaged.pack", c.pack));
    ASSERT_EQ(PackFile::open("damaged.pack"), 1);
    EXPECT_EQ(walkOpenPack(), c.before);
    EXPECT_TRUE(PackFile::failed());
    EXPECT_EQ(PackFile::reader().status(), c.status);
    // The next case rewrites the same file, which an open pack would prevent.
    PackFile::close();
  }
}

TEST_F(PackFileTest, ASecondOpenAndTheEndStepsClose) {
  ASSERT_TRUE(wintest::writeFile(folder + "one.pack", stored("first")));
  ASSERT_TRUE(wintest::writeFile(folder + "two.pack", stored("second")));
  ASSERT_EQ(PackFile::open("one.pack"), 1);
  // No close in between: open itself must let go of the first pack.
  ASSERT_EQ(PackFile::open("two.pack"), 1);
  EXPECT_TRUE(DeleteFileA((folder + "one.pack").c_str())) << "the first pack was closed";
  const std::uint8_t* p = PackFile::readNextEntry();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), PackFile::lastEntrySize()), "second");
  runEndSteps();
  EXPECT_EQ(PackFile::readNextEntry(), nullptr);
  EXPECT_TRUE(DeleteFileA((folder + "two.pack").c_str())) << "the end steps closed the pack";
}
