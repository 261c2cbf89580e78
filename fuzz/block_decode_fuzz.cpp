// Arbitrary bytes into arbitrary destination sizes: the first 4 bytes choose the destination
// size (capped), the rest is the block. Both decoders must stay inside their buffers and agree
// on how the decode ended.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pack/block_decoder.h"
#include "tests/host/jc_reference.h"

namespace {
// Exactly `size` bytes on the heap and never a null pointer (new[] of 0 bytes is a valid
// allocation that AddressSanitizer guards like any other), so a decoder that writes one byte
// past the size it was given is caught.
std::unique_ptr<std::uint8_t[]> exactBuffer(std::size_t size) {
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t choice;
  std::memcpy(&choice, data, 4);
  const std::size_t destinationSize = choice % (1u << 20);
  const std::uint8_t* block = data + 4;
  const std::size_t blockSize = size - 4;
  std::unique_ptr<std::uint8_t[]> source = exactBuffer(blockSize);
  if (blockSize) std::memcpy(source.get(), block, blockSize);
  std::unique_ptr<std::uint8_t[]> fast = exactBuffer(destinationSize);
  std::unique_ptr<std::uint8_t[]> plain = exactBuffer(destinationSize);
  DecodeResult f =
      BlockDecompressor::decodeBlockChecked(source.get(), blockSize, fast.get(), destinationSize);
  DecodeResult p = JcReference::decode(source.get(), blockSize, plain.get(), destinationSize);
  if (f.status != p.status || f.written != p.written) std::abort();
  if (f.written > destinationSize) std::abort();
  if (f.written && std::memcmp(fast.get(), plain.get(), f.written) != 0) std::abort();
  std::uint32_t classic =
      BlockDecompressor::decodeBlock(source.get(), blockSize, fast.get(), destinationSize);
  if (classic != (f.status == DecodeStatus::ok ? f.written : 0)) std::abort();
  return 0;
}
