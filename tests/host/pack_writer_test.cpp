// Writing packs: code pages, name rules, exact bytes, determinism, round trips through the
// reader, and the checks that list, verify and unpack rely on.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pack/block_decoder.h"
#include "pack/encode/code_page.h"
#include "pack/encode/pack_check.h"
#include "pack/encode/pack_writer.h"
#include "pack/pack_file.h"
#include "tests/fixtures/pack_bytes.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
using Bytes = std::vector<std::uint8_t>;

// The length comes from the string itself, so zero bytes inside it are kept. That matters for name
// entries, which end in a zero byte.
Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
std::string textOf(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

using fixture::le32;
// The expected packs below are built from this helper and not from the writer, so a mistake in the
// writer cannot hide in its own expectation.
constexpr auto stored = &fixture::storedEntry;

// What glibc's iconv makes of one byte of a code page, as UTF-8; "" when it refuses it.
std::string iconvByte(unsigned char byte, const char* codePage) {
  // iconv_open takes the target encoding first and the source second. A new descriptor for each
  // byte means no conversion state carries over from the byte before.
  iconv_t cd = iconv_open("UTF-8", codePage);
  // iconv_open reports failure as -1 cast to its handle type. The distinct text keeps a missing
  // converter apart from a refused byte, which gives "".
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = 1, ol = sizeof out;
  // iconv moves the pointers and lowers the counts as it goes, so afterwards ol holds the free
  // space left in out.
  std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return "";
  // The bytes written are the capacity less what is left. For byte 0x80 of code page 1252, the
  // euro sign, 3 bytes are written, ol is 5, and 8 - 5 = 3.
  return std::string(out, sizeof out - ol);
}

// A scratch folder that lives as long as the object. The process id keeps test processes running
// side by side apart, and the name keeps two folders of one process apart, so names in use at the
// same time must differ.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name) {
    path = fs::temp_directory_path() / ("lwpk-" + std::to_string(getpid()) + "-" + name);
    // An earlier process may have had the same id and left its folder behind. Stale files would
    // show up in a tree scan.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw on a file system error, which matters in a
    // destructor: an exception leaving it would end the test program.
    fs::remove_all(path, ec);
  }
};

// Parent folders come first because ofstream creates none. Binary mode writes the data unchanged,
// and the temporary stream is closed at the end of the statement, so the file is complete when
// this returns.
void writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// The status belongs next to the items because the items alone do not show whether the walk
// reached a proper end of the pack.
struct Walked {
  std::vector<PackItem> items;
  PackStatus status;
};
// Turns a pack back into the item list that writePack was given, so that sameItems can compare the
// two. Path and data are copied out of each record before the walker moves on.
Walked walkBack(const Bytes& pack) {
  MemorySource m{pack.data(), pack.size(), 0};
  PackReader reader;
  reader.open(memoryByteSource(m));
  PackRecordWalker walker(reader);
  Walked w;
  for (PackRecord r = walker.next(); r.kind != PackRecordKind::end; r = walker.next()) {
    PackItem item;
    item.name = std::string(r.path);
    item.folder = r.kind == PackRecordKind::folder;
    // A folder keeps its data empty, just as the folder items handed to the writer do. Otherwise
    // sameItems would see a difference.
    if (!item.folder) item.data.assign(r.data, r.data + r.size);
    w.items.push_back(std::move(item));
  }
  // Read after the loop, when the walk is over. A complete pack gives PackStatus::ended here.
  w.status = reader.status();
  return w;
}

bool sameItems(const std::vector<PackItem>& a, const std::vector<PackItem>& b) {
  // Must come first: the loop uses one index for both lists and relies on equal lengths. Order
  // counts too, so the same items in another order are not equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].folder != b[i].folder || a[i].data != b[i].data)
      return false;
  return true;
}
}  // namespace

