// The block decoder's two forms, for the tests that hold them against each other and against a
// bit-by-bit reader (internal to pack/ and its tests). BlockDecompressor::decodeBlockChecked is
// one of them, chosen by the platform in block_decoder.cpp; both keep its contract.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/block_decoder.h"

namespace BlockDecompressor {

enum class Form : std::uint8_t {
  careful,  // the careful bit reader alone, every check at every token: 32-bit builds
  fast,     // the fast bit reader where the block and the destination are far from their
            // ends, the careful one for the rest: 64-bit builds
};

// decodeBlockChecked in the given form.
DecodeResult decodeBlockAs(Form form, const std::uint8_t* source, std::size_t sourceSize,
                           std::uint8_t* destination, std::size_t destinationSize);

}  // namespace BlockDecompressor
