// Encode at both levels, decode, compare: every input gives a valid block that decodes to it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pack/block_decoder.h"
#include "pack/encode/block_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  for (EncodeLevel level : {EncodeLevel::fast, EncodeLevel::best}) {
    std::vector<std::uint8_t> block = encodeBlock(input, level);
    if (blockUnpackedSize(block.data(), block.size()) != size) std::abort();
    // Exactly `size` bytes (never null), so a write past the end is caught.
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
    DecodeResult r =
        BlockDecompressor::decodeBlockChecked(block.data(), block.size(), out.get(), size);
    if (r.status != DecodeStatus::ok || r.written != size) std::abort();
    if (size && std::memcmp(out.get(), data, size) != 0) std::abort();
  }
  return 0;
}