TEST(CodePage, OwnTablesAgreeWithIconvOnEveryByte) {
  // These three pages are compared with iconv as an independent source, from 0x20 to 0xFF. The
  // control bytes below 0x20 are left out.
  for (int cp : {1252, 437, 850}) {
    std::string name = "CP" + std::to_string(cp);
    for (int b = 0x20; b < 0x100; ++b) {
      SCOPED_TRACE(name + " byte " + std::to_string(b));
      std::string expected = iconvByte(static_cast<unsigned char>(b), name.c_str());
      ASSERT_NE(expected, "<no iconv>");
      std::optional<std::string> got = CodePage::toUtf8(std::string(1, static_cast<char>(b)), cp);
      // A refusal is nullopt on one side and "" on the other, and value_or makes them equal. Byte
      // 0x81 of 1252 passes this way because both sides refuse it.
      EXPECT_EQ(got.value_or(""), expected);
      if (got) {
        // The way back must give the same byte, which also proves that no two bytes of a page
        // share a character. In 1252, 0x80 becomes the euro sign and must become 0x80 again.
        EXPECT_EQ(CodePage::fromUtf8(*got, cp), std::string(1, static_cast<char>(b)));
      }
    }
  }
}

TEST(CodePage, NamesConvertExactlyOrNotAtAll) {
  struct Case {
    std::string utf8;
    int codePage;
    std::optional<std::string> expected;
  };
  // Some literals are split before an "e" because a hex escape takes in all hex digits that
  // follow: "\x9Fe" would be read as one escape. The first rows show why the page matters: the o
  // with umlaut, C3 B6 in UTF-8, is F6 in 1252 but 94 in 437 and 850.
  const Case cases[] = {
      {"Readme.txt", 1252, "Readme.txt"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e.txt",
       1252,
       "Gr\xF6\xDF"
       "e.txt"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e.txt",
       437,
       "Gr\x94\xE1"
       "e.txt"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e.txt",
       850,
       "Gr\x94\xE1"
       "e.txt"},
      {"\xE2\x82\xAC", 1252, "\x80"},                    // euro sign
      {"\xE2\x82\xAC", 437, std::nullopt},               // not in the OEM page
      {"\xC3\xB8", 850, "\x9B"},                         // o with stroke: 850 has it
      {"\xC3\xB8", 437, std::nullopt},                   // 437 does not
      {"\xE6\x97\xA5\xE6\x9C\xAC", 1252, std::nullopt},  // CJK
      {"\xC3", 1252, std::nullopt},                      // cut UTF-8
      {"\xC0\xAF", 1252, std::nullopt},                  // overlong slash
      {"\xED\xA0\x80", 1252, std::nullopt},              // surrogate
      {"\xF4\x90\x80\x80", 1252, std::nullopt},          // above U+10FFFF
      {"\xFF", 1252, std::nullopt},
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA", 1250, "\xA3\xF3\x64\x9F"},  // through iconv
      {"\xC5\x81", 1252, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8 + " in " + std::to_string(c.codePage));
    // One character that does not fit refuses the whole name. Nothing is dropped or replaced,
    // since two different names could then end up the same.
    EXPECT_EQ(CodePage::fromUtf8(c.utf8, c.codePage), c.expected);
    if (c.expected) {
      EXPECT_EQ(CodePage::toUtf8(*c.expected, c.codePage), c.utf8);
    }
  }
  EXPECT_TRUE(CodePage::supported(1252));
  EXPECT_TRUE(CodePage::supported(437));
  EXPECT_TRUE(CodePage::supported(850));
  // Zero is not taken as a request for some default page.
  EXPECT_FALSE(CodePage::supported(0));
  EXPECT_FALSE(CodePage::supported(12345));
  // The holes of 1252 are no characters at all.
  for (char hole : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
    EXPECT_EQ(CodePage::toUtf8(std::string(1, hole), 1252), std::nullopt);
}

TEST(PackNames, WindowsNameRules) {
  struct Case {
    std::string name;
    bool good;
  };
  // Device names count in any letter case and with an extension, so "con.txt" and "lpt9.log" fail.
  // The part before the dot must match as a whole: "CONSOLE.txt" is good, and so are "COM0" and
  // "LPT10", whose numbers lie outside 1 to 9. A dot may lead a name but not end it.
  const Case cases[] = {
      {"Readme.txt", true},
      {"LibWeave English.chm", true},
      {".hidden", true},
      {"a..b", true},
      {"CONSOLE.txt", true},
      {"COM0", true},
      {"LPT10", true},
      {"Gr\xF6\xDF"
       "e",
       true},
      {"", false},
      {".", false},
      {"..", false},
      {"a<b", false},
      {"a>b", false},
      {"a:b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"a\\b", false},
      {"a/b", false},
      {"tab\there", false},
      {"new\nline", false},
      {"\x1F", false},
      {"name.", false},
      {"name ", false},
      {"CON", false},
      {"con.txt", false},
      {"Nul", false},
      {"AUX.h", false},
      {"PRN", false},
      {"COM1", false},
      {"lpt9.log", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.name + "'");
    // componentProblem returns null for a good name, so a non-null result means the name is
    // refused.
    EXPECT_EQ(PackNames::componentProblem(c.name) == nullptr, c.good);
  }
}

TEST(PackNames, PathsThatWouldLeaveTheFolder) {
  struct Case {
    std::string path;
    bool safe;
  };
  // Two dots are refused only as a whole component: "..a\b.." is fine, "a\..\..\b" is not. A
  // doubled or final backslash leaves an empty component and is refused. The colon rows cover
  // drives, with and without a backslash after them, as well as "b:stream".
  const Case cases[] = {
      {"a", true},        {"a\\b\\c.txt", true}, {"..a\\b..", true}, {"", false},
      {"\\a", false},     {"..", false},         {"..\\a", false},   {"a\\..\\..\\b", false},
      {"a\\.\\b", false}, {".", false},          {"a\\\\b", false},  {"a\\", false},
      {"C:\\x", false},   {"C:x", false},        {"a/../b", false},  {"a\\b:stream", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PackNames::pathProblem(c.path) == nullptr, c.safe);
  }
}

TEST(PackWriter, ExactBytesOfASmallPack) {
  // Given out of order on purpose: a file stands before the folders, and A\e stands before A\B\.
  std::vector<PackItem> items = {
      {"b.txt", false, bytesOf("hi")},
      {"A\\", true, {}},
      {"A\\e", false, {}},
      {"A\\B\\", true, {}},
  };
  // Puts folders before files and sorts each group by name. Here that gives A\, A\B\, A\e, b.txt,
  // so a parent folder precedes what is inside it.
  PackWriter::orderItems(items);
  Bytes pack = PackWriter::writePack(items, {});
  // A folder takes one entry: DIR, a zero byte, its path with the final backslash, and a zero
  // byte. A file takes two, its name with a zero byte and then its data, and the second is there
  // even when the file is empty, as for A\e. The s suffix is needed because a plain literal would
  // end at its first zero byte.
  std::string expected = stored("DIR\0A\\\0"s) + stored("DIR\0A\\B\\\0"s) + stored("A\\e\0"s) +
                         stored("") + stored("b.txt\0"s) + stored("hi");
  EXPECT_EQ(textOf(pack), expected);
}

TEST(PackWriter, EntriesAreJCOnlyWhenShorter) {
  // A fixed seed gives the same noise in each run, so whether it compresses cannot vary.
  std::mt19937 rng(7);
  Bytes noise(3000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  Bytes text = bytesOf(std::string(5000, 'x') + "tail");
  struct Case {
    const char* name;
    Bytes data;
    bool compressed;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"one byte", {'a'}, false},
      {"short name", bytesOf("Readme.txt"s + '\0'), false},
      {"noise", noise, false},
      {"repetitive", text, true},
  };
  for (EncodeLevel level : {EncodeLevel::fast, EncodeLevel::best}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Bytes e = PackWriter::entryBytes(c.data, level);
      // Must stop the test on failure, because the next lines read the eight header bytes
      // directly.
      ASSERT_GE(e.size(), 8u);
      // Both sizes are little-endian. The top byte is widened to 32 bits unsigned before the
      // shift, since as an int a value of 0x80 or more would be shifted into the sign bit.
      std::uint32_t unpacked = e[0] | e[1] << 8 | e[2] << 16 | std::uint32_t(e[3]) << 24;
      std::uint32_t packed = e[4] | e[5] << 8 | e[6] << 16 | std::uint32_t(e[7]) << 24;
      EXPECT_EQ(unpacked, c.data.size());
      // The second size counts what follows the header, without the eight header bytes themselves.
      EXPECT_EQ(packed, e.size() - 8);
      // Equal sizes mark an entry as stored as it is. This works because a block is used only when
      // it is shorter, so a compressed entry has two different sizes.
      EXPECT_EQ(packed != unpacked, c.compressed);
      if (c.compressed) {
        EXPECT_LT(packed, unpacked);
      } else {
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), e.begin() + 8));
      }
      MemorySource m{e.data(), e.size(), 0};
      PackReader r;
      r.open(memoryByteSource(m));
      const std::uint8_t* p = r.readNextEntry();
      // Null means that no entry could be read. The empty case must still give a pointer, with a
      // size of 0.
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Bytes(p, p + r.lastEntrySize()), c.data);
    }
  }
}

