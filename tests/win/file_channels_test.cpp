// The file service against real files: channels, line reading and writing, single-file
// operations, folder walks and the size probe, all through the Win32 API under Wine.
#include "runtime/file_channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/program_folder.h"
#include "runtime/work_area.h"
#include "tests/win/wintest.h"

namespace {

// Each test runs against a newly started file service and its own folder, named after the test and
// set as the program folder, so a relative path in a test ends up in the same place as at(name).
class FileChannels : public testing::Test {
 protected:
  // The service is started first, because that also closes whatever an earlier test left in the
  // channel and walk tables and returns both to ten slots. The size checks in
  // TablesGrowToNumberPlusTen depend on it.
  void SetUp() override {
    startFileService();
    folder = wintest::freshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    setProgramFolder(folder);
  }
  void TearDown() override {
    // The highest channel number that a test here opens is 30, so 0 to 39 covers them all, even
    // when a failed ASSERT left a test early. Most of these numbers name an empty slot or lie
    // beyond the table, so closeChannel has to accept both.
    for (int n = 0; n < 40; ++n) closeChannel(n);
  }
  // The folder ends in a backslash, so plain concatenation gives a full path. FolderWalks relies
  // on the same ending when it cuts off the last character.
  std::string at(const std::string& name) const { return folder + name; }
  std::string folder;
};

bool writeBytes(const std::string& path, const std::string& bytes) {
  return wintest::writeFile(path, bytes);
}

// True for folders as well as files, since only the attributes are asked for.
bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One line as readLine returned it, with the channel position just after the call. The position
// shows how many bytes of line end were consumed, which the text alone can't.
struct LineRead {
  std::string text;
  std::uint32_t position;
  // EXPECT_EQ on two vectors of LineRead needs this comparison.
  bool operator==(const LineRead&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as "a"@3, with
// unprintable bytes escaped.
void PrintTo(const LineRead& r, std::ostream* os) {
  *os << testing::PrintToString(r.text) << "@" << r.position;
}

// Lines until the position reaches the length, as the tools-menu step reads them.
std::vector<LineRead> allLines() {
  std::vector<LineRead> lines;
  // The guard ends the loop if readLine ever stops advancing, so such an error shows up as a wrong
  // list instead of a test that hangs.
  for (int guard = 0; guard < 10000 && channelPosition() < channelLength(); ++guard) {
    Text line = readLine();
    lines.push_back({std::string(line.view()), channelPosition()});
  }
  return lines;
}

// A LF or a NUL ends a line and takes one byte; a CR takes itself and the byte after it. In
// "a\rb\n" the CR is at 1 and the b at 2 is dropped, so the first line ends at 3 and the LF left
// there makes an empty line ending at 4.
TEST_F(FileChannels, ReadLineConsumesExactlyTheLineAndItsEnd) {
  struct Case {
    std::string bytes;
    std::vector<LineRead> lines;
  };
  // With 511 characters the CR is byte 511 and its second byte is byte 512, so the pair is split
  // across a 512-byte boundary. With 512 characters the CR itself is the first byte after it.
  std::string x511(511, 'x'), x512(512, 'x'), x600(600, 'x');
  // In the row with a lone CR at the end of the file there is no byte left to drop, so the
  // position stops at the length, 2, and not at 3. In "\r\r\r\n" the first CR swallows the second
  // and the third swallows the LF, which gives two lines and not four.
  const Case cases[] = {
      {"abc", {{"abc", 3}}},
      {"a\rb\n", {{"a", 3}, {"", 4}}},  // the byte after a CR is dropped, whatever it is
      {"a\r\nb", {{"a", 3}, {"b", 4}}},
      {"a\nb\n", {{"a", 2}, {"b", 4}}},
      {std::string("a\0b", 3), {{"a", 2}, {"b", 3}}},
      {std::string("\0\0", 2), {{"", 1}, {"", 2}}},
      {"a\r", {{"a", 2}}},
      {"\r\r\r\n", {{"", 2}, {"", 4}}},
      {"\n\n", {{"", 1}, {"", 2}}},
      {"[ToolsInfo]\r\nToolCount = 3\r\n", {{"[ToolsInfo]", 13}, {"ToolCount = 3", 28}}},
      // Line ends on and around the read-ahead's chunk boundary.
      {x511 + "\r\nz", {{x511, 513}, {"z", 514}}},
      {x512 + "\r\nz", {{x512, 514}, {"z", 515}}},
      {x511 + "\rz", {{x511, 513}}},
      {x600 + "\r\n" + x600, {{x600, 602}, {x600, 1202}}},
  };
  for (const Case& c : cases) {
    // Only the first 40 bytes go into the trace, as some rows hold more than a thousand.
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 40)));
    ASSERT_TRUE(writeBytes(at("lines.txt"), c.bytes));
    ASSERT_NE(openChannel(0, at("lines.txt")), 0u);
    EXPECT_EQ(channelLength(), c.bytes.size());
    EXPECT_EQ(allLines(), c.lines);
    // At the end: an empty text, and the position stays.
    std::uint32_t end = channelPosition();
    EXPECT_EQ(end, channelLength());
    EXPECT_EQ(readLine().view(), "");
    EXPECT_EQ(channelPosition(), end);
    // The next row writes the same file again, which an open channel would refuse, since it shares
    // the file for reading only.
    closeChannel(0);
  }
}

