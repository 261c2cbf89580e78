// lwpack on small trees made here: each refused tree gives its message naming the path, a
// non-zero exit and no output file; good trees pack, list, verify, unpack and lay out payloads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pack/payload_seal.h"
#include "tests/fixtures/pack_bytes.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
// The code stays -1 unless the command exits normally, so a run ended by a signal can't be taken
// for one of lwpack's own exit codes.
struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// A missing file reads as an empty string, so a test that must tell the two apart has to check for
// existence or the exit code as well.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders and replaces an earlier file. The stream is a temporary that closes
// at the end of the statement, so the data is there before the next command runs. Binary mode and
// std::string keep NUL bytes and line ends as given.
void writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Single quotes keep spaces, $ and double quotes away from the shell. The path itself must not
// hold a single quote, which would end the quoting early.
std::string quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// Gives each test a folder of its own, with the input in tree and the outputs beside it in dir.
// Process id and test name form the folder's name, so tests run in parallel processes don't meet.
struct Fixture : ::testing::Test {
  fs::path dir;
  fs::path tree;
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("lwpk-cli-" + std::to_string(getpid()) + "-" + info->name());
    // An earlier process with the same id may have left a folder of this name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    tree = dir / "tree";
    fs::create_directories(tree);
  }
  // Permissions come back before the removal because a test may stop while a file or folder is
  // still closed to its owner. Errors go to ec, so cleaning up doesn't throw.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::all, ec);
    // The iterator enters a folder only when it is incremented, so a closed folder is opened by
    // the loop body before the descent into it. Links are skipped because fs::permissions would
    // act on what they point to.
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (!it->is_symlink())
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // Runs lwpack with args (already quoted as needed), prefix before it (e.g. setpriv ...).
  Result lwpack(const std::string& args, const std::string& prefix = "") {
    fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    // LW_LWPACK is a string literal joined in at compile time. The prefix shares the shell line,
    // so it can be a wrapper command, a variable assignment or a "ulimit ...; " that applies to
    // this run alone. The redirections belong to the lwpack command, and /dev/null as input keeps
    // it from waiting on a terminal.
    std::string command = prefix + "'" LW_LWPACK "' " + args + " >" + quoted(out) + " 2>" +
                          quoted(err) + " </dev/null";
    int status = std::system(command.c_str());
    Result r;
    // std::system returns a wait status, not an exit code, so it has to be taken apart first.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readAll(out);
    r.err = readAll(err);
    // Removed at once, so that later looks into dir find only what lwpack or the test itself put
    // there.
    fs::remove(out);
    fs::remove(err);
    return r;
  }
  // Nothing named out, and no temporary beside it.
  void expectNoOutput(const fs::path& out) {
    // symlink_status doesn't follow links, so even a dangling link under the output's name counts
    // as output.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << out;
    // A leftover is any name that contains the output's name: for out.bin, a file out.bin.tmp
    // would fail too. The parent folder must exist, and a test must not keep files of its own with
    // such names there.
    for (const auto& e : fs::directory_iterator(out.parent_path()))
      EXPECT_EQ(e.path().filename().string().find(out.filename().string()), std::string::npos)
          << "left behind: " << e.path();
  }
  // Packs the fixture's tree and returns the bytes. The check is an EXPECT because a fatal
  // assertion can't be used in a function that returns a value; after a failure the caller goes on
  // with whatever was read. The file is removed so that it can't trip a later expectNoOutput.
  std::string packOf(const std::string& options = "") {
    fs::path out = dir / "out.pack";
    Result r = lwpack("pack " + quoted(tree) + " -o " + quoted(out) + " " + options);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string bytes = readAll(out);
    fs::remove(out);
    return bytes;
  }
};

// One tree that must be refused: make adds the offending entry to a tree of harmless files, and
// the other fields say what the error has to contain.
struct RefusedTree {
  const char* name;
  std::function<void(const fs::path& tree)> make;
  std::string relativePath;  // the path the message must name, relative to the tree
  std::string message;       // part of the message
  int code;
  std::string options = "";
};

using fixture::le32;
// A short name for the rows below. Deducing the type from the address works only while storedEntry
// has no overloads.
constexpr auto stored = &fixture::storedEntry;
}  // namespace

using LwpackCli = Fixture;

// Runs each tree through both pack and payload, which have to refuse it in the same way. Code 1
// marks refused content, as opposed to 2 for wrong usage and 3 for failed input or output.
TEST_F(LwpackCli, RefusedTreesNameThePathExitNonZeroAndLeaveNoOutput) {
  // Builds a maker for the common case of one badly named file. It captures copies because the
  // returned function runs long after this call's arguments are gone.
  auto file = [](std::string rel, std::string data = "x") {
    return [rel, data](const fs::path& t) { writeFile(t / rel, data); };
  };
  // Some literals are split after a hex escape because the escape takes every hex digit that
  // follows: \xDF directly before "e.txt" would swallow the e. The row for a folder with a
  // trailing dot expects the folder in the message, not the file inside it. A top-level file
  // called DIR is refused because folder records begin with that same name.
  std::vector<RefusedTree> cases = {
      {"not in code page 1252", file("\xE6\x97\xA5\xE6\x9C\xAC.txt"),
       "\xE6\x97\xA5\xE6\x9C\xAC.txt", "cannot be written in code page 1252", 1},
      {"euro sign not in code page 437", file("Price \xE2\x82\xAC.txt"), "Price \xE2\x82\xAC.txt",
       "cannot be written in code page 437", 1, "--codepage 437"},
      {"not UTF-8",
       file("Gr\xF6\xDF"
            "e.txt"),
       "Gr\xF6\xDF"
       "e.txt",
       "not valid UTF-8", 1},
      {"less than", file("a<b"), "a<b", "does not allow", 1},
      {"greater than", file("sub/a>b"), "sub/a>b", "does not allow", 1},
      {"colon", file("a:b"), "a:b", "does not allow", 1},
      {"double quote", file("a\"b"), "a\"b", "does not allow", 1},
      {"bar", file("a|b"), "a|b", "does not allow", 1},
      {"question mark", file("what?"), "what?", "does not allow", 1},
      {"star", file("*.txt"), "*.txt", "does not allow", 1},
      {"backslash", file("a\\b"), "a\\b", "does not allow", 1},
      {"control character", file("tab\tname"), "tab\tname", "control character", 1},
      {"trailing dot", file("name."), "name.", "dot or a space", 1},
      {"trailing space", file("name "), "name ", "dot or a space", 1},
      {"folder with trailing dot", file("folder./f"), "folder.", "dot or a space", 1},
      {"device name", file("Helper/CON.res"), "Helper/CON.res", "device", 1},
      {"file named DIR at the top", file("DIR"), "DIR", "folder record", 1},
      {"names that differ in case",
       [](const fs::path& t) {
         // Needs a host file system that tells letter case apart; otherwise the second write would
         // replace the first file and there would be no clash.
         writeFile(t / "Readme.txt", "1");
         writeFile(t / "README.TXT", "2");
       },
       "Readme.txt", "only in letter case", 1},
      {"file of 4 GiB",
       [](const fs::path& t) {
         // resize_file needs an existing file, so an empty one is made first. 0x100000000 is
         // 4294967296, one more than the largest value of 32 bits.
         std::ofstream(t / "big.bin").close();
         fs::resize_file(t / "big.bin", 0x100000000ull);  // sparse
       },
       "big.bin", "4 GiB or larger", 1},
      {"symbolic link to a file",
       [](const fs::path& t) {
         // The target is a good file inside the tree, so the refusal can only be about the link
         // itself.
         writeFile(t / "real.txt", "r");
         fs::create_symlink("real.txt", t / "link.txt");
       },
       "link.txt", "symbolic link", 1},
      {"symbolic link to a folder",
       [](const fs::path& t) {
         fs::create_directories(t / "real");
         fs::create_directory_symlink("real", t / "linked");
       },
       "linked", "symbolic link", 1},
      {"dangling symbolic link",
       [](const fs::path& t) { fs::create_symlink("nowhere", t / "gone"); }, "gone",
       "symbolic link", 1},
      {"named pipe", [](const fs::path& t) { ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0644), 0); },
       "pipe", "special file", 1},
  };
  for (const RefusedTree& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, with a harmless Readme.txt in it, so that the entry added by make
    // is the only reason to refuse. In the letter case row make writes over that file.
    fs::remove_all(tree);
    fs::create_directories(tree);
    writeFile(tree / "Readme.txt", "fine");
    if (c.relativePath != "Readme.txt") writeFile(tree / "ok/fine.txt", "fine");
    c.make(tree);
    for (const char* command : {"pack", "payload"}) {
      SCOPED_TRACE(command);
      fs::path out = dir / "out.bin";
      writeFile(out, "an earlier output");  // must not survive: a build would use it
      std::string args =
          std::string(command) + " " + quoted(tree) + " -o " + quoted(out) + " " + c.options;
      // Without a version payload would stop with a usage error, code 2, before it looked at the
      // tree.
      if (std::string(command) == "payload") args += " --version 1.0";
      Result r = lwpack(args);
      EXPECT_EQ(r.code, c.code) << r.err;
      // The message has to carry the full path of the entry, starting from the tree's own path,
      // not just its name.
      EXPECT_NE(r.err.find((tree / c.relativePath).string()), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      expectNoOutput(out);
    }
  }
}