namespace {
// A random tree: folders below folders, files of every kind of content (empty, text, noise,
// repeats, sizes around the raw-run and word boundaries), names with spaces and 1252 letters.
std::vector<PackItem> randomTree(std::mt19937& rng) {
  static const char* const parts[] = {"Help",
                                      "Helper Libraries",
                                      "src",
                                      "Gr\xF6\xDF\x65",  // "Größe" in code page 1252
                                      "a",
                                      "DIR",
                                      "x.y",
                                      "Library sources",
                                      "deep"};
  // The empty string stands for the top of the tree, so files can be placed even when no folder is
  // made.
  std::vector<std::string> folders = {""};
  std::vector<PackItem> items;
  int folderCount = static_cast<int>(rng() % 6);
  for (int i = 0; i < folderCount; ++i) {
    // The parent is drawn from the folders made so far, so its own record is already in the list.
    std::string parent = folders[rng() % folders.size()];
    // The index makes each folder path unique even when the same part is drawn twice. With parent
    // "src0\", part "a" and i = 1 the result is "src0\a1\". It also turns the part "DIR" into
    // something like "DIR2", which is not the folder marker.
    std::string f = parent + parts[rng() % std::size(parts)] + std::to_string(i) + "\\";
    folders.push_back(f);
    items.push_back({f, true, {}});
  }
  int fileCount = static_cast<int>(rng() % 12);
  for (int i = 0; i < fileCount; ++i) {
    PackItem file;
    file.name = folders[rng() % folders.size()] + "file" + std::to_string(i) + ".bin";
    // Besides the small sizes, 70000 is more than 16 bits can count.
    std::size_t sizes[] = {0, 1, 3, 4, 45, 46, 255, 256, 257, 1000, 70000};
    std::size_t n = sizes[rng() % std::size(sizes)];
    // Three kinds of content: random bytes, a repeated phrase of nine characters, and random bytes
    // limited to four values.
    switch (rng() % 3) {
      case 0:
        for (std::size_t k = 0; k < n; ++k) file.data.push_back(static_cast<std::uint8_t>(rng()));
        break;
      case 1:
        for (std::size_t k = 0; k < n; ++k) file.data.push_back("LibWeave "[k % 9]);
        break;
      default:
        for (std::size_t k = 0; k < n; ++k)
          file.data.push_back(static_cast<std::uint8_t>(rng() % 4));
    }
    items.push_back(std::move(file));
  }
  return items;
}
}  // namespace

