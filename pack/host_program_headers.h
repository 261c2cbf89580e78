// The headers and sections of a linked Windows program, made to take no more file room than the
// loader needs (host only): what the build runs on every program it links without a C runtime,
// before it signs it.
//
// The linker writes a 64-byte DOS header, a DOS stub program that prints a message, the PE
// headers and the section table, and pads all of it to the file alignment: with five sections
// that is 616 bytes, two 512-byte steps. compactProgram puts the PE headers directly after the
// DOS header (e_lfanew 0x40), so a program of five sections has 512 bytes of headers. It also ends
// each writable section's raw data after its last non-zero byte, rounded up to the file
// alignment: the linker writes the zeros of the zero-filled data at the end of the data section
// into the file, and the loader fills a section's memory past its raw data with zeros, up to its
// VirtualSize. The cut keeps two zero bytes after the last non-zero one (a text read from the file
// keeps its end) and every byte a data directory covers (resources, imports and relocations are
// read from the file by tools too); a section that had no non-zero byte has no raw data (offset
// 0). Sections that are not writable (the code, the constants and with them the payload, which
// tools read from the file) and one whose VirtualSize is 0 keep all of their bytes. The sections'
// data follow the headers back to back as before. The import directory, which the linker gives the
// size of the whole section it is in, gets the size of its descriptors with the closing one of
// zeros (as other linkers write it), so that its bytes are not all kept. Nothing else changes: the
// other data directories, the section addresses, virtual sizes and contents, the image size,
// SizeOfInitializedData and SizeOfUninitializedData (loaders do not read them) and the time stamp
// stay as they are; only SizeOfHeaders, the sections' raw sizes and file offsets, the import
// directory's size and a checksum that was set (recomputed by the PE rule) follow. The DOS header
// is one of our own whose program (inside the header's reserved words) ends at once with exit code
// 1, so that a start under MS-DOS runs no header bytes as code; it keeps e_lfarlc at 0x40, which
// marks a file with a new header for the loaders of Windows 3.x and 9x. The same input gives the
// same bytes, and a program made so comes back unchanged.
//
// Any bytes are accepted; nothing is read outside the given span. A file that is not what the
// linker writes for a 32-bit program is refused with a reason and no bytes: no "MZ"/"PE" headers,
// another machine or optional header size, a file alignment that is not a power of two from 512 to
// 64 KiB, a symbol table, a certificate (it would no longer match) or a debug directory (it holds
// file offsets), section data that is not laid out back to back from the end of the headers, data
// after the last section (an overlay), anything but zeros between the section table and the first
// section, an import directory whose closing descriptor is not within it and within the raw data of
// the section it begins in, or a set checksum that the PE rule does not give.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct CompactedProgram {
  std::vector<std::uint8_t> program;  // the rewritten file, when problem is empty
  std::string problem;                // why the file was refused
};

CompactedProgram compactProgram(std::span<const std::uint8_t> program);

// The PE checksum of a file: the sum of its 16-bit little-endian words with each carry added back
// in (the four bytes of the CheckSum field at checksumOffset counted as zero), plus its length.
std::uint32_t programChecksum(std::span<const std::uint8_t> program, std::size_t checksumOffset);
