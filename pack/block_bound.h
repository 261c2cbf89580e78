// The most bytes a JC block of a given length can decode to: the bound by which every reader
// checks a block header's unpackedSize before it allocates a buffer of that size, so that a
// short hostile block cannot make it ask for gigabytes.
//
// Only the whole 32-bit words after the 10-byte header belong to the stream, and the stream must
// end with the 12 bits of the end code; B is what remains of its bits. Every other token takes
// at least 7 bits and writes at most 2^(b/2 - 1) + 4 bytes for its b bits: a literal or a
// one-byte code writes 1 byte, a short match 5 for 12 bits, a raw run 256 for 2057, and a match
// whose gamma length has k data bits (2k bits) writes under 2^(k+1) bytes, plus 4 of the length
// bonus, for at least 4 + 2k bits. Since 2^x + 2^y <= 2^(x+y) when x and y are at least 1, the
// tokens of a stream write at most 2^(B/2 - 1) + 4 * B/7 bytes together. The bound is that, and
// never more than 2^32 - 1 (the largest unpackedSize). It is 0 for a block with no room for an
// end code, 523 for a block of one word, about 32 MiB for two words and the whole range from
// three words on: the bound refuses only what no stream of that length can produce.
//
// Pure; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

std::uint32_t blockOutputBound(std::size_t blockSize);