TEST(PackWriter, RandomTreesRoundTripAndDoNotDependOnThreads) {
  // LW_SEED=<n> repeats a failed run.
  const char* given = std::getenv("LW_SEED");
  std::uint32_t seed =
      given ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (LW_SEED to repeat)");
  // One generator feeds the trees and the shuffles of all rounds, so the seed repeats the whole
  // run. A single round cannot be repeated by itself, because its tree depends on the draws made
  // before it.
  std::mt19937 rng(seed);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<PackItem> items = randomTree(rng);
    std::vector<PackItem> shuffled = items;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    PackWriter::orderItems(items);
    PackWriter::orderItems(shuffled);
    // This can hold because names within a tree are unique, which leaves no ties for the sort to
    // settle by input order.
    EXPECT_TRUE(sameItems(items, shuffled)) << "order depends on the input order";
    for (EncodeLevel level : {EncodeLevel::fast, EncodeLevel::best}) {
      PackOptions one;
      one.level = level;
      one.jobs = 1;
      PackOptions many = one;
      many.jobs = 7;
      Bytes a = PackWriter::writePack(items, one);
      // Differs from the first pack in both input order and number of jobs, so one comparison
      // covers both.
      Bytes b = PackWriter::writePack(shuffled, many);
      EXPECT_EQ(a, b);
      Walked w = walkBack(a);
      EXPECT_EQ(w.status, PackStatus::ended);
      EXPECT_TRUE(sameItems(w.items, items));
      PackCheck check = PackCheck::run(a, false);
      EXPECT_TRUE(check.good()) << (check.problems.empty() ? "" : check.problems[0]);
    }
  }
}

