// JC blocks: decoding and the block checksum. The format's numbers stand in pack/jc_format.h,
// its description with examples in docs/jc_format.md.
//
// A JC block is "JC", unpackedSize (u32 LE), blockChecksum (u32 LE, 0 = none), then a bit stream
// of 32-bit LE words read from bit 31 down. BlockDecompressor::decodeBlock decodes one block from
// an explicit source span into an explicit destination span and never reads or writes outside
// them, whatever the block holds: only whole words after the header belong to the stream (a
// partial word at the end is never read), and no token writes past the destination or past
// unpackedSize.
//
// decodeBlockChecked tells exactly how a decode ended; decodeBlock gives the installer's classic
// result: the number of bytes written, or 0 when a buffer is missing, the tag is not "JC", the
// stream is malformed (see DecodeStatus) or a carried checksum does not match. On a checksum
// mismatch the decoded bytes stay in the destination. Each token is checked whole before it
// writes, so `written` counts the bytes of the tokens that completed, and bytes behind it keep
// what the caller had there (the checksum covers unpackedSize bytes, as many as that may be; an
// unpackedSize larger than the destination cannot be confirmed and counts as a mismatch). A null
// pointer is a missing buffer even with size 0. The decoder's tables are filled at the first
// decode (prepareTables).
#pragma once

#include <cstddef>
#include <cstdint>

enum class DecodeStatus : std::uint8_t {
  ok,                // end code reached, checksum absent or matching
  missingBuffer,     // source or destination is null
  badTag,            // shorter than the 10-byte header or not "JC"
  truncated,         // the stream ran past the block's end before the end code
  overflow,          // a token would write past the destination
  badDistance,       // distance 0 or before the first byte written
  badLiteral,        // a literal before any width code
  badDistanceBits,   // distanceBits of 0 or over 31
  badGamma,          // a gamma number that does not fit 32 bits
  checksumMismatch,  // decoded cleanly but the carried checksum differs
};

struct DecodeResult {
  DecodeStatus status;
  std::uint32_t written;  // bytes written to the destination, also when status is not ok
};

namespace BlockDecompressor {
// Fills the decoder's tables, once; every decode does it first. A program built without the
// compiler's guards of local statics calls it before it decodes on more than one thread.
void prepareTables();
DecodeResult decodeBlockChecked(const std::uint8_t* source, std::size_t sourceSize,
                                std::uint8_t* destination, std::size_t destinationSize);
std::uint32_t decodeBlock(const std::uint8_t* source, std::size_t sourceSize,
                          std::uint8_t* destination, std::size_t destinationSize);
}  // namespace BlockDecompressor

std::uint32_t blockChecksum(const std::uint8_t* data, std::size_t size);

// The unpackedSize field of a block header; 0 when the source is shorter than 10 bytes.
std::uint32_t blockUnpackedSize(const std::uint8_t* source, std::size_t sourceSize);
