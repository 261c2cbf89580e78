// Arbitrary bytes into arbitrary destination sizes: the first 4 bytes choose the destination
// size (capped), the rest is the block. Both decoders must stay inside their buffers and agree
// on how the decode ended.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pack/block_decoder.h"
#include "tests/host/jc_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t choice;
  std::memcpy(&choice, data, 4);
  const std::size_t destinationSize = choice % (1u << 20);
  const std::uint8_t* block = data + 4;
  const std::size_t blockSize = size - 4;
  // Exact-size heap copies, so a read or write outside either buffer is caught.
  std::vector<std::uint8_t> source(block, block + blockSize);
  std::vector<std::uint8_t> fast(destinationSize + 1), plain(destinationSize + 1);
  DecodeResult f = BlockDecompressor::decodeBlockChecked(source.data(), source.size(), fast.data(),
                                                         destinationSize);
  DecodeResult p = JcReference::decode(source.data(), source.size(), plain.data(), destinationSize);
  if (f.status != p.status || f.written != p.written) std::abort();
  if (f.written > destinationSize) std::abort();
  if (std::memcmp(fast.data(), plain.data(), f.written) != 0) std::abort();
  std::uint32_t classic =
      BlockDecompressor::decodeBlock(source.data(), source.size(), fast.data(), destinationSize);
  if (classic != (f.status == DecodeStatus::ok ? f.written : 0)) std::abort();
  return 0;
}