TEST(PackWriter, SameTreeSameBytesWhateverTheCreationOrder) {
  struct File {
    std::string path;
    std::string data;
  };
  // "A B/c" and "A/c" are there for the sort order: a space (0x20) comes before a backslash
  // (0x5C), so "A B\" must stand before "A\".
  const std::vector<File> files = {
      {"Readme.txt", "LibWeave\r\n"},
      {"Helper Libraries/LibWeave.res", std::string(300, 'r')},
      {"Helper Libraries/Strings", "lib"},
      {"Library sources/Residents/LibWeave.pbi", "#Weave_Left = 0\r\n"},
      {"Empty.pb", ""},
      {"Gr\xC3\xB6\xC3\x9F"
       "e/Z.txt",
       "z"},
      {"A B/c", "space"},
      {"A/c", "plain"},
  };
  TempDir one("order-a"), two("order-b");
  for (const File& f : files) writeFile(one.path / f.path, f.data);
  fs::create_directories(one.path / "Empty folder");
  fs::create_directories(two.path / "Empty folder");
  // The second tree is filled backwards, and its empty folder is made first instead of last, so a
  // directory listing may return the entries in another order.
  for (auto it = files.rbegin(); it != files.rend(); ++it) writeFile(two.path / it->path, it->data);

  PackOptions options;
  std::vector<PackItem> itemsA, itemsB;
  std::vector<PackProblem> problems;
  ASSERT_TRUE(PackWriter::scanTree(one.path, options, itemsA, problems));
  ASSERT_TRUE(PackWriter::scanTree(two.path, options, itemsB, problems));
  EXPECT_TRUE(problems.empty());
  std::vector<std::string> names;
  for (const PackItem& i : itemsA) names.push_back(i.name);
  // Folders come first, then files, each group in byte order of the code page names with
  // backslashes. A parent's path is the beginning of its child's path and therefore sorts ahead of
  // it.
  const std::vector<std::string> expected = {"A B\\",
                                             "A\\",
                                             "Empty folder\\",
                                             "Gr\xF6\xDF"
                                             "e\\",
                                             "Helper Libraries\\",
                                             "Library sources\\",
                                             "Library sources\\Residents\\",
                                             "A B\\c",
                                             "A\\c",
                                             "Empty.pb",
                                             "Gr\xF6\xDF"
                                             "e\\Z.txt",
                                             "Helper Libraries\\LibWeave.res",
                                             "Helper Libraries\\Strings",
                                             "Library sources\\Residents\\LibWeave.pbi",
                                             "Readme.txt"};
  EXPECT_EQ(names, expected);
  Bytes a = PackWriter::writePack(itemsA, options);
  Bytes b = PackWriter::writePack(itemsB, options);
  EXPECT_EQ(a, b);
  // Times and modes do not enter the bytes.
  fs::permissions(two.path / "Readme.txt", fs::perms::owner_read);
  fs::last_write_time(two.path / "A/c", fs::file_time_type::clock::now() - std::chrono::hours(100));
  // Emptied so that the second scan starts from a clean list and old items cannot mix with new
  // ones.
  itemsB.clear();
  ASSERT_TRUE(PackWriter::scanTree(two.path, options, itemsB, problems));
  EXPECT_EQ(PackWriter::writePack(itemsB, options), a);
}