TEST_F(FileChannels, ReadLineOnAnEmptyFileAndWithoutAFile) {
  ASSERT_TRUE(writeBytes(at("empty.txt"), ""));
  ASSERT_NE(openChannel(0, at("empty.txt")), 0u);
  EXPECT_EQ(readLine().view(), "");
  EXPECT_EQ(channelPosition(), 0u);
  EXPECT_EQ(channelLength(), 0u);
  closeChannel(0);
  // No current channel after the close: nothing is read.
  EXPECT_EQ(readLine().view(), "");
  EXPECT_EQ(channelPosition(), 0u);
}

// The text returned stops at workAreaTextLimit, but the position still moves past the whole line
// and its CR LF. Otherwise the rest of a long line would come back as a line of its own.
TEST_F(FileChannels, ALineLongerThanTheWorkAreaIsCutButConsumedWhole) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  };
  // One byte below the limit, exactly at it, one above it, and far above it.
  const Case cases[] = {{workAreaTextLimit - 1, workAreaTextLimit - 1},
                        {workAreaTextLimit, workAreaTextLimit},
                        {workAreaTextLimit + 1, workAreaTextLimit},
                        {70000, workAreaTextLimit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string line(c.length, 'x');
    // A different letter every 1000 bytes ('a' at 0, 'm' at 1000, 'y' at 2000) makes a repeated,
    // lost or misplaced piece visible, which a run of equal characters would hide.
    for (std::size_t i = 0; i < line.size(); i += 1000) line[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(writeBytes(at("long.txt"), line + "\r\nnext"));
    ASSERT_NE(openChannel(0, at("long.txt")), 0u);
    Text first = readLine();
    ASSERT_EQ(first.size(), c.kept);
    EXPECT_EQ(first.view(), std::string_view(line).substr(0, c.kept));
    // The length plus the CR LF: the line of 70000 bytes ends at 70002, where "next" begins.
    EXPECT_EQ(channelPosition(), c.length + 2);
    EXPECT_EQ(readLine().view(), "next");
    closeChannel(0);
  }
}

// readLine reads ahead, yet the position that callers and writes see has to be the end of the line
// returned, not the end of the bytes fetched. A write at the wrong place would damage the
// preferences file.
TEST_F(FileChannels, WritesLandExactlyWhereTheLastLineEnded) {
  // The tools-menu step: find the header, step to the count's digits and overwrite them.
  const std::string before = "; c\r\n[ToolsInfo]\r\nToolCount = 3\r\n[Tool_1]\r\n";
  ASSERT_TRUE(writeBytes(at("Tools.prefs"), before));
  ASSERT_NE(openChannel(0, at("Tools.prefs")), 0u);
  // Reading stops right after the header line. The position check comes first, so a file without
  // the header ends the loop too.
  while (channelPosition() < channelLength() && !(readLine() == "[ToolsInfo]")) {
  }
  std::uint32_t next = channelPosition();
  // "; c" with its CR LF takes 5 bytes and "[ToolsInfo]" with its own takes 13, so the next line
  // starts at 18.
  EXPECT_EQ(next, 18u);
  // "ToolCount = " is 12 bytes long, so the digit is at 30. Writing one character there replaces
  // it in place and moves nothing; a longer count would run into the CR LF.
  seekChannel(static_cast<std::int32_t>(next + 12));
  writeText("4");
  Text rest = readLine();
  EXPECT_EQ(rest.view(), "");  // the CR LF after the digit
  // The readLine above stopped at 33, where "[Tool_1]" starts. Without this seek the new line
  // would overwrite it.
  seekChannel(static_cast<std::int32_t>(channelLength()));
  writeLine("[Tool_2]");
  closeChannel(0);
  EXPECT_EQ(wintest::readFile(at("Tools.prefs")),
            "; c\r\n[ToolsInfo]\r\nToolCount = 4\r\n[Tool_1]\r\n[Tool_2]\r\n");

  // A write right after readLine, without a seek, goes where the line ended.
  ASSERT_TRUE(writeBytes(at("w.txt"), "ab\r\ncd\r\nef"));
  ASSERT_NE(openChannel(0, at("w.txt")), 0u);
  EXPECT_EQ(readLine().view(), "ab");
  writeText("XY");
  // The first line ends at 4 and "XY" replaces the bytes at 4 and 5. The next read then finds only
  // the CR LF left of the second line, and the one after it must return "ef", not bytes fetched
  // before the write.
  EXPECT_EQ(channelPosition(), 6u);
  EXPECT_EQ(readLine().view(), "");
  EXPECT_EQ(readLine().view(), "ef");
  closeChannel(0);
  EXPECT_EQ(wintest::readFile(at("w.txt")), "ab\r\nXY\r\nef");
}

// writeLine appends CR LF even to an empty text, while writeText adds nothing. The row with a NUL
// shows that the text's size counts, not a terminator.
TEST_F(FileChannels, WriteTextAndWriteLineBytes) {
  struct Case {
    std::vector<std::pair<bool, std::string>> writes;  // true: writeLine
    std::string bytes;
  };
  const Case cases[] = {
      {{{true, ""}}, "\r\n"},
      {{{false, ""}}, ""},
      {{{true, "ab"}, {false, ""}, {false, "c"}}, "ab\r\nc"},
      {{{true, ";"}, {true, ";"}, {true, "[Tool_1]"}}, ";\r\n;\r\n[Tool_1]\r\n"},
      {{{false, std::string("a\0b", 3)}}, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    // createChannel empties the file, so the rows can share one name without seeing each other's
    // bytes.
    ASSERT_NE(createChannel(1, at("out.txt")), 0u);
    for (const auto& [line, text] : c.writes) {
      if (line)
        writeLine(text);
      else
        writeText(text);
    }
    EXPECT_EQ(channelLength(), c.bytes.size());
    closeChannel(1);
    EXPECT_EQ(wintest::readFile(at("out.txt")), c.bytes);
  }
}

// A number beyond the table makes it grow to that number plus ten: 25 gives 35 slots. Number 12
// then fits and changes nothing, and a refused number leaves the size alone.
TEST_F(FileChannels, TablesGrowToNumberPlusTen) {
  EXPECT_EQ(channelTableSize(), 10u);
  EXPECT_EQ(folderWalkTableSize(), 10u);
  // Numbers 0 to 9 fill the starting table exactly, so it must not grow yet.
  for (int n = 0; n < 10; ++n) ASSERT_NE(createChannel(n, at("c" + std::to_string(n))), 0u);
  EXPECT_EQ(channelTableSize(), 10u);
  ASSERT_NE(createChannel(25, at("c25")), 0u);
  EXPECT_EQ(channelTableSize(), 35u);
  ASSERT_NE(createChannel(12, at("c12")), 0u);
  EXPECT_EQ(channelTableSize(), 35u);
  // Every channel still holds its own file after the table moved.
  for (int n : {0, 9, 12, 25}) {
    useChannel(n);
    writeText("n" + std::to_string(n));
  }
  for (int n : {0, 9, 12, 25}) closeChannel(n);
  for (int n : {0, 9, 12, 25})
    EXPECT_EQ(wintest::readFile(at("c" + std::to_string(n))), "n" + std::to_string(n));
  EXPECT_EQ(createChannel(-1, at("neg")), 0u);
  // The number is refused before the file is touched, so no empty file is left behind.
  EXPECT_FALSE(exists(at("neg")));
  EXPECT_EQ(channelTableSize(), 35u);
  // A number whose table would not fit into memory is refused, and the table stays.
  EXPECT_EQ(createChannel(INT32_MAX, at("max")), 0u);
  EXPECT_FALSE(exists(at("max")));
  EXPECT_EQ(channelTableSize(), 35u);

  // Walks have a table of their own, still at ten slots here although the channel table has 35.
  EXPECT_EQ(examineFolder(25, folder, ""), 1);
  EXPECT_EQ(folderWalkTableSize(), 35u);
  EXPECT_EQ(examineFolder(-3, folder, ""), 0);
  // Walk 25 still has entries to deliver, but the refused examineFolder left no walk current, so
  // nothing comes from it.
  EXPECT_EQ(nextFolderEntry(), 0);
  EXPECT_EQ(examineFolder(INT32_MAX, folder, ""), 0);
  EXPECT_EQ(nextFolderEntry(), 0);
  EXPECT_EQ(folderWalkTableSize(), 35u);
}

// Starting the service again has to close the handles in the old tables. A handle that was merely
// forgotten would keep the file locked against writing until the process ends.
TEST_F(FileChannels, AFreshServiceClosesWhatTheOldTablesHeld) {
  // Channel 30 makes the table grow to 40 slots, so the size of 10 after the restart shows a new
  // table.
  ASSERT_NE(openChannel(30, at("held.txt")), 0u);
  ASSERT_EQ(examineFolder(0, folder, ""), 1);
  startFileService();
  EXPECT_EQ(channelTableSize(), 10u);
  EXPECT_EQ(nextFolderEntry(), 0);
  writeText("lost");
  ASSERT_NE(createChannel(0, at("held.txt")), 0u);  // write access again: the old handle is gone
  closeChannel(0);
  EXPECT_EQ(wintest::readFile(at("held.txt")), "");
}

// createChannel truncates an existing file, openChannel keeps its content, and both make a missing
// one. Either way the position starts at 0.
TEST_F(FileChannels, CreateEmptiesOpenCreatesAndKeeps) {
  ASSERT_TRUE(writeBytes(at("old.txt"), "hello"));
  ASSERT_NE(createChannel(0, at("old.txt")), 0u);
  EXPECT_EQ(channelLength(), 0u);
  EXPECT_EQ(channelPosition(), 0u);
  closeChannel(0);
  EXPECT_EQ(fileSizeOf(at("old.txt")), 0);

  ASSERT_NE(openChannel(0, at("new.txt")), 0u);
  EXPECT_EQ(channelLength(), 0u);
  closeChannel(0);
  EXPECT_EQ(fileSizeOf(at("new.txt")), 0);

  ASSERT_TRUE(writeBytes(at("keep.txt"), "keep me"));
  ASSERT_NE(openChannel(0, at("keep.txt")), 0u);
  EXPECT_EQ(channelPosition(), 0u);
  EXPECT_EQ(channelLength(), 7u);
  char buffer[16] = {};
  // The result is the number of bytes transferred, 7 of the 16 asked for. A result of 0 then marks
  // the end of the file.
  EXPECT_EQ(readBlock(buffer, sizeof buffer), 7u);
  EXPECT_EQ(std::string(buffer, 7), "keep me");
  EXPECT_EQ(readBlock(buffer, sizeof buffer), 0u);
  closeChannel(0);
  EXPECT_EQ(wintest::readFile(at("keep.txt")), "keep me");
}

TEST_F(FileChannels, RefusedFilesLeaveNoCurrentChannel) {
  ASSERT_TRUE(writeBytes(at("ro.txt"), "read only"));
  ASSERT_TRUE(SetFileAttributesA(at("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // Channel 2 is made current first, so a failed open that left it current would show: "lost"
  // would end up in other.txt, which must stay empty.
  ASSERT_NE(createChannel(2, at("other.txt")), 0u);
  EXPECT_EQ(openChannel(0, at("ro.txt")), 0u);
  // The failed open left no file current: this write reaches nothing.
  writeText("lost");
  EXPECT_EQ(channelLength(), 0u);
  EXPECT_EQ(writeBlock("x", 1), 0u);
  EXPECT_EQ(createChannel(0, at("ro.txt")), 0u);
  EXPECT_EQ(createChannel(0, at("missing\\x.txt")), 0u);
  EXPECT_EQ(openChannel(0, at("missing\\x.txt")), 0u);
  EXPECT_EQ(openChannel(0, ""), 0u);
  char b[4];
  EXPECT_EQ(readBlock(b, sizeof b), 0u);
  // The refused calls stored nothing in slot 0, so choosing it makes no file current.
  useChannel(0);
  writeText("lost");
  closeChannel(2);
  // DeleteFile refuses a read-only file, so the attribute is not left on.
  SetFileAttributesA(at("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(wintest::readFile(at("ro.txt")), "read only");
  EXPECT_EQ(wintest::readFile(at("other.txt")), "");
}

// readOpenedFile opens a file under the same terms as a channel but takes no slot and doesn't
// change which channel is current. Its result tells a refused file from an empty one, as the text
// is empty in both cases.
TEST_F(FileChannels, AWholeFileReadOpensAsAChannelDoesAndLeavesTheCurrentChannel) {
  ASSERT_TRUE(writeBytes(at("whole.bin"), std::string("a\0b\r\nc", 6)));
  ASSERT_TRUE(writeBytes(at("ro.txt"), "read only"));
  ASSERT_TRUE(SetFileAttributesA(at("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_NE(createChannel(0, at("current.txt")), 0u);
  // The old content has to be replaced, not appended to.
  Text bytes("left over");
  EXPECT_TRUE(readOpenedFile(Text(at("whole.bin")), bytes));
  // Built from pointer and size, because the NUL at index 1 would end a plain C string after "a".
  EXPECT_EQ(std::string(bytes.c_str(), bytes.size()), std::string("a\0b\r\nc", 6));
  // Relative to the program folder, like every path the service takes.
  EXPECT_TRUE(readOpenedFile(Text("whole.bin"), bytes));
  EXPECT_EQ(bytes.size(), 6u);
  // Opened for writing too, as a channel is: a read-only file is refused, and so is a file a
  // channel holds; a missing one is made, empty.
  EXPECT_FALSE(readOpenedFile(Text(at("ro.txt")), bytes));
  // The 6 bytes of the successful read before it must not survive a refusal.
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(readOpenedFile(Text(at("current.txt")), bytes));
  EXPECT_FALSE(readOpenedFile(Text(""), bytes));
  // The path is 9 characters, a NUL and an x. Cut at the NUL it would name whole.bin, which
  // exists, so only a check of the full size refuses it.
  EXPECT_FALSE(readOpenedFile(Text(std::string_view("whole.bin\0x", 11)), bytes));
  EXPECT_TRUE(readOpenedFile(Text(at("new.txt")), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(fileSizeOf(at("new.txt")), 0);
  // The channel that was current still is.
  writeText("still here");
  closeChannel(0);
  EXPECT_EQ(wintest::readFile(at("current.txt")), "still here");
  SetFileAttributesA(at("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(wintest::readFile(at("ro.txt")), "read only");
}

TEST_F(FileChannels, ChannelsLetOthersReadOnly) {
  ASSERT_NE(openChannel(0, at("held.txt")), 0u);
  writeText("held");
  // This open agrees to share both reading and writing, so its failure can only come from what the
  // channel itself shares.
  HANDLE writer =
      CreateFileA(at("held.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_EQ(wintest::readFile(at("held.txt")), "held");  // readers are let in
  // A second channel on the same file asks for write access and is refused.
  EXPECT_EQ(openChannel(1, at("held.txt")), 0u);
  closeChannel(0);
  // The same open works once the first channel is closed, so the refusal came from the held handle
  // and not from the file.
  ASSERT_NE(openChannel(1, at("held.txt")), 0u);
  closeChannel(1);
}

TEST_F(FileChannels, BlocksPositionsAndSeeks) {
  std::string data(1000, '\0');
  // Seven and 256 have no common factor, so 256 bytes in a row take every value, among them NUL,
  // CR and LF. A block transfer that treated one of them specially would change the data.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_NE(openChannel(3, at("b.bin")), 0u);
  EXPECT_EQ(writeBlock(data.data(), 1000), 1000u);
  EXPECT_EQ(channelPosition(), 1000u);
  EXPECT_EQ(channelLength(), 1000u);
  seekChannel(0);
  std::string back(2000, '\0');
  // Asking for more than is left returns what there is, 1000 of 2000 bytes, and is no error.
  EXPECT_EQ(readBlock(back.data(), 2000), 1000u);
  EXPECT_EQ(back.substr(0, 1000), data);
  EXPECT_EQ(readBlock(back.data(), 2000), 0u);
  seekChannel(10);
  EXPECT_EQ(channelPosition(), 10u);
  seekChannel(-5);  // refused by the system: the position stays
  EXPECT_EQ(channelPosition(), 10u);
  seekChannel(1004);  // beyond the end; a write there extends the file
  EXPECT_EQ(writeBlock("end", 3), 3u);
  // Three bytes written at 1004 end at 1007. The four bytes skipped, 1000 to 1003, read back as
  // zeros.
  EXPECT_EQ(channelLength(), 1007u);
  closeChannel(3);
  EXPECT_EQ(wintest::readFile(at("b.bin")), data + std::string(4, '\0') + "end");

  // A channel made by createChannel has write access only: reads transfer nothing.
  ASSERT_NE(createChannel(4, at("wo.bin")), 0u);
  writeText("abc");
  seekChannel(0);
  EXPECT_EQ(readBlock(back.data(), 10), 0u);
  EXPECT_EQ(readLine().view(), "");
  // The failed reads must not move the position either.
  EXPECT_EQ(channelPosition(), 0u);
  closeChannel(4);
}

// Each channel keeps its own position, so two files can be written in turn without a seek. Only
// the file current at the time of a write receives it.
TEST_F(FileChannels, UseChannelSwitchesBetweenOpenFiles) {
  ASSERT_NE(createChannel(6, at("APILIST1.TXT")), 0u);
  ASSERT_NE(createChannel(7, at("APILIST2.TXT")), 0u);
  for (int i = 0; i < 3; ++i) {
    useChannel(7);
    // writeText adds no line end, so it is given here; writeLine below adds its own.
    writeText("f" + std::to_string(i) + "\r\n");
    useChannel(6);
    writeLine("L" + std::to_string(i));
  }
  useChannel(8);  // an empty slot: nothing is current
  writeText("lost");
  useChannel(100);  // beyond the table: nothing is current, and nothing grows
  writeText("lost");
  EXPECT_EQ(channelTableSize(), 10u);
  closeChannel(7);
  closeChannel(6);
  EXPECT_EQ(wintest::readFile(at("APILIST1.TXT")), "L0\r\nL1\r\nL2\r\n");
  EXPECT_EQ(wintest::readFile(at("APILIST2.TXT")), "f0\r\nf1\r\nf2\r\n");
}

TEST_F(FileChannels, CopyDeleteAndCreateFolder) {
  ASSERT_TRUE(writeBytes(at("src.txt"), "source"));
  // Longer than the source, so a copy that failed to truncate the target would leave its tail
  // behind.
  ASSERT_TRUE(writeBytes(at("dst.txt"), "old target, longer"));
  EXPECT_NE(copyFile(at("src.txt"), at("dst.txt")), 0);
  EXPECT_EQ(wintest::readFile(at("dst.txt")), "source");
  EXPECT_EQ(copyFile(at("nothing.txt"), at("dst2.txt")), 0);
  EXPECT_FALSE(exists(at("dst2.txt")));

  EXPECT_NE(deleteFile(at("dst.txt")), 0);
  EXPECT_FALSE(exists(at("dst.txt")));
  EXPECT_EQ(deleteFile(at("dst.txt")), 0);

  EXPECT_NE(createFolder(at("one")), 0);
  // fileSizeOf answers -2 for a folder, -1 for a path that names nothing, and the size for a file.
  EXPECT_EQ(fileSizeOf(at("one")), -2);
  EXPECT_EQ(createFolder(at("one")), 0);         // already there
  EXPECT_EQ(createFolder(at("two\\three")), 0);  // only one level
  EXPECT_FALSE(exists(at("two")));
  EXPECT_EQ(createFolder(""), 0);
}

TEST_F(FileChannels, RelativePathsResolveAgainstTheProgramFolder) {
  // With the process's current folder set elsewhere, a path resolved against it would make or look
  // for the file in the wrong place.
  std::string elsewhere = wintest::freshFolder("elsewhere");
  ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.c_str()));
  ASSERT_NE(createChannel(0, "rel.txt"), 0u);
  writeText("12345");
  closeChannel(0);
  EXPECT_EQ(wintest::readFile(at("rel.txt")), "12345");
  // The current folder is set again before each operation, so none can pass merely because an
  // earlier one had changed it to the program folder.
  SetCurrentDirectoryA(elsewhere.c_str());
  EXPECT_EQ(fileSizeOf("rel.txt"), 5);
  SetCurrentDirectoryA(elsewhere.c_str());
  ASSERT_NE(openChannel(1, "rel.txt"), 0u);
  EXPECT_EQ(channelLength(), 5u);
  closeChannel(1);
  SetCurrentDirectoryA(elsewhere.c_str());
  // An empty folder name stands for the program folder.
  ASSERT_EQ(examineFolder(0, "", "rel.*"), 1);
  EXPECT_EQ(nextFolderEntry(), 1);
  EXPECT_EQ(folderEntryName().view(), "rel.txt");
  SetCurrentDirectoryA(elsewhere.c_str());
  EXPECT_NE(copyFile("rel.txt", "copy.txt"), 0);
  EXPECT_EQ(wintest::readFile(at("copy.txt")), "12345");
  SetCurrentDirectoryA(elsewhere.c_str());
  EXPECT_NE(createFolder("sub"), 0);
  EXPECT_EQ(fileSizeOf(at("sub")), -2);
  SetCurrentDirectoryA(elsewhere.c_str());
  EXPECT_NE(deleteFile("copy.txt"), 0);
  EXPECT_FALSE(exists(at("copy.txt")));
  EXPECT_FALSE(exists(elsewhere + "rel.txt"));
}

TEST_F(FileChannels, FileSizeOf) {
  ASSERT_TRUE(writeBytes(at("five.txt"), "12345"));
  ASSERT_TRUE(writeBytes(at("empty.txt"), ""));
  ASSERT_TRUE(CreateDirectoryA(at("dir").c_str(), nullptr));
  std::string noDrive;
  // Looks from Z down to D for a letter without a drive. C is left out because the table below
  // expects it to exist.
  for (char d = 'Z'; d > 'C' && noDrive.empty(); --d) {
    std::string root = std::string(1, d) + ":\\";
    if (GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR) noDrive = std::string(1, d) + ":";
  }
  ASSERT_FALSE(noDrive.empty()) << "every drive letter is taken";
  // The folder's own length comes on top of the limit, so the path is too long wherever the test
  // runs.
  std::string tooLong = folder + std::string(sizeProbePathLimit, 'x');
  struct Case {
    std::string path;
    std::int64_t size;
  };
  const Case cases[] = {
      {at("five.txt"), 5},
      {at("five.txt\\"), 5},  // one trailing backslash is dropped
      {at("empty.txt"), 0},
      {at("dir"), -2},
      {at("dir\\"), -2},
      {folder, -2},
      {at("missing"), -1},
      {at("missing\\"), -1},
      {at("dir\\missing.txt"), -1},
      {"", -1},
      {"C:", -2},
      {"C:\\", -2},
      {"c:", -2},
      {noDrive, -1},
      {noDrive + "\\", -1},
      {at("*.txt"), -1},  // a wildcard names nothing
      {at("fiv?.txt"), -1},
      {tooLong, -1},
      {"five.txt", 5},  // relative to the program folder
  };
  for (const Case& c : cases) EXPECT_EQ(fileSizeOf(c.path), c.size) << "path: " << c.path;
}

// nextFolderEntry returns 1 for a file, 2 for a folder and 0 at the end. The folder sub.txt has a
// name like a file's, so its 2 has to come from the attributes, and "*.txt" must still match it.
TEST_F(FileChannels, FolderWalks) {
  for (const char* name : {"a.txt", "b.txt", "c.dat"}) ASSERT_TRUE(writeBytes(at(name), name));
  ASSERT_TRUE(CreateDirectoryA(at("sub.txt").c_str(), nullptr));

  struct Case {
    std::string folder;
    std::string pattern;
    std::vector<std::pair<std::string, int>> entries;  // sorted; "." and ".." left out
  };
  // Without the trailing backslash: examineFolder has to put the separator before the pattern
  // itself.
  std::string bare = folder.substr(0, folder.size() - 1);
  const Case cases[] = {
      {folder, "", {{"a.txt", 1}, {"b.txt", 1}, {"c.dat", 1}, {"sub.txt", 2}}},
      {bare, "", {{"a.txt", 1}, {"b.txt", 1}, {"c.dat", 1}, {"sub.txt", 2}}},
      {folder, "*.*", {{"a.txt", 1}, {"b.txt", 1}, {"c.dat", 1}, {"sub.txt", 2}}},
      {bare, "*.txt", {{"a.txt", 1}, {"b.txt", 1}, {"sub.txt", 2}}},
      {folder, "c.dat", {{"c.dat", 1}}},
      {folder, "?.txt", {{"a.txt", 1}, {"b.txt", 1}}},
      {at("sub.txt"), "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " | " + c.pattern);
    // An empty folder still gives 1, since its "." and ".." match. The result is 0 only when
    // nothing matches at all, as with "*.none" below.
    ASSERT_EQ(examineFolder(0, c.folder, c.pattern), 1);
    EXPECT_EQ(folderEntryName().view(), "");  // nothing delivered yet
    std::vector<std::pair<std::string, int>> seen;
    int kind;
    while ((kind = nextFolderEntry()) != 0) {
      std::string name(folderEntryName().view());
      if (name == "." || name == "..") {
        EXPECT_EQ(kind, 2);
        continue;
      }
      seen.push_back({name, kind});
    }
    // Windows promises no order for the entries, so they are sorted before the comparison.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, c.entries);
    EXPECT_EQ(nextFolderEntry(), 0);  // the walk stays ended
    EXPECT_EQ(nextFolderEntry(), 0);
  }

  EXPECT_EQ(examineFolder(0, at("missing"), ""), 0);
  EXPECT_EQ(nextFolderEntry(), 0);
  EXPECT_EQ(examineFolder(1, folder, "*.none"), 0);
  EXPECT_EQ(nextFolderEntry(), 0);
}

// Every walk number has its own listing, and the last one examined is the one nextFolderEntry
// reads.
TEST_F(FileChannels, WalksKeepTheirOwnListings) {
  for (const char* name : {"a.txt", "b.txt"}) ASSERT_TRUE(writeBytes(at(name), name));
  ASSERT_EQ(examineFolder(0, folder, "a.txt"), 1);
  ASSERT_EQ(examineFolder(1, folder, "b.txt"), 1);  // now current
  EXPECT_EQ(nextFolderEntry(), 1);
  EXPECT_EQ(folderEntryName().view(), "b.txt");
  EXPECT_EQ(nextFolderEntry(), 0);
  // A new examineFolder on a number that still lists ends that listing and starts afresh.
  ASSERT_EQ(examineFolder(0, folder, "?.txt"), 1);
  int files = 0;
  while (nextFolderEntry() == 1) ++files;
  // The old listing of walk 0 matched a.txt alone, so a count of 2 shows that the new pattern is
  // in use.
  EXPECT_EQ(files, 2);
}

TEST_F(FileChannels, WalkPathsAreLimitedTo255Bytes) {
  ASSERT_TRUE(CreateDirectoryA(at("sub").c_str(), nullptr));
  ASSERT_TRUE(writeBytes(at("sub\\a.txt"), "a"));
  // "." components pad the relative search path without changing the folder it names.
  std::string padding;
  // 122 times two bytes plus the four of "sub\" is 248; the six of "*a.txt" make 254.
  for (int i = 0; i < 122; ++i) padding += ".\\";
  std::string fits = "sub\\" + padding;  // + "*a.txt": 254 bytes and the terminator
  ASSERT_EQ(fits.size() + 6, folderWalkPathLimit - 1);
  EXPECT_EQ(examineFolder(0, fits, "*a.txt"), 1);
  EXPECT_EQ(nextFolderEntry(), 1);
  EXPECT_EQ(folderEntryName().view(), "a.txt");
  // The extra star matches the same file, so only the one byte more can be the reason for the
  // refusal.
  EXPECT_EQ(examineFolder(0, fits, "**a.txt"), 0);  // 255 bytes and the terminator
  EXPECT_EQ(nextFolderEntry(), 0);
  EXPECT_EQ(examineFolder(0, std::string(400, 'x'), ""), 0);
  EXPECT_EQ(nextFolderEntry(), 0);
}

}  // namespace
