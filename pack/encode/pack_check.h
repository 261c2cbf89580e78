// Checking a whole pack image (build side, host only): what lwpack list, verify, unpack and
// payload read.
//
// PackCheck::run walks the image with the same PackReader and record walk as the installer and
// records every record it finds. On top of the reader's own damage (a header or stored bytes cut
// short, a block that does not decode cleanly) it reports records that are not well formed:
// a name entry without its data entry at the end, a record entry with bytes after its text, a
// folder path that does not end with a backslash, a path that would leave the installation
// folder or that Windows cannot have (pack/windows_names.h: the names, the length limit), a name
// that is not text of the code page, two paths that differ only in letter case, a record whose
// folder has no folder record before it, and a path listed twice. Problems are texts that name the
// entry's offset and path; a pack is good when there are none. Any bytes are safe to check.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pack/pack_file.h"

struct CheckedRecord {
  PackRecordKind kind = PackRecordKind::end;
  std::string path;
  PackEntryInfo entry;             // the folder record's entry, or the file's data entry
  std::vector<std::uint8_t> data;  // a file's bytes, when asked for
};

struct PackCheck {
  std::vector<CheckedRecord> records;
  std::vector<std::string> problems;
  PackStatus status = PackStatus::closed;  // how the reader ended
  std::uint32_t fileCount = 0;
  // True when the reader stopped on damage; records after that point are unknown.
  bool damaged = false;

  bool good() const { return problems.empty(); }
  // entryLimit as PackReader::setEntryLimit; codePage is the one the names are text of (the
  // letter case of two names is compared in it).
  static PackCheck run(std::span<const std::uint8_t> pack, bool keepData,
                       std::uint32_t entryLimit = 0x7FFFFFFF, int codePage = 1252);
};