TEST(PackWriter, TreeProblemsNameEachPathAndWriteNothing) {
  TempDir t("problems");
  writeFile(t.path / "good.txt", "g");
  writeFile(t.path / "bad?.txt", "b");
  writeFile(t.path / "sub/trailing.", "b");
  writeFile(t.path / "sub/CON.txt", "b");
  // The name entry of a top-level file called DIR would be "DIR" and a zero byte, which is how a
  // folder record begins. Below the top the entry starts with "sub\", so sub/DIR is allowed.
  writeFile(t.path / "DIR", "b");
  writeFile(t.path / "sub/DIR", "fine below the top");
  writeFile(t.path / "Case.txt", "1");
  // Differs from Case.txt in letter case alone. Of such a pair just one is reported, here the one
  // that sorts later by bytes ('C' is 0x43, 'c' is 0x63).
  writeFile(t.path / "case.TXT", "2");
  writeFile(t.path / "\xE2\x82\xAC.txt", "euro: fine in 1252");
  writeFile(t.path / "\xE6\x97\xA5.txt", "not in 1252");
  // The link is reported although its target is a good file.
  fs::create_symlink("good.txt", t.path / "link");
  std::vector<PackItem> items;
  std::vector<PackProblem> problems;
  EXPECT_FALSE(PackWriter::scanTree(t.path, {}, items, problems));
  // One bad path is enough to give no items, although good.txt and others have nothing wrong with
  // them.
  EXPECT_TRUE(items.empty());
  std::vector<std::string> got;
  for (const PackProblem& p : problems)
    got.push_back(fs::path(p.path).lexically_relative(t.path).string());
  // Both lists are sorted before the comparison, so the order in which problems are reported is
  // left open.
  std::sort(got.begin(), got.end());
  std::vector<std::string> expected = {"DIR",         "bad?.txt",      "case.TXT",        "link",
                                       "sub/CON.txt", "sub/trailing.", "\xE6\x97\xA5.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(PackCheck, MalformedRecordsAreReported) {
  struct Case {
    const char* name;
    std::string pack;
    std::string problem;  // part of the first problem; "" = good
    bool damaged;
  };
  // damaged is true where the bytes themselves cannot be read: a header with 2 of its 8 bytes, or
  // a block that does not decode. Broken rules about names, order or missing entries leave it
  // false. In "bad block" the packed size 14 matches "JC" plus three 4-byte numbers, so the entry
  // is complete, and since 14 differs from 8 it is taken as compressed.
  const Case cases[] = {
      {"good", stored("DIR\0A\\\0"s) + stored("A\\f\0"s) + stored("x"), "", false},
      {"empty pack", "", "", false},
      {"missing data entry", stored("A\0"s), "without its data entry", false},
      {"folder without backslash", stored("DIR\0A\0"s), "does not end with a backslash", false},
      {"bytes after a folder path", stored("DIR\0A\\\0junk"s), "not DIR, its path and a zero byte",
       false},
      {"bytes after a name", stored("f\0junk"s) + stored(""), "not its name and a zero byte",
       false},
      {"leaves the folder", stored("DIR\0..\\\0"s), "leaves its folder", false},
      {"absolute", stored("\\f\0"s) + stored(""), "starts at a root", false},
      {"drive", stored("C:\\f\0"s) + stored(""), "drive", false},
      {"folder not recorded", stored("A\\f\0"s) + stored(""), "no folder record before it", false},
      {"child before parent", stored("DIR\0A\\B\\\0"s) + stored("DIR\0A\\\0"s),
       "no folder record before it", false},
      {"file twice", stored("f\0"s) + stored("1") + stored("f\0"s) + stored("2"), "listed twice",
       false},
      {"windows name", stored("a?b\0"s) + stored(""), "does not allow", false},
      {"empty name", stored("\0"s) + stored(""), "empty name", false},
      {"empty name entry", stored(""s) + stored(""), "not its name and a zero byte", false},
      {"cut header", stored("f\0"s) + stored("1") + "\x01\x02", "cut short", true},
      {"bad block", stored("f\0"s) + le32(8) + le32(14) + "JC" + le32(8) + le32(0) + le32(0),
       "does not decode", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackCheck check = PackCheck::run(bytesOf(c.pack), false);
    EXPECT_EQ(check.damaged, c.damaged);
    if (c.problem.empty()) {
      EXPECT_TRUE(check.good()) << check.problems[0];
    } else {
      ASSERT_FALSE(check.good());
      // The text is looked for in the first problem alone, so a case may cause further problems
      // after it.
      EXPECT_NE(check.problems[0].find(c.problem), std::string::npos) << check.problems[0];
    }
  }
}
