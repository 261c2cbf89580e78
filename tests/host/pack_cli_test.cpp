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

#include "tests/fixtures/pack_bytes.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

std::string quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

struct Fixture : ::testing::Test {
  fs::path dir;
  fs::path tree;
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("lwpk-cli-" + std::to_string(getpid()) + "-" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    tree = dir / "tree";
    fs::create_directories(tree);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::all, ec);
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (!it->is_symlink())
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // Runs lwpack with args (already quoted as needed), prefix before it (e.g. setpriv ...).
  Result lwpack(const std::string& args, const std::string& prefix = "") {
    fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    std::string command = prefix + "'" LW_LWPACK "' " + args + " >" + quoted(out) + " 2>" +
                          quoted(err) + " </dev/null";
    int status = std::system(command.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readAll(out);
    r.err = readAll(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }
  // Nothing named out, and no temporary beside it.
  void expectNoOutput(const fs::path& out) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << out;
    for (const auto& e : fs::directory_iterator(out.parent_path()))
      EXPECT_EQ(e.path().filename().string().find(out.filename().string()), std::string::npos)
          << "left behind: " << e.path();
  }
  std::string packOf(const std::string& options = "") {
    fs::path out = dir / "out.pack";
    Result r = lwpack("pack " + quoted(tree) + " -o " + quoted(out) + " " + options);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string bytes = readAll(out);
    fs::remove(out);
    return bytes;
  }
};

struct RefusedTree {
  const char* name;
  std::function<void(const fs::path& tree)> make;
  std::string relativePath;  // the path the message must name, relative to the tree
  std::string message;       // part of the message
  int code;
  std::string options = "";
};

using fixture::le32;
constexpr auto stored = &fixture::storedEntry;
}  // namespace

using LwpackCli = Fixture;

TEST_F(LwpackCli, RefusedTreesNameThePathExitNonZeroAndLeaveNoOutput) {
  auto file = [](std::string rel, std::string data = "x") {
    return [rel, data](const fs::path& t) { writeFile(t / rel, data); };
  };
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
         writeFile(t / "Readme.txt", "1");
         writeFile(t / "README.TXT", "2");
       },
       "Readme.txt", "only in letter case", 1},
      {"file of 4 GiB",
       [](const fs::path& t) {
         std::ofstream(t / "big.bin").close();
         fs::resize_file(t / "big.bin", 0x100000000ull);  // sparse
       },
       "big.bin", "4 GiB or larger", 1},
      {"symbolic link to a file",
       [](const fs::path& t) {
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
      if (std::string(command) == "payload") args += " --version 1.0";
      Result r = lwpack(args);
      EXPECT_EQ(r.code, c.code) << r.err;
      EXPECT_NE(r.err.find((tree / c.relativePath).string()), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      expectNoOutput(out);
    }
  }
}

TEST_F(LwpackCli, UnreadableFilesAndFoldersAreIOErrors) {
  if (geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "running as root without setpriv: permissions cannot make a file unreadable";
  // As root, lwpack runs as nobody so that the permissions hold.
  std::string prefix = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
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
      writeFile(tree / c.path / "inside.txt", "x");
    } else {
      writeFile(tree / c.path, "x");
    }
    fs::permissions(tree / c.path, fs::perms::none);
    fs::path out = dir / "out.pack";
    Result r = lwpack("pack " + quoted(tree) + " -o " + quoted(out), prefix);
    fs::permissions(tree / c.path, fs::perms::owner_all);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find((tree / c.path).string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    expectNoOutput(out);
  }
}

TEST_F(LwpackCli, UsageErrors) {
  writeFile(tree / "a.txt", "a");
  fs::path out = dir / "out.pack";
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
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
  for (const char* command : {"pack", "list", "verify", "unpack", "payload"}) {
    Result r = lwpack(std::string(command) + " --help");
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_NE(r.out.find("usage: lwpack "s + command), std::string::npos) << r.out;
  }
  Result v = lwpack("--version");
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out.rfind("lwpack ", 0), 0u);
}

TEST_F(LwpackCli, PackListVerifyUnpackRoundTrip) {
  writeFile(tree / "Readme.txt", "LibWeave\r\n" + std::string(200, '='));
  writeFile(tree / "Helper Libraries/LibWeave.res", "RES");
  writeFile(tree / "Library sources/Residents/LibWeave.pbi", "");
  writeFile(tree /
                "Gr\xC3\xB6\xC3\x9F"
                "e.txt",
            "1252");
  fs::create_directories(tree / "Empty");
  fs::path pack = dir / "a.pack";
  Result r = lwpack("pack " + quoted(tree) + " -o " + quoted(pack) + " --jobs 3");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");

  Result list = lwpack("list " + quoted(pack));
  EXPECT_EQ(list.code, 0) << list.err;
  std::string bytes = readAll(pack);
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
  EXPECT_EQ(list.out.substr(0, expected.size()), expected);
  EXPECT_NE(list.out.find("JC     ok       Readme.txt\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("4 folders, 4 files, 217 bytes of files, " +
                          std::to_string(bytes.size()) + " bytes of pack"),
            std::string::npos)
      << list.out;

  Result verify = lwpack("verify " + quoted(pack));
  EXPECT_EQ(verify.code, 0) << verify.err;

  fs::path out = dir / "unpacked";
  Result unpack = lwpack("unpack " + quoted(pack) + " " + quoted(out));
  ASSERT_EQ(unpack.code, 0) << unpack.err;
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
  std::string fast = packOf("--fast");
  writeFile(dir / "fast.pack", fast);
  EXPECT_EQ(lwpack("verify " + quoted(dir / "fast.pack")).code, 0);
}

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
  EXPECT_EQ(readAll(out),
            "1.0 PR 1.0\0"
            "2\0"
            "http://a/LibWeave.pack\0http://b/LibWeave.pack\0"
            "2\0"s +
                pack);

  writeFile(dir / "given.pack", pack);
  Result fromPack = lwpack("payload --version v --pack " + quoted(dir / "given.pack") + " -o " +
                           quoted(dir / "p2.bin"));
  ASSERT_EQ(fromPack.code, 0) << fromPack.err;
  EXPECT_EQ(readAll(dir / "p2.bin"),
            "v\0"
            "0\0"
            "2\0"s +
                pack);

  writeFile(dir / "damaged.pack", pack.substr(0, pack.size() - 1));
  Result damaged = lwpack("payload --version v --pack " + quoted(dir / "damaged.pack") + " -o " +
                          quoted(dir / "p3.bin"));
  EXPECT_EQ(damaged.code, 1);
  EXPECT_NE(damaged.err.find("cut short"), std::string::npos) << damaged.err;
  expectNoOutput(dir / "p3.bin");
}

