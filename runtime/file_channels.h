// The file service: numbered file channels, line and block I/O, single-file operations, folder
// walks and the size probe. Win32 only (runtime/win32_file_channels.cpp).
//
// Channels and walks are addressed by small non-negative numbers that the caller chooses. Both
// tables start with 10 slots (startFileService) and grow to number + 10 slots when a higher
// number is opened or walked; they never shrink. All channel I/O acts on the one current channel,
// which createChannel/openChannel set to their new file (or to no file when they fail) and
// useChannel sets to a slot's file. Operations on no file transfer nothing: reads give 0 or an
// empty text, channelPosition and channelLength give 0.
//
// Results: createChannel/openChannel give the file handle as a nonzero number, 0 on failure;
// copyFile/deleteFile/createFolder nonzero on success; examineFolder 1 when a first entry was
// listed; nextFolderEntry 0 at the end, 1 for a file, 2 for a folder; fileSizeOf the size, -1 for
// nothing there, -2 for a folder or an existing drive. Positions and lengths are 32-bit, so files
// handled through channels stay below 2 GiB.
//
// readLine: a zero byte or LF ends a line; CR ends it too and the byte after the CR is consumed,
// whatever it is, so CR LF is one line end. The channel then stands exactly past the bytes
// consumed, which channelPosition reports; at the end of the file the result is empty and the
// position does not move. Whatever readLine reads ahead it gives back before it returns, so seeks
// and writes after it act exactly where the line ended. A line longer than the work area is
// consumed whole and its text is cut (runtime/work_area.h); so is folderEntryName.
//
// Hostile input: negative numbers are refused (0, or no effect); paths are taken as given,
// relative ones against programFolder, which every operation by path enters first. A walk whose
// folder, backslash and pattern need more than 255 bytes (terminator included) and a size probe
// of a path of 1024 bytes or more are refused (0 and -1). A size probe never answers for a
// wildcard: a path holding '*' or '?' names nothing (-1). Files opened through channels let other
// processes read only, so a file a channel holds cannot be opened for writing elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

// Fresh channel and walk tables of 10 empty slots each, closing whatever the old ones still held
// (start-up; tests use it for a fresh state).
void startFileService();

std::uintptr_t createChannel(int number, std::string_view path);
std::uintptr_t openChannel(int number, std::string_view path);
void closeChannel(int number);
void useChannel(int number);

Text readLine();
void writeText(std::string_view text);
void writeLine(std::string_view text);
std::uint32_t readBlock(void* buffer, std::uint32_t length);
std::uint32_t writeBlock(const void* buffer, std::uint32_t length);
std::uint32_t channelPosition();
std::uint32_t channelLength();
void seekChannel(std::int32_t offset);

// The whole file at path, opened as openChannel opens it (for reading and writing, so a file that
// cannot be written is refused) but on no channel: the current channel stays. False, bytes empty,
// when it cannot be opened or memory runs out; a read that fails gives no bytes.
bool readOpenedFile(const Text& path, Text& bytes);

int copyFile(std::string_view source, std::string_view target);
int deleteFile(std::string_view path);
// The same for a path already held as a text: its own zero-terminated bytes, no copy made.
int deleteFile(const Text& path);
inline int deleteFile(const char* path) {  // a constant path, neither a view nor a text
  return deleteFile(std::string_view(path));
}
int createFolder(std::string_view path);

int examineFolder(int walk, std::string_view folder, std::string_view pattern);
// nextFolderEntry's results, by name.
namespace FolderEntry {
inline constexpr int end = 0;
inline constexpr int file = 1;
inline constexpr int folder = 2;
}  // namespace FolderEntry
int nextFolderEntry();
Text folderEntryName();

// fileSizeOf's results besides a size, by name.
namespace FileSize {
inline constexpr std::int64_t nothing = -1;  // nothing there (or a path it never answers for)
inline constexpr std::int64_t folder = -2;   // a folder or an existing drive
}  // namespace FileSize
std::int64_t fileSizeOf(std::string_view path);

// Present capacities of the two tables (for tests of their growth).
std::size_t channelTableSize();
std::size_t folderWalkTableSize();

constexpr std::size_t folderWalkPathLimit = 255;  // bytes, terminator included
constexpr std::size_t sizeProbePathLimit = 1024;  // bytes, terminator included
