// JC block encoder (build side, host only).
//
// encodeBlock turns any byte run (also an empty one) into one valid JC block that
// BlockDecompressor::decodeBlock decodes back to the same bytes, with the checksum written.
// EncodeLevel::fast is a lazy hash-chain parse for quick builds; EncodeLevel::best (the default)
// parses optimally over exact token prices. Incompressible data costs little more than its size:
// raw runs of 256 bytes take 2049 bits, the bytes short of a last run 9 bits each, plus the
// 10-byte header and the end code; the pack writer stores an entry instead when its block is not
// shorter. Both levels change distanceBits within the block where the mix of distances shifts.
// The best level parses each 256 KiB segment twice (the first parse sets the prices of the
// final one) while a second thread runs the match finder one segment ahead. Its memory: the
// match finder's 8 bytes per input byte, 2 bytes per input byte of prices, the tokens and
// literal choices of the parse (on large inputs some 22 to 28 bytes per input byte in all), the
// matches of two segments (a few MiB, at most 100 MiB) and some 40 MiB of fixed tables.
// Thread-safe: every call keeps its own state, so entries may be encoded in parallel.
// The stages (match finders, parses, raw runs, widths, bit writer) are the pack/encode/jc_* files;
// for the same input and level the block is always the same (tests/golden/jc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

enum class EncodeLevel { fast, best };

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> data,
                                      EncodeLevel level = EncodeLevel::best);