// A file and a folder that can't be read must end with code 3, which tells a failed read from a
// tree whose content is refused with 1.
TEST_F(LwpackCli, UnreadableFilesAndFoldersAreIOErrors) {
  // Root reads files whatever their permission bits say, so as root the test depends on setpriv to
  // give up that right, and is skipped without it.
  if (geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "running as root without setpriv: permissions cannot make a file unreadable";
  // As root, lwpack runs as nobody so that the permissions hold.
  std::string prefix = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // lwpack may be running as another user, who has to create the output in this folder.
  fs::permissions(dir, fs::perms::all);
  struct Case {
    const char* name;
    std::string path;
    bool folder;
  };
  for (const Case& c : {Case{"file", "secret.txt", false}, Case{"folder", "Private", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tree);
    fs::create_directories(tree);
    fs::permissions(tree, fs::perms::all);
    writeFile(tree / "Readme.txt", "fine");
    if (c.folder) {
      // The folder gets a file so that there is something in it that would be missed if it were
      // silently skipped.
      writeFile(tree / c.path / "inside.txt", "x");
    } else {
      writeFile(tree / c.path, "x");
    }
    // Taken away last, since an ordinary user could no longer write the inner file after this.
    fs::permissions(tree / c.path, fs::perms::none);
    fs::path out = dir / "out.pack";
    Result r = lwpack("pack " + quoted(tree) + " -o " + quoted(out), prefix);
    // Given back before the checks, so that the next round's remove_all can enter the folder
    // whatever the checks find.
    fs::permissions(tree / c.path, fs::perms::owner_all);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find((tree / c.path).string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    expectNoOutput(out);
  }
}

// Arguments that can't be understood give code 2, well-formed ones naming something that can't be
// opened give 3, and neither may leave an output file.
TEST_F(LwpackCli, UsageErrors) {
  writeFile(tree / "a.txt", "a");
  fs::path out = dir / "out.pack";
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  // Every option value is checked, not just its presence: --jobs refuses both 0 and x. The two
  // payload rows cover a missing version and a pack given together with a folder, which exclude
  // each other.
  const Case cases[] = {
      {"", 2, "usage: lwpack COMMAND"},
      {"frobnicate", 2, "unknown command"},
      {"pack " + quoted(tree), 2, "usage: lwpack pack"},
      {"pack -o " + quoted(out), 2, "usage: lwpack pack"},
      {"pack " + quoted(tree) + " -o " + quoted(out) + " --jobs 0", 2, "--jobs"},
      {"pack " + quoted(tree) + " -o " + quoted(out) + " --jobs x", 2, "--jobs"},
      {"pack " + quoted(tree) + " -o " + quoted(out) + " --codepage 99999", 2, "not supported"},
      {"pack " + quoted(tree) + " -o " + quoted(out) + " --codepage", 2, "needs a number"},
      {"pack " + quoted(tree) + " -o " + quoted(out) + " --bogus", 2, "unexpected argument"},
      {"pack " + quoted(dir / "missing") + " -o " + quoted(out), 3, "is not a folder"},
      {"list", 2, "usage: lwpack list"},
      {"verify " + quoted(dir / "missing.pack"), 3, "cannot open pack"},
      {"unpack " + quoted(dir / "x.pack"), 2, "usage: lwpack unpack"},
      {"payload " + quoted(tree) + " -o " + quoted(out), 2, "usage: lwpack payload"},
      {"payload --version 1 --pack " + quoted(dir / "a.pack") + " " + quoted(tree) + " -o " +
           quoted(out),
       2, "usage: lwpack payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = lwpack(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    expectNoOutput(out);
  }
  // Help that was asked for goes to standard output with code 0, whereas the usage text in the
  // rows above is an error on standard error.
  for (const char* command : {"pack", "list", "verify", "unpack", "payload", "seal"}) {
    Result r = lwpack(std::string(command) + " --help");
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_NE(r.out.find("usage: lwpack "s + command), std::string::npos) << r.out;
  }
  Result v = lwpack("--version");
  EXPECT_EQ(v.code, 0);
  // rfind with position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(v.out.rfind("lwpack ", 0), 0u);
}

// Takes one tree through pack, list, verify and unpack and compares the result with the start,
// then checks that the pack's bytes don't depend on the number of jobs.
TEST_F(LwpackCli, PackListVerifyUnpackRoundTrip) {
  // 10 bytes of text and 200 equal signs make 210 bytes, repetitive enough to be compressed. With
  // the 3, 0 and 4 bytes of the other files that gives the 217 bytes expected from list.
  writeFile(tree / "Readme.txt", "LibWeave\r\n" + std::string(200, '='));
  writeFile(tree / "Helper Libraries/LibWeave.res", "RES");
  writeFile(tree / "Library sources/Residents/LibWeave.pbi", "");
  writeFile(tree /
                "Gr\xC3\xB6\xC3\x9F"
                "e.txt",
            "1252");
  // An empty folder has no file to imply it, so it survives only through a record of its own.
  fs::create_directories(tree / "Empty");
  fs::path pack = dir / "a.pack";
  Result r = lwpack("pack " + quoted(tree) + " -o " + quoted(pack) + " --jobs 3");
  ASSERT_EQ(r.code, 0) << r.err;
  // A successful pack is silent on standard output.
  EXPECT_EQ(r.out, "");

  Result list = lwpack("list " + quoted(pack));
  EXPECT_EQ(list.code, 0) << list.err;
  std::string bytes = readAll(pack);
  // A folder record holds "DIR", a NUL, the path with a closing backslash and another NUL, so its
  // size is the path's length plus 6: 5 + 6 = 11 for Empty, 25 + 6 = 31 for Library
  // sources\Residents. Folders come before files and a parent before its child, which an unpacker
  // needs to create them in order.
  const std::string expected =
      "kind     unpacked     stored method checksum path\n"
      "folder         11         11 stored -        Empty\\\n"
      "folder         22         22 stored -        Helper Libraries\\\n"
      "folder         21         21 stored -        Library sources\\\n"
      "folder         31         31 stored -        Library sources\\Residents\\\n"
      "file            4          4 stored -        Gr\xC3\xB6\xC3\x9F"
      "e.txt\n"
      "file            3          3 stored -        Helper Libraries\\LibWeave.res\n"
      "file            0          0 stored -        Library sources\\Residents\\LibWeave.pbi\n";
  // Only the stored entries are compared in full. The line for Readme.txt follows them and holds a
  // compressed size, so the next check looks just at its method, checksum state and name.
  EXPECT_EQ(list.out.substr(0, expected.size()), expected);
  EXPECT_NE(list.out.find("JC     ok       Readme.txt\n"), std::string::npos) << list.out;
  // The four folders are Empty, Helper Libraries, Library sources and Residents; the pack's size
  // is taken from the file itself.
  EXPECT_NE(list.out.find("4 folders, 4 files, 217 bytes of files, " +
                          std::to_string(bytes.size()) + " bytes of pack"),
            std::string::npos)
      << list.out;

  Result verify = lwpack("verify " + quoted(pack));
  EXPECT_EQ(verify.code, 0) << verify.err;

  fs::path out = dir / "unpacked";
  Result unpack = lwpack("unpack " + quoted(pack) + " " + quoted(out));
  ASSERT_EQ(unpack.code, 0) << unpack.err;
  // Each entry becomes one string, "path/" for a folder and "path=content" for a file, so a single
  // comparison covers names, kinds and bytes. Sorting is needed because directory iteration has no
  // fixed order.
  std::vector<std::string> a, b;
  for (const auto& e : fs::recursive_directory_iterator(tree))
    a.push_back(fs::relative(e.path(), tree).string() +
                (e.is_directory() ? "/" : "=" + readAll(e.path())));
  for (const auto& e : fs::recursive_directory_iterator(out))
    b.push_back(fs::relative(e.path(), out).string() +
                (e.is_directory() ? "/" : "=" + readAll(e.path())));
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);

  // Same bytes whatever the threads or the run; --fast is a valid pack too.
  EXPECT_EQ(packOf("--jobs 1"), bytes);
  EXPECT_EQ(packOf("--jobs 16"), bytes);
  // A fast pack is not compared with the other bytes; it only has to verify.
  std::string fast = packOf("--fast");
  writeFile(dir / "fast.pack", fast);
  EXPECT_EQ(lwpack("verify " + quoted(dir / "fast.pack")).code, 0);
}

// Checks the payload's layout byte by byte, first for a folder packed on the spot and then for a
// ready pack given with --pack.
TEST_F(LwpackCli, PayloadOfAFolderCountsFileRecords) {
  writeFile(tree / "LibWeave.exe", "MZ");
  writeFile(tree / "Help/LibWeave English.chm", "ITSF");
  fs::create_directories(tree / "Empty");
  std::string pack = packOf();
  fs::path out = dir / "payload.bin";
  Result r = lwpack(
      "payload --version '1.0 PR 1.0' --location http://a/LibWeave.pack --location "
      "http://b/LibWeave.pack " +
      quoted(tree) + " -o " + quoted(out));
  ASSERT_EQ(r.code, 0) << r.err;
  // The layout is version, number of locations, the locations, number of file records and then the
  // pack, each text closed by a NUL. The count is 2 because the folders Help and Empty don't
  // count. The s suffix keeps the embedded NULs, and the pieces are split because "\02" in one
  // literal would be a single octal escape.
  EXPECT_EQ(readAll(out),
            "1.0 PR 1.0\0"
            "2\0"
            "http://a/LibWeave.pack\0http://b/LibWeave.pack\0"
            "2\0"s +
                pack);

  // The pack goes in unchanged, and with no --location the list is just a count of 0.
  writeFile(dir / "given.pack", pack);
  Result fromPack = lwpack("payload --version v --pack " + quoted(dir / "given.pack") + " -o " +
                           quoted(dir / "p2.bin"));
  ASSERT_EQ(fromPack.code, 0) << fromPack.err;
  EXPECT_EQ(readAll(dir / "p2.bin"),
            "v\0"
            "0\0"
            "2\0"s +
                pack);

  // One byte short is enough: payload checks a given pack before it writes, so no output appears.
  writeFile(dir / "damaged.pack", pack.substr(0, pack.size() - 1));
  Result damaged = lwpack("payload --version v --pack " + quoted(dir / "damaged.pack") + " -o " +
                          quoted(dir / "p3.bin"));
  EXPECT_EQ(damaged.code, 1);
  EXPECT_NE(damaged.err.find("cut short"), std::string::npos) << damaged.err;
  expectNoOutput(dir / "p3.bin");
}

// The seal of any bytes: magic, length and the common CRC-32 ("123456789" gives 0xCBF43926).
TEST_F(LwpackCli, SealOfAPayload) {
  writeFile(dir / "payload.bin", "123456789");
  Result r = lwpack("seal " + quoted(dir / "payload.bin") + " -o " + quoted(dir / "seal.bin"));
  ASSERT_EQ(r.code, 0) << r.err;
  // The seal is 16 bytes: 8 of magic, 4 of length and 4 of CRC, both numbers with the low byte
  // first. Length 9 is 09 00 00 00 and 0xCBF43926 is 26 39 F4 CB.
  EXPECT_EQ(readAll(dir / "seal.bin"), "LWSEAL01\x09\0\0\0\x26\x39\xF4\xCB"s);
  // An input that can't be opened is code 3; leaving out -o, as in the last check, is a usage
  // error, code 2.
  EXPECT_EQ(lwpack("seal " + quoted(dir / "missing.bin") + " -o " + quoted(dir / "s2.bin")).code,
            3);
  expectNoOutput(dir / "s2.bin");
  EXPECT_EQ(lwpack("seal " + quoted(dir / "payload.bin")).code, 2);
}

// Each pack here is broken in one way. verify and list must report it, and unpack must refuse it
// before it creates anything, with one exception handled in the loop.
TEST_F(LwpackCli, DamagedAndUnsafePacksAreRefused) {
  // 500 equal letters get compressed, so a.txt has a block with a checksum to damage. The single
  // byte of b.txt is stored as it is and ends the pack, which makes it the part lost in the first
  // row.
  writeFile(tree / "a.txt", std::string(500, 'a'));
  writeFile(tree / "b.txt", "b");
  std::string good = packOf();
  std::string badBlock = good;
  badBlock[8 + 6 + 3] ^= 0x40;  // a.txt's name is stored; flip a bit of its block's checksum
  // The name "a.txt" with its NUL takes 6 bytes and the header of the data entry 8 more, so this
  // is where the file's block begins.
  std::size_t blockAt = good.find("a.txt") + 6 + 8;
  badBlock = good;
  // A block starts with "JC" and a 4-byte size, so offset 6 is the first byte of its checksum.
  badBlock[blockAt + 6] ^= 1;
  struct Case {
    const char* name;
    std::string pack;
    std::string message;
  };
  // The last row claims 0x7FFFFFFF bytes, 2147483647, from a block with a single 4-byte word. It
  // must be refused for the claim alone, before memory of that size is asked for.
  const Case cases[] = {
      {"cut inside stored bytes", good.substr(0, good.size() - 1), "stored bytes cut short"},
      {"cut inside a header", good + "\x01\x00\x00", "entry header cut short"},
      {"checksum mismatch", badBlock, "checksum mismatch"},
      {"name without data", good + stored("c.txt\0"s), "without its data entry"},
      {"path that leaves the folder", stored("..\\evil.txt\0"s) + stored("x"), "leaves its folder"},
      {"absolute path", stored("\\evil.txt\0"s) + stored("x"), "starts at a root"},
      {"folder that leaves", stored("DIR\0..\\\0"s) + stored("..\\x\0"s) + stored("x"),
       "leaves its folder"},
      {"entry claiming more than its block holds",
       stored("big.bin\0"s) +
           fixture::rawEntry(0x7FFFFFFF, "JC" + le32(0x7FFFFFFF) + le32(0) + std::string(4, '\0')),
       "declares more bytes than its block can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path pack = dir / "bad.pack";
    writeFile(pack, c.pack);
    Result verify = lwpack("verify " + quoted(pack));
    EXPECT_EQ(verify.code, 1);
    EXPECT_NE(verify.err.find(c.message), std::string::npos) << verify.err;
    // Besides the reason, the message has to name the pack.
    EXPECT_NE(verify.err.find(pack.string()), std::string::npos) << verify.err;
    Result list = lwpack("list " + quoted(pack));
    EXPECT_EQ(list.code, 1);
    // The target lies one level inside sandbox, so a "..\evil.txt" that got through would land in
    // sandbox, where the checks below look for it.
    fs::path out = dir / "sandbox" / "out";
    Result unpack = lwpack("unpack " + quoted(pack) + " " + quoted(out));
    // A name with no data after it is an error for verify and list, but unpack carries on without
    // that file. The checks for a refused pack don't apply, so the round ends here after cleaning
    // up.
    if (std::string(c.name) == "name without data") {
      EXPECT_EQ(unpack.code, 0) << "a dropped name is only a warning for unpack";
      fs::remove_all(dir / "sandbox");
      continue;
    }
    EXPECT_EQ(unpack.code, 1) << unpack.err;
    // Not even the target folder may appear, which shows that the whole pack is checked before the
    // first write.
    EXPECT_FALSE(fs::exists(out)) << "a refused pack writes nothing";
    EXPECT_FALSE(fs::exists(dir / "sandbox" / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    fs::remove_all(dir / "sandbox");
  }
}

// The pack's folder Sub already exists in the target as a link to a folder elsewhere. Writing
// Sub\f.txt through it would leave the target although the path in the pack is a good one, so
// unpack has to look at what is on the disk as well.
TEST_F(LwpackCli, UnpackDoesNotWriteThroughLinks) {
  writeFile(tree / "Sub/f.txt", "f");
  std::string pack = packOf();
  writeFile(dir / "p.pack", pack);
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "Sub");
  Result r = lwpack("unpack " + quoted(dir / "p.pack") + " " + quoted(dir / "out"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "f.txt"));
}

namespace {
// Every path below root with its kind and content, for comparing a whole region before and after.
std::vector<std::string> snapshot(const fs::path& root) {
  std::vector<std::string> all;
  std::error_code ec;
  // Directory iteration doesn't follow links to folders by default, so the walk stays below root.
  // A root that doesn't exist sets ec and gives an empty list.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root).string();
    // Has to come first: is_directory follows links, so a link to a folder would otherwise be
    // recorded as a folder.
    if (it->is_symlink())
      all.push_back(rel + " -> " + fs::read_symlink(it->path()).string());
    else if (it->is_directory())
      all.push_back(rel + "/");
    else
      all.push_back(rel + "=" + readAll(it->path()));
  }
  // Directory order is not fixed, and two snapshots are compared as whole lists.
  std::sort(all.begin(), all.end());
  return all;
}

// Puts the 16-byte seal directly before the payload it was computed from, as in a finished
// installer. The seal covers the payload only, so bytes before or after it can change freely.
std::string sealed(const std::string& payload) {
  std::uint8_t seal[16];
  writePayloadSeal(seal, reinterpret_cast<const std::uint8_t*>(payload.data()),
                   static_cast<std::uint32_t>(payload.size()));
  return std::string(reinterpret_cast<const char*>(seal), 16) + payload;
}

// The lines of a list output that are records (kind first), without the installer's header.
std::string recordLines(const std::string& out) {
  std::string lines;
  std::istringstream in(out);
  // "file" is matched with two spaces after it so that the header line "file count: 3" is left
  // out.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("folder ", 0) == 0 || line.rfind("file  ", 0) == 0) lines += line + "\n";
  return lines;
}
}  // namespace

// A code page is accepted only if each character is one byte and ASCII keeps its own values,
// because names are searched for backslashes and dots byte by byte. The check has to come before
// any output is made, in each command that takes --codepage.
TEST_F(LwpackCli, OnlySingleByteAsciiCodePages) {
  writeFile(tree / "Readme.txt", "r");
  std::string pack = packOf();
  writeFile(dir / "a.pack", pack);
  struct Case {
    const char* codePage;
    bool accepted;
  };
  // 500 and 037 are EBCDIC, where letters and punctuation have other values. 932, 936, 949 and 950
  // use two bytes for many characters, and 65001 is UTF-8. The remaining refused values are no
  // usable code page at all.
  const Case cases[] = {
      {"1252", true},   {"1250", true},   {"1251", true}, {"1253", true}, {"1258", true},
      {"437", true},    {"850", true},    {"852", true},  {"866", true},  {"500", false},
      {"037", false},   {"932", false},   {"936", false}, {"949", false}, {"950", false},
      {"65001", false}, {"12345", false}, {"0", false},   {"x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const std::string cp = std::string(" --codepage ") + c.codePage;
    const std::string commands[] = {
        "pack " + quoted(tree) + " -o " + quoted(dir / "out.pack") + cp,
        "payload --version 1 " + quoted(tree) + " -o " + quoted(dir / "out.pack") + cp,
        "list " + quoted(dir / "a.pack") + cp,
        "verify " + quoted(dir / "a.pack") + cp,
        "unpack " + quoted(dir / "a.pack") + " " + quoted(dir / "unpacked") + cp,
    };
    for (const std::string& command : commands) {
      // The first word of the command, such as pack or list, is enough to label a failure.
      SCOPED_TRACE(command.substr(0, command.find(' ')));
      Result r = lwpack(command);
      if (c.accepted) {
        EXPECT_EQ(r.code, 0) << r.err;
      } else {
        EXPECT_EQ(r.code, 2);
        // The message repeats the value as it was typed, so 037 keeps its leading zero.
        EXPECT_NE(r.err.find("code page "s + c.codePage + " is not supported"), std::string::npos)
            << r.err;
        expectNoOutput(dir / "out.pack");
        EXPECT_FALSE(fs::exists(dir / "unpacked"));
      }
      // Cleared after each command, since an output left by one would make the checks of the next
      // meaningless.
      fs::remove_all(dir / "unpacked");
      fs::remove(dir / "out.pack");
    }
  }
}

// Unpacks packs with awkward names under several code pages and compares a whole region of the
// disk before and after. Whether a pack is accepted is left open; what counts is that nothing
// outside the target is added, changed or removed.
TEST_F(LwpackCli, NoPackWritesOutsideItsTargetInAnyAcceptedCodePage) {
  // Names that are harmless bytes but would be "..", "/" or a root in some other code page
  // (EBCDIC "KK" is "..", 0x61 is "/"), or that hold every byte above ASCII once.
  using fixture::fileRecord;
  using fixture::folderRecord;
  std::string highBytes;
  // The counter is an int because an 8-bit one could never pass 0xFF, and the loop would not end.
  for (int b = 0x80; b <= 0xFF; ++b) highBytes += static_cast<char>(b);
  // The name 0x83 0x5C is a single character in code page 932, but here its second byte is a
  // backslash. 0xC0 0xAF is an overlong UTF-8 form of "/", and 0xE2 0x80 0xAE is the mark that
  // reverses the direction of text. The last three rows use plain "..", a root and forward
  // slashes.
  const std::vector<std::string> packs = {
      fileRecord("KK\x61KK\x61"
                 "escaped.txt",
                 "x"),
      fileRecord("\x61tmp\x61lwpk-absolute.txt", "x"),
      folderRecord("KK\\") + fileRecord("KK\\KK\x61"
                                        "up.txt",
                                        "x"),
      folderRecord("\x83\\") + fileRecord("\x83\\\x5C"
                                          "x.txt",
                                          "x"),
      fileRecord(highBytes.substr(0, 64), "x") + fileRecord(highBytes.substr(64), "x"),
      fileRecord("\xC0\xAF"
                 "overlong.txt",
                 "x") +
          fileRecord("\xE2\x80\xAE"
                     "txt.exe",
                     "x"),
      fileRecord("..\\escaped.txt", "x"),
      fileRecord("\\escaped.txt", "x"),
      fileRecord("a/../../escaped.txt", "x"),
  };
  const fs::path region = dir / "region";
  // The output goes two levels below region, so a path that climbs one or two levels still lands
  // where the snapshot sees it.
  fs::create_directories(region / "target");
  // A neighbour with known content, so that overwriting a file outside the target shows up as well
  // as adding one.
  writeFile(region / "beside.txt", "beside");
  for (const char* cp : {"1252", "1250", "1251", "1253", "1257", "1258", "437", "850", "866"}) {
    for (std::size_t i = 0; i < packs.size(); ++i) {
      SCOPED_TRACE(std::string("code page ") + cp + ", pack " + std::to_string(i));
      writeFile(dir / "crafted.pack", packs[i]);
      std::vector<std::string> before = snapshot(region);
      Result r = lwpack("unpack " + quoted(dir / "crafted.pack") + " " +
                        quoted(region / "target" / "out") + " --codepage " + cp);
      // Either outcome is fine, refused or unpacked, as long as lwpack exits by itself.
      EXPECT_NE(r.code, -1);
      const std::vector<std::string> after = snapshot(region);
      // Entries hold the content too, so both a new file and a changed one appear here as strings
      // that weren't there before; they may only lie under target/out.
      for (const std::string& now : after) {
        if (std::find(before.begin(), before.end(), now) == before.end()) {
          EXPECT_EQ(now.rfind("target/out", 0), 0u) << "written outside the target: " << now;
        }
      }
      // The other direction: an entry that was removed or changed is missing from the later
      // snapshot.
      for (const std::string& was : before)
        EXPECT_NE(std::find(after.begin(), after.end(), was), after.end())
            << "changed outside the target: " << was;
      EXPECT_FALSE(fs::exists("/tmp/lwpk-absolute.txt"));
      EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
      // The next pack starts from the same region, so its own snapshot shows only its own effects.
      fs::remove_all(region / "target" / "out");
    }
  }
}

// A block's header can claim any size up to 4 GiB. decode must weigh the claim against the length
// of the block before it reserves memory, and must end with an error message, not a crash, when
// memory runs out.
TEST_F(LwpackCli, DecodeBoundsTheDeclaredSizeUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space and cannot start under ulimit -v; its
  // own allocation limit stands in for the memory limit.
  const std::string memoryLimit =
      "ASAN_OPTIONS=max_allocation_size_mb=1000:allocator_may_return_null=1 ";
#else
  // The shell counts in KiB, so this allows about 1.02 GB of address space, and only for the one
  // command that follows it on the line.
  const std::string memoryLimit = "ulimit -v 1000000; ";
#endif
  struct Case {
    const char* name;
    std::string block;
    const char* message;
  };
  // Built by count because a literal of NUL bytes would be taken as empty when appended as a C
  // string.
  const std::string word0(4, '\0');
  // A block is "JC", 4 bytes of size, 4 of checksum and then words of 4 bytes, so one word gives
  // the 14 bytes named in the first message. 900000000 bytes stay under the memory limit, so the
  // last row gets as far as decoding and fails at an end code that comes before any output.
  const Case cases[] = {
      // One word: at most a few hundred bytes, whatever the header says.
      {"one word declaring 4 GiB", "JC" + le32(0xFFFFFFFF) + le32(0) + word0,
       "more than the block's 14 bytes can decode to"},
      {"two words declaring 4 GiB", "JC" + le32(0xFFFFFFFF) + le32(0) + word0 + word0,
       "can decode to"},
      // Three words could hold a 4 GiB match: the size is taken, the memory limit or the
      // stream ends it.
      {"three words declaring 4 GiB", "JC" + le32(0xFFFFFFFF) + le32(0) + word0 + word0 + word0,
       ""},
      {"three words declaring 900 MB", "JC" + le32(900000000) + le32(0) + word0 + word0 + word0,
       "end code comes after 0 of 900000000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "hostile.jc", c.block);
    Result r =
        lwpack("decode " + quoted(dir / "hostile.jc") + " " + quoted(dir / "out.bin"), memoryLimit);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("lwpack decode: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Decoding that fails partway must not leave a partial file or a temporary one.
    expectNoOutput(dir / "out.bin");
  }
}

// The same naming rules are tested from both sides: crafted packs must be refused by verify and
// list, and trees that would lead to such packs must be refused by pack.
TEST_F(LwpackCli, VerifyAndPackRefuseNamesWindowsCannotHold) {
  using fixture::fileRecord;
  using fixture::folderRecord;
  // A 613-byte path: three folders of 200 bytes and a file name of 10.
  const std::string a(200, 'a'), b(200, 'b'), c(200, 'c');
  // 200 + 1 + 200 + 1 + 200 + 1 + 10 = 613. Each single name would pass a limit of 200, so only
  // the length of the whole path can be the reason.
  const std::string longPath = a + "\\" + b + "\\" + c + "\\" + "longer.txt";
  ASSERT_EQ(longPath.size(), 613u);
  struct Case {
    const char* name;
    std::string pack;
    std::string message;
  };
  // The 200-byte limit is on the path as stored. Letter case is compared by the rules of the code
  // page: 0xE9 and 0xC9 are é and É in 1252, so those two names are twins as well. 0x81 has no
  // character in 1252. That row has to stay last, because the check after the loop reads its pack
  // again.
  const Case cases[] = {
      {"5000-byte name", fileRecord(std::string(5000, 'n'), "x"), "longer than the 200 bytes"},
      {"613-byte path",
       folderRecord(a + "\\") + folderRecord(a + "\\" + b + "\\") +
           folderRecord(a + "\\" + b + "\\" + c + "\\") + fileRecord(longPath, "x"),
       "longer than the 200 bytes"},
      {"case twins",
       folderRecord("sub\\") + folderRecord("SUB\\") + fileRecord("sub\\x.txt", "1") +
           fileRecord("SUB\\X.TXT", "2"),
       "differs only in letter case from sub\\"},
      {"case twins of code page letters",
       fileRecord("\xE9t\xE9.txt", "1") + fileRecord("\xC9T\xC9.TXT", "2"),
       "differs only in letter case"},
      {"device name", fileRecord("Help\\aux.chm", "x"), "device"},
      {"name not text of the code page", fileRecord("\x81.txt", "x"), "not text of code page 1252"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    writeFile(dir / "bad.pack", k.pack);
    Result verify = lwpack("verify " + quoted(dir / "bad.pack"));
    EXPECT_EQ(verify.code, 1);
    EXPECT_NE(verify.err.find(k.message), std::string::npos) << verify.err;
    Result list = lwpack("list " + quoted(dir / "bad.pack"));
    EXPECT_EQ(list.code, 1);
  }
  // bad.pack still holds the last row's pack here. The same bytes pass under another code page, so
  // the refusal depended on the code page and not on the byte.
  EXPECT_EQ(lwpack("verify " + quoted(dir / "bad.pack") + " --codepage 1251").code, 0)
      << "0x81 is a character of code page 1251";

  // The trees that give such packs.
  struct Tree {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string path;
    std::string message;
  };
  const std::string d(100, 'd');
  // The paths are reported in the host's form, with forward slashes, while the limit counts the
  // name as it would stand in the pack. For a folder that includes its closing backslash. The
  // lambdas refer to d, which has to outlive this table.
  const Tree trees[] = {
      {"250-byte name", [](const fs::path& t) { writeFile(t / std::string(250, 'n'), "x"); },
       std::string(250, 'n'), "longer than the 200 bytes"},
      {"201-byte path", [&](const fs::path& t) { writeFile(t / d / (d + "x"), "x"); },
       d + "/" + d + "x", "longer than the 200 bytes"},
      {"folder path of 201 bytes with its backslash",
       [&](const fs::path& t) { fs::create_directories(t / d / d); }, d + "/" + d,
       "longer than the 200 bytes"},
      {"case twins",
       [](const fs::path& t) {
         // The clash is between the folders, so the message is expected to name sub. This too
         // needs a host file system that tells letter case apart.
         writeFile(t / "sub/x.txt", "1");
         writeFile(t / "SUB/X.TXT", "2");
       },
       "sub", "only in letter case"},
      {"case twins of Greek letters (1253)",
       [](const fs::path& t) {
         writeFile(t / "\xCE\xB1.txt", "1");  // alpha
         writeFile(t / "\xCE\x91.txt", "2");  // ALPHA
       },
       "\xCE\xB1.txt", "only in letter case"},
  };
  for (const Tree& t : trees) {
    SCOPED_TRACE(t.name);
    fs::remove_all(tree);
    fs::create_directories(tree);
    t.make(tree);
    // One code page serves all the trees: 1253 has the Greek letters of the last row, and the
    // plain letters of the others exist in it as well.
    Result r =
        lwpack("pack " + quoted(tree) + " -o " + quoted(dir / "out.pack") + " --codepage 1253");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find((tree / t.path).string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(t.message), std::string::npos) << r.err;
    expectNoOutput(dir / "out.pack");
  }
  // The longest path that the rule allows packs, verifies and unpacks.
  fs::remove_all(tree);
  // 100 + 1 + 99 = 200 bytes, exactly the limit, so this would fail if the rule were off by one.
  writeFile(tree / d / std::string(99, 'x'), "x");
  ASSERT_EQ(lwpack("pack " + quoted(tree) + " -o " + quoted(dir / "ok.pack")).code, 0);
  EXPECT_EQ(lwpack("verify " + quoted(dir / "ok.pack")).code, 0);
}

// Makes an unpack fail in the middle of writing and checks that the target and its surroundings
// are as they were, then that the same pack goes through without the limit. A second table covers
// conflicts that have to be found before the first write.
TEST_F(LwpackCli, UnpackThatFailsLeavesTheTargetAsItWas) {
  using fixture::fileRecord;
  using fixture::folderRecord;
  // A file size limit (its signal ignored, so writes fail with EFBIG) stops the second file.
  const std::string limit = "trap '' XFSZ; ulimit -f 64; ";  // 32 KiB
  // The order matters: small.txt fits and is handled first, so there is work to undo when the
  // 100000 bytes of big.bin run into the limit, and last.txt is still to come.
  const std::string pack = folderRecord("Sub\\") + fileRecord("Sub\\small.txt", "new small") +
                           fileRecord("big.bin", std::string(100000, 'b')) +
                           fileRecord("last.txt", "new last");
  writeFile(dir / "p.pack", pack);
  // The pack itself is good, so the failure below can only come from the limit.
  ASSERT_EQ(lwpack("verify " + quoted(dir / "p.pack")).code, 0);

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> before;  // what the target holds first
  };
  // The third target has two files that the pack replaces, which must get their old content back,
  // and mine.txt, which the pack doesn't mention and which must stay untouched.
  const Case cases[] = {
      {"missing target", [](const fs::path&) {}},
      {"empty target", [](const fs::path& t) { fs::create_directories(t); }},
      {"target with files the pack replaces",
       [](const fs::path& t) {
         writeFile(t / "Sub/small.txt", "old small");
         writeFile(t / "last.txt", "old last");
         writeFile(t / "mine.txt", "mine");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path region = dir / "region";
    fs::remove_all(region);
    fs::create_directories(region);
    // In the first case "deeper" doesn't exist either, so the snapshot also shows whether parent
    // folders made for the target are taken away again.
    const fs::path target = region / "deeper" / "target";
    c.before(target);
    std::vector<std::string> before = snapshot(region);
    Result r = lwpack("unpack " + quoted(dir / "p.pack") + " " + quoted(target), limit);
    // A write that fails is code 3, and the message must say both which file it was and that
    // nothing has been kept.
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("big.bin"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was unpacked"), std::string::npos) << r.err;
    // Comparing all of region, not just the target, also catches temporaries left beside it.
    EXPECT_EQ(snapshot(region), before);
    // Without the limit the same pack unpacks, over the files that were there.
    Result ok = lwpack("unpack " + quoted(dir / "p.pack") + " " + quoted(target));
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(readAll(target / "Sub/small.txt"), "new small");
    EXPECT_EQ(readAll(target / "last.txt"), "new last");
    EXPECT_EQ(readAll(target / "big.bin").size(), 100000u);
    // After a success too, no working file or folder with lwpack in its name may remain in the
    // target.
    for (const auto& e : fs::directory_iterator(target))
      EXPECT_EQ(e.path().filename().string().find("lwpack"), std::string::npos) << e.path();
  }

  // What can be known before writing is refused before writing: a name too long for this file
  // system once converted to UTF-8, a file where the pack has a folder.
  const std::string accented(200, '\xE9');  // 200 bytes in 1252, 400 in UTF-8
  struct Refused {
    const char* name;
    std::string pack;
    std::function<void(const fs::path&)> before;
    std::string message;
  };
  // The 200 accented letters meet the pack's own limit of 200 bytes but take 400 in UTF-8, more
  // than the 255 of the file system. In the first and last row a good a.txt comes before the
  // conflict, so unpacking file by file would already have written it.
  const Refused refused[] = {
      {"name too long in UTF-8", fileRecord("a.txt", "a") + fileRecord(accented, "x"),
       [](const fs::path&) {}, "more than the 255 the file system takes"},
      {"a file where a folder goes", folderRecord("Sub\\") + fileRecord("Sub\\a.txt", "a"),
       [](const fs::path& t) { writeFile(t / "Sub", "a file"); }, "is in the way"},
      {"a folder where a file goes", fileRecord("a.txt", "a") + fileRecord("b.txt", "b"),
       [](const fs::path& t) { fs::create_directories(t / "b.txt"); }, "is in the way"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    const fs::path region = dir / "region";
    fs::remove_all(region);
    fs::create_directories(region);
    const fs::path target = region / "target";
    c.before(target);
    std::vector<std::string> before = snapshot(region);
    writeFile(dir / "r.pack", c.pack);
    Result r = lwpack("unpack " + quoted(dir / "r.pack") + " " + quoted(target));
    // Code 1, not 3: the pack was refused beforehand, no write failed.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Also shows that the file or folder in the way was neither removed nor replaced.
    EXPECT_EQ(snapshot(region), before);
  }
}

// What an unpack that was killed leaves, its journal in the target with a replaced file's backup
// and a staged file, is rolled back by the next unpack into it before that one writes; one killed
// after its "DONE" is finished instead.
TEST_F(LwpackCli, AnUnpackCutOffIsTakenUpByTheNextIntoTheSameFolder) {
  using fixture::fileRecord;
  // The new pack has neither a.txt nor c.txt, so what happens to those two comes from the journal
  // alone.
  writeFile(dir / "p.pack", fileRecord("b.txt", "b from the pack"));
  for (bool done : {false, true}) {
    SCOPED_TRACE(done ? "killed after DONE" : "killed before DONE");
    const fs::path target = dir / (done ? "after" : "before");
    fs::create_directories(target);
    const std::string a = (target / "a.txt").string();
    // The state of a replacement that was cut off: the new content is under the real name and the
    // old one waits in the ~lwold backup.
    writeFile(target / "a.txt", "a, half replaced");
    writeFile(target / "a.txt~lwold", "a as it was");
    // Every rename is done before "DONE": a staged file is only left before it.
    writeFile(target / (done ? "c.txt" : "c.txt~lwnew"), "c");
    // The journal is a title line followed by one line per file, R for a replaced file and N for a
    // new one, with its full path; "DONE" closes it. With "DONE" the new files count, so backups
    // are dropped. Without it they are put back and new files are removed.
    writeFile(target / "LibWeave.journal", "LibWeave installation journal 1\r\nR " + a + "\r\nN " +
                                               (target / "c.txt").string() + "\r\n" +
                                               (done ? "DONE\r\n" : ""));
    Result r = lwpack("unpack " + quoted(dir / "p.pack") + " " + quoted(target));
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(target)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // The full list of names shows that the journal, the backup and the staged file are gone in
    // both cases, and that c.txt stays only if the earlier unpack had finished.
    EXPECT_EQ(names, done ? (std::vector<std::string>{"a.txt", "b.txt", "c.txt"})
                          : (std::vector<std::string>{"a.txt", "b.txt"}));
    // Before "DONE" the backup's content returns; after it the replacement stays.
    EXPECT_EQ(readAll(target / "a.txt"), done ? "a, half replaced" : "a as it was");
    EXPECT_EQ(readAll(target / "b.txt"), "b from the pack");
  }
}

// Version and locations arrive as UTF-8 and are stored in the chosen code page, 1252 if none is
// given. Text that can't be converted must stop the command and leave no payload.
TEST_F(LwpackCli, PayloadTextsAreWrittenInTheCodePage) {
  writeFile(tree / "LibWeave.exe", "MZ");
  std::string pack = packOf();
  struct Case {
    const char* name;
    std::string options;
    std::string header;  // of the payload, before the pack
  };
  // From a file the version reaches lwpack without passing through the shell, so a text with a
  // semicolon, double quotes and $HOME must arrive unchanged.
  writeFile(dir / "beta.txt", "2.0 B\xC3\xAAta");
  writeFile(dir / "empty.txt", "");
  writeFile(dir / "semicolon.txt", "1.0;beta \"quoted\" $HOME");
  // The same letter becomes a different byte in each code page: é is 0x82 in 437, while in 1250 ł,
  // ó and ź are 0xB3, 0xF3 and 0x9F. The final 1 is the number of files in the tree.
  const Case cases[] = {
      {"accented version", "--version '2.0 B\xC3\xAAta'",
       "2.0 B\xEAta\0"
       "0\0"
       "1\0"s},
      {"version file", "--version-file " + quoted(dir / "beta.txt"),
       "2.0 B\xEAta\0"
       "0\0"
       "1\0"s},
      {"empty version file", "--version-file " + quoted(dir / "empty.txt"),
       "\0"
       "0\0"
       "1\0"s},
      {"version with ; and quotes", "--version-file " + quoted(dir / "semicolon.txt"),
       "1.0;beta \"quoted\" $HOME\0"
       "0\0"
       "1\0"s},
      {"location in 1250",
       "--version v --location 'http://x/\xC5\x82\xC3\xB3"
       "d\xC5\xBA' --codepage 1250",
       "v\0"
       "1\0"
       "http://x/\xB3\xF3"
       "d\x9F\0"
       "1\0"s},
      {"version in 437", "--version '\xC3\xA9t\xC3\xA9' --codepage 437",
       "\x82t\x82\0"
       "0\0"
       "1\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path out = dir / "payload.bin";
    Result r = lwpack("payload " + c.options + " " + quoted(tree) + " -o " + quoted(out));
    ASSERT_EQ(r.code, 0) << r.err;
    // Comparing the whole payload shows that the options affect only the header: the pack after it
    // is the same in each row, since the tree's one name is plain ASCII.
    EXPECT_EQ(readAll(out), c.header + pack);
    fs::remove(out);
  }
  struct Bad {
    const char* name;
    std::string options;
    std::string message;
  };
  // 0xEA opens a three-byte UTF-8 sequence, and the letter t can't continue it.
  writeFile(dir / "notutf8.txt", "2.0 B\xEAta");
  const Bad bad[] = {
      {"version not in 1252", "--version '\xE6\x97\xA5'", "cannot be written in code page 1252"},
      {"location not in 437", "--version v --location 'http://x/\xE2\x82\xAC' --codepage 437",
       "cannot be written in code page 437"},
      {"version file not UTF-8", "--version-file " + quoted(dir / "notutf8.txt"),
       "not valid UTF-8"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    fs::path out = dir / "payload.bin";
    // An output from an earlier run must not survive the failure, or it could be mistaken for a
    // new one.
    writeFile(out, "an earlier output");
    Result r = lwpack("payload " + c.options + " " + quoted(tree) + " -o " + quoted(out));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    expectNoOutput(out);
  }
  Result missing = lwpack("payload --version-file " + quoted(dir / "none.txt") + " " +
                          quoted(tree) + " -o " + quoted(dir / "payload.bin"));
  // A version file that can't be opened is code 3, unlike one with text that can't be used, which
  // is 1.
  EXPECT_EQ(missing.code, 3);
  EXPECT_NE(missing.err.find("cannot open version file"), std::string::npos) << missing.err;
}

// list, verify and unpack also take a finished installer: they have to find the sealed payload
// inside the program and then behave as with the bare pack. Damage to the seal or to the payload
// must be reported and stop all three.
TEST_F(LwpackCli, ListVerifyAndUnpackAFinishedInstaller) {
  writeFile(tree / "LibWeave.exe", "MZ");
  writeFile(tree / "Help/LibWeave English.chm", std::string(3000, 'h'));
  writeFile(tree /
                "R\xC3\xA9"
                "adme.txt",
            "r");
  std::string pack = packOf();
  writeFile(dir / "a.pack", pack);
  // Four records but a file count of 3, because the folder Help is not counted. The version is
  // already in code page 1252, with ê as 0xEA.
  const std::string payload =
      "2.0 B\xEAta\0"
      "2\0"
      "http://a/LibWeave.pack\0http://b/LibWeave.pack\0"
      "3\0"s +
      pack;
  // A program before the payload, with the seal's magic standing alone in its code; after it
  // other sections, and at the end of a signed one the signature.
  const std::string program = "MZ\x90\0"s + std::string(500, '\x11') + "LWSEAL01" + le32(16) +
                              le32(0) + std::string(300, '\x22');
  // A second false magic, this time after the payload. The four bytes following it would give a
  // length of 0x44444444, far beyond the end of the file, so the magic alone can't decide where
  // the seal is.
  const std::string signature = std::string(64, '\x33') + "LWSEAL01" + std::string(40, '\x44');
  struct Case {
    const char* name;
    std::string file;
  };
  // The payload need not end the file: padding and a signature may follow, so its end has to come
  // from the seal's length.
  const Case cases[] = {
      {"installer", program + sealed(payload) + std::string(200, '\0')},
      {"signed installer", program + sealed(payload) + std::string(200, '\0') + signature},
      {"payload at the very end", program + sealed(payload)},
  };
  // The bare pack's listing is the reference for the installers.
  Result ofPack = lwpack("list " + quoted(dir / "a.pack"));
  ASSERT_EQ(ofPack.code, 0) << ofPack.err;
  // Without this, two empty lists would count as equal in the loop below.
  ASSERT_FALSE(recordLines(ofPack.out).empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path exe = dir / "LibWeaveSetup.exe";
    writeFile(exe, c.file);
    Result list = lwpack("list " + quoted(exe));
    EXPECT_EQ(list.code, 0) << list.err;
    // Only the record lines are compared, since an installer's listing has a header of its own in
    // front.
    EXPECT_EQ(recordLines(list.out), recordLines(ofPack.out));
    // The seal follows the program directly, so its position is the program's size.
    const std::size_t sealAt = program.size();
    // The version is shown in UTF-8 again: the stored 0xEA comes out as 0xC3 0xAA.
    EXPECT_EQ(list.out.rfind("installer: payload of " + std::to_string(payload.size()) +
                                 " bytes sealed at byte " + std::to_string(sealAt) + ", pack of " +
                                 std::to_string(pack.size()) +
                                 " bytes\n"
                                 "version: 2.0 B\xC3\xAAta\n"
                                 "locations: 2\n"
                                 "  http://a/LibWeave.pack\n"
                                 "  http://b/LibWeave.pack\n"
                                 "file count: 3\n",
                             0),
              0u)
        << list.out;
    Result verify = lwpack("verify " + quoted(exe));
    EXPECT_EQ(verify.code, 0) << verify.err;
    EXPECT_NE(verify.out.find("good, 4 records, 3 files"), std::string::npos) << verify.out;
    fs::remove_all(dir / "out");
    Result unpack = lwpack("unpack " + quoted(exe) + " " + quoted(dir / "out"));
    ASSERT_EQ(unpack.code, 0) << unpack.err;
    // The snapshots include names, so the accented file name has to come back from the code page
    // to the same UTF-8 bytes as in the tree.
    EXPECT_EQ(snapshot(dir / "out"), snapshot(tree));
  }

  // Damage: a changed byte of the pack, of the version, of the seal's length or CRC.
  const std::size_t payloadAt = program.size() + 16;
  struct Damage {
    const char* name;
    std::size_t at;
  };
  // The seal ends where the payload begins: its last 4 bytes are the CRC and the 4 before them the
  // length. payloadAt - 1 is therefore the CRC's last byte and payloadAt - 8 the length's first,
  // where a flipped low bit changes the length by one.
  const Damage damages[] = {
      {"pack byte", payloadAt + payload.size() - 1},
      {"version byte", payloadAt},
      {"seal's CRC", payloadAt - 1},
      {"seal's length", payloadAt - 8},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string file = program + sealed(payload) + signature;
    // The exclusive or is done in int, so the result has to be brought back to a char.
    file[d.at] = static_cast<char>(file[d.at] ^ 0x01);
    fs::path exe = dir / "damaged.exe";
    writeFile(exe, file);
    for (const char* command : {"verify", "list"}) {
      Result r = lwpack(std::string(command) + " " + quoted(exe));
      EXPECT_EQ(r.code, 1) << command;
      EXPECT_NE(r.err.find("damaged installer"), std::string::npos) << r.err;
    }
    Result unpack = lwpack("unpack " + quoted(exe) + " " + quoted(dir / "never"));
    EXPECT_EQ(unpack.code, 1);
    // The seal is checked before anything is created, so the target folder must not appear either.
    EXPECT_FALSE(fs::exists(dir / "never"));
  }

  // A program with no seal at all; a payload whose file count is not its pack's.
  writeFile(dir / "plain.exe", "MZ" + std::string(1000, '\x90'));
  Result plain = lwpack("verify " + quoted(dir / "plain.exe"));
  EXPECT_EQ(plain.code, 1);
  EXPECT_NE(plain.err.find("no payload seal found"), std::string::npos) << plain.err;
  std::string wrongCount = payload;
  // The NUL in front of the 3 belongs to the search so that only a field consisting of just "3"
  // can match, not a digit within some other text.
  wrongCount.replace(wrongCount.find("\0"s
                                     "3\0"s),
                     3,
                     "\0"s
                     "4\0"s);
  // The changed payload gets a fitting seal, so the seal can't be what fails; the count has to be
  // compared with the pack.
  writeFile(dir / "count.exe", program + sealed(wrongCount));
  Result count = lwpack("verify " + quoted(dir / "count.exe"));
  EXPECT_EQ(count.code, 1);
  EXPECT_NE(count.err.find("file count 4 is not the pack's 3 file records"), std::string::npos)
      << count.err;
}

// encode then decode gives the bytes back, from a file (which decode maps) and from a pipe
// (which it reads); a block that does not decode cleanly exits 1 and leaves no output, and an
// earlier file of the output's name stays as it was.
TEST_F(LwpackCli, DecodeWritesTheBytesOnlyWhenTheBlockDecodesCleanly) {
  std::string data;
  // Ten characters repeat over 70000 bytes, and every 7000 bytes they move up by one: J in the
  // first stretch, K in the second, up to 9 places in the last. The data is thus long and
  // repetitive without being the same throughout.
  for (int i = 0; i < 70000; ++i) data += static_cast<char>("JC blocks "[i % 10] + i / 7000);
  const fs::path pipe = dir / "pipe";
  // The pipe is made once and used for each input.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& input : {data, std::string(), std::string("abc")}) {
    writeFile(dir / "in.bin", input);
    ASSERT_EQ(lwpack("encode " + quoted(dir / "in.bin") + " " + quoted(dir / "b.jc")).code, 0);
    for (bool throughPipe : {false, true}) {
      // cat has to run in the background: opening a pipe for writing blocks until there is a
      // reader, and the reader is the decode that follows on the same shell line.
      const std::string prefix =
          throughPipe ? "cat " + quoted(dir / "b.jc") + " >" + quoted(pipe) + " & " : "";
      Result r = lwpack(
          "decode " + quoted(throughPipe ? pipe : dir / "b.jc") + " " + quoted(dir / "out.bin"),
          prefix);
      EXPECT_EQ(r.code, 0) << r.err;
      // Compared inside EXPECT_TRUE so that a mismatch prints a short message and not 70000 bytes
      // twice.
      EXPECT_TRUE(readAll(dir / "out.bin") == input)
          << input.size() << " bytes, pipe " << throughPipe;
      // Removed so that the next round can't pass on a file left by this one.
      fs::remove(dir / "out.bin");
    }
  }
  writeFile(dir / "in.bin", data);
  ASSERT_EQ(lwpack("encode " + quoted(dir / "in.bin") + " " + quoted(dir / "b.jc")).code, 0);
  const std::string block = readAll(dir / "b.jc");
  // Three ways to spoil one good block, each leaving the rest of it as it was.
  std::string badChecksum = block, cut = block.substr(0, block.size() / 2), notJc = block;
  // After "JC" and the 4-byte size, offset 6 is the first byte of the checksum, so the data still
  // decodes and only the final comparison fails.
  badChecksum[6] ^= 1;
  notJc[0] = 'X';
  const struct {
    const char* name;
    std::string block;
    const char* message;
  } cases[] = {{"checksum", badChecksum, "checksum does not match"},
               {"cut in half", cut, "ends before its end code"},
               {"not JC", notJc, "not a JC block"},
               {"shorter than a header", "JC", "not a JC block"}};
  for (const auto& c : cases) {
    writeFile(dir / "bad.jc", c.block);
    // Once with no output file and once with one from earlier. Unlike pack and payload, which
    // remove an earlier output when they fail, decode has to leave it alone.
    for (bool earlier : {false, true}) {
      if (earlier) writeFile(dir / "out.bin", "earlier");
      Result r = lwpack("decode " + quoted(dir / "bad.jc") + " " + quoted(dir / "out.bin"));
      EXPECT_EQ(r.code, 1) << c.name;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
      if (earlier) {
        EXPECT_EQ(readAll(dir / "out.bin"), "earlier") << c.name;
        // Taken away by the test itself, so that the check below looks only for temporaries.
        fs::remove(dir / "out.bin");
      }
      expectNoOutput(dir / "out.bin");
    }
  }
  // An input that can't be opened is code 3, as opposed to 1 for a block that doesn't decode.
  Result r = lwpack("decode " + quoted(dir / "missing.jc") + " " + quoted(dir / "out.bin"));
  EXPECT_EQ(r.code, 3);
  expectNoOutput(dir / "out.bin");
}
