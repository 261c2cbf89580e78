// The PACK argument of lwpack list, verify and unpack: a pack file, or a finished installer
// (LibWeaveSetup.exe, signed or not) whose sealed payload holds the pack.
//
// loadPackInput reads the file. For a program it finds the sealed payload
// (tools/lwpack/installer_file.h), prints the payload's header (where the payload lies, its version
// text, its download locations and its file count, texts shown in UTF-8 from the code page) on
// stdout and gives the payload's pack; a program without a matching seal is refused with a
// message (exit 1: a damaged installer, or no installer). checkPackInput checks the pack as
// PackCheck does and adds the payload header's own faults: a version text or location that is
// not text of the code page, and a file count that is not the pack's number of file records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pack/encode/pack_check.h"
#include "tools/lwpack/installer_file.h"

struct PackInput {
  std::vector<unsigned char> bytes;  // the whole file
  std::span<const std::uint8_t> pack;
  bool installer = false;
  PayloadHeader header;  // of an installer
};

// Returns 0, or the exit code after the message (1: no sealed payload or a damaged one, 3: the
// file cannot be read).
int loadPackInput(const char* command, const char* path, int codePage, PackInput& input);
PackCheck checkPackInput(const PackInput& input, bool keepData, int codePage);
// A text of the code page in UTF-8 for the terminal; the bytes as they are when it is none.
std::string shownText(const std::string& bytes, int codePage);
