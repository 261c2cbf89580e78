// The headers of a linked Windows program, made to take one file-alignment step (host only): what
// the build runs on every program it links without a C runtime, before it signs it.
//
// The linker writes a 64-byte DOS header, a DOS stub program that prints a message, the PE
// headers and the section table, and pads all of it to the file alignment: with five sections
// that is 616 bytes, two 512-byte steps. compactProgramHeaders puts the PE headers directly after
// the DOS header (e_lfanew 0x40) and moves the sections' raw data down to the first step that
// holds the headers, so a program of five sections has 512 bytes of headers. Nothing else
// changes: the data directories, section addresses and contents, the image size and the time
// stamp stay as they are; only SizeOfHeaders, the sections' file offsets and a checksum that was
// set (recomputed by the PE rule) follow the move. The DOS header is one of our own whose program
// (inside the header's reserved words) ends at once with exit code 1, so that a start under MS-DOS
// runs no header bytes as code; it keeps e_lfarlc at 0x40, which marks a file with a new header
// for the loaders of Windows 3.x and 9x. The same input gives the same bytes, and a program made
// so comes back unchanged.
//
// Any bytes are accepted; nothing is read outside the given span. A file that is not what the
// linker writes for a 32-bit program is refused with a reason and no bytes: no "MZ"/"PE" headers,
// another machine or optional header size, a file alignment that is not a power of two from 512 to
// 64 KiB, a symbol table, a certificate (it would no longer match) or a debug directory (it holds
// file offsets), section data that is not laid out back to back from the end of the headers, data
// after the last section (an overlay), anything but zeros between the section table and the first
// section, or a set checksum that the PE rule does not give.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct CompactedProgram {
  std::vector<std::uint8_t> program;  // the rewritten file, when problem is empty
  std::string problem;                // why the file was refused
};

CompactedProgram compactProgramHeaders(std::span<const std::uint8_t> program);

// The PE checksum of a file: the sum of its 16-bit little-endian words with each carry added back
// in (the four bytes of the CheckSum field at checksumOffset counted as zero), plus its length.
std::uint32_t programChecksum(std::span<const std::uint8_t> program, std::size_t checksumOffset);