TEST_F(LwpackCli, DamagedAndUnsafePacksAreRefused) {
  writeFile(tree / "a.txt", std::string(500, 'a'));
  writeFile(tree / "b.txt", "b");
  std::string good = packOf();
  std::string badBlock = good;
  badBlock[8 + 6 + 3] ^= 0x40;  // a.txt's name is stored; flip a bit of its block's checksum
  std::size_t blockAt = good.find("a.txt") + 6 + 8;
  badBlock = good;
  badBlock[blockAt + 6] ^= 1;
  struct Case {
    const char* name;
    std::string pack;
    std::string message;
  };
  const Case cases[] = {
      {"cut inside stored bytes", good.substr(0, good.size() - 1), "stored bytes cut short"},
      {"cut inside a header", good + "\x01\x00\x00", "entry header cut short"},
      {"checksum mismatch", badBlock, "checksum mismatch"},
      {"name without data", good + stored("c.txt\0"s), "without its data entry"},
      {"path that leaves the folder", stored("..\\evil.txt\0"s) + stored("x"), "leaves its folder"},
      {"absolute path", stored("\\evil.txt\0"s) + stored("x"), "starts at a root"},
      {"folder that leaves", stored("DIR\0..\\\0"s) + stored("..\\x\0"s) + stored("x"),
       "leaves its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path pack = dir / "bad.pack";
    writeFile(pack, c.pack);
    Result verify = lwpack("verify " + quoted(pack));
    EXPECT_EQ(verify.code, 1);
    EXPECT_NE(verify.err.find(c.message), std::string::npos) << verify.err;
    EXPECT_NE(verify.err.find(pack.string()), std::string::npos) << verify.err;
    Result list = lwpack("list " + quoted(pack));
    EXPECT_EQ(list.code, 1);
    fs::path out = dir / "sandbox" / "out";
    Result unpack = lwpack("unpack " + quoted(pack) + " " + quoted(out));
    if (std::string(c.name) == "name without data") {
      EXPECT_EQ(unpack.code, 0) << "a dropped name is only a warning for unpack";
      fs::remove_all(dir / "sandbox");
      continue;
    }
    EXPECT_EQ(unpack.code, 1) << unpack.err;
    EXPECT_FALSE(fs::exists(out)) << "a refused pack writes nothing";
    EXPECT_FALSE(fs::exists(dir / "sandbox" / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    fs::remove_all(dir / "sandbox");
  }
}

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

// encode then decode gives the bytes back, from a file (which decode maps) and from a pipe
// (which it reads); a block that does not decode cleanly exits 1 and leaves no output, and an
// earlier file of the output's name stays as it was.
TEST_F(LwpackCli, DecodeWritesTheBytesOnlyWhenTheBlockDecodesCleanly) {
  std::string data;
  for (int i = 0; i < 70000; ++i) data += static_cast<char>("JC blocks "[i % 10] + i / 7000);
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& input : {data, std::string(), std::string("abc")}) {
    writeFile(dir / "in.bin", input);
    ASSERT_EQ(lwpack("encode " + quoted(dir / "in.bin") + " " + quoted(dir / "b.jc")).code, 0);
    for (bool throughPipe : {false, true}) {
      const std::string prefix =
          throughPipe ? "cat " + quoted(dir / "b.jc") + " >" + quoted(pipe) + " & " : "";
      Result r = lwpack(
          "decode " + quoted(throughPipe ? pipe : dir / "b.jc") + " " + quoted(dir / "out.bin"),
          prefix);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(readAll(dir / "out.bin") == input)
          << input.size() << " bytes, pipe " << throughPipe;
      fs::remove(dir / "out.bin");
    }
  }
  writeFile(dir / "in.bin", data);
  ASSERT_EQ(lwpack("encode " + quoted(dir / "in.bin") + " " + quoted(dir / "b.jc")).code, 0);
  const std::string block = readAll(dir / "b.jc");
  std::string badChecksum = block, cut = block.substr(0, block.size() / 2), notJc = block;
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
    for (bool earlier : {false, true}) {
      if (earlier) writeFile(dir / "out.bin", "earlier");
      Result r = lwpack("decode " + quoted(dir / "bad.jc") + " " + quoted(dir / "out.bin"));
      EXPECT_EQ(r.code, 1) << c.name;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
      if (earlier) {
        EXPECT_EQ(readAll(dir / "out.bin"), "earlier") << c.name;
        fs::remove(dir / "out.bin");
      }
      expectNoOutput(dir / "out.bin");
    }
  }
  Result r = lwpack("decode " + quoted(dir / "missing.jc") + " " + quoted(dir / "out.bin"));
  EXPECT_EQ(r.code, 3);
  expectNoOutput(dir / "out.bin");
}
