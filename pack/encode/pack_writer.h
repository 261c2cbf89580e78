// Writing packs (build side, host only).
//
// PackWriter::scanTree reads an add-on tree into pack items: one folder item for every folder
// below the root, one file item for every regular file, each named by its path relative to the
// root with backslashes, converted from the host's UTF-8 to the installer's ANSI code page.
// It refuses, with one PackProblem per offending path (and no items to write): a name the code
// page cannot hold or that is not UTF-8, a name Windows cannot have (the characters <>:"|?*,
// a control character, a trailing dot or space, a device name such as CON or LPT1), a path
// longer than maxPackPathLength bytes in the pack (pack/windows_names.h), two names
// of one folder that differ only in letter case (Windows would keep one of them), a file named
// "DIR" at the top of the tree (its name entry would read as a folder record), a file of 4 GiB
// or more, a symbolic link or special file, and a file or folder that cannot be read.
//
// PackWriter::writePack lays the items out as a pack: folder records first, then file records,
// each group in the byte order of the pack names, which puts every folder before its children.
// Nothing of the host's file system enters the bytes (no times, no modes, no directory order), so
// the same tree always gives the same pack. Each entry is a JC block when the block is shorter
// than the data and decodes back to it, stored otherwise; entries are encoded on several threads
// and laid out in their fixed order afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pack/encode/block_encoder.h"

struct PackItem {
  std::string name;  // pack name: code page bytes, backslashes; a folder's ends with a backslash
  bool folder = false;
  std::vector<std::uint8_t> data;  // a file's bytes
};

enum class PackProblemKind : std::uint8_t { badName, badFile, unreadable };

struct PackProblem {
  std::string path;  // host path as the author wrote it (root joined with the relative path)
  std::string message;
  PackProblemKind kind = PackProblemKind::badName;
};

struct PackOptions {
  EncodeLevel level = EncodeLevel::best;
  unsigned jobs = 0;  // 0: one per hardware thread
  int codePage = 1252;
  // Called with (entries encoded, entries in all) from the encoding threads, one call at a time.
  std::function<void(std::size_t, std::size_t)> progress;
};

namespace PackNames {
// Why Windows cannot have this one name (a path component), or null when it can: the rule of
// pack/windows_names.h, which reads code page bytes and UTF-8 alike.
const char* componentProblem(std::string_view component);
// Pack path safety: relative, no empty, "." or ".." component, no drive, no forward slash.
// path is a pack name without a folder's trailing backslash.
const char* pathProblem(std::string_view path);
}  // namespace PackNames

namespace PackWriter {
inline constexpr std::uint64_t largestFile = 0xFFFFFFFFull;

bool scanTree(const std::filesystem::path& root, const PackOptions& options,
              std::vector<PackItem>& items, std::vector<PackProblem>& problems);
// Puts items into pack order (folders, then files, each by name bytes).
void orderItems(std::vector<PackItem>& items);
// The pack of items in the order given (call orderItems first for the standard order).
std::vector<std::uint8_t> writePack(const std::vector<PackItem>& items, const PackOptions& options);
// One entry: header and stored bytes, JC only when shorter and verified.
std::vector<std::uint8_t> entryBytes(std::span<const std::uint8_t> data, EncodeLevel level);
// The bytes of a folder record's entry and of a file record's name entry.
std::vector<std::uint8_t> folderRecordData(std::string_view folderPath);
std::vector<std::uint8_t> nameEntryData(std::string_view filePath);
}  // namespace PackWriter
