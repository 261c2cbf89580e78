// JC block encoder (build side, host only).
//
// encodeBlock turns any byte run (also an empty one) into one valid JC block that
// BlockDecompressor::decodeBlock decodes back to the same bytes, with the checksum written.
// EncodeLevel::fast is a lazy hash-chain parse for quick builds; EncodeLevel::best (the default)
// parses optimally over exact token prices. Incompressible data costs only a few bytes more than
// its size (raw runs); the pack writer stores an entry instead when its block is not shorter.
// Thread-safe: every call keeps its own state, so entries may be encoded in parallel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

enum class EncodeLevel { fast, best };

std::vector<std::uint8_t> encodeBlock(std::span<const std::uint8_t> data,
                                      EncodeLevel level = EncodeLevel::best);
