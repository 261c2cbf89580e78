#include "pack/host_program_headers.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Places in the PE headers (offsets from the "PE\0\0" signature, or from a section header).
constexpr std::size_t dosHeaderSize = 0x40;
constexpr std::size_t newHeaderOffsetField = 0x3C;  // e_lfanew
constexpr std::size_t fileHeaderSize = 4 + 20;      // signature and COFF file header
constexpr std::size_t optionalHeaderSize = 224;     // PE32 with 16 data directories
constexpr std::size_t sectionHeaderSize = 40;
constexpr std::size_t importDescriptorSize = 20;
constexpr std::size_t machineField = 4;
constexpr std::size_t sectionCountField = 6;
constexpr std::size_t symbolTableField = 12;
constexpr std::size_t symbolCountField = 16;
constexpr std::size_t optionalSizeField = 20;
constexpr std::size_t characteristicsField = 22;
constexpr std::size_t magicField = 24;
constexpr std::size_t fileAlignmentField = 24 + 36;
constexpr std::size_t headersSizeField = 24 + 60;
constexpr std::size_t checksumField = 24 + 64;
constexpr std::size_t directoryCountField = 24 + 92;
constexpr std::size_t directoriesField = 24 + 96;
constexpr std::size_t directoryCount = 16;
constexpr std::size_t importDirectory = 1;
constexpr std::size_t certificateDirectory = 4;
constexpr std::size_t debugDirectory = 6;
constexpr std::size_t virtualSizeField = 8;  // in a section header
constexpr std::size_t virtualAddressField = 12;
constexpr std::size_t rawSizeField = 16;
constexpr std::size_t rawOffsetField = 20;
constexpr std::size_t relocationsField = 24;  // file offsets of COFF relocations, line numbers
constexpr std::size_t lineNumbersField = 28;
constexpr std::size_t relocationCountField = 32;  // and their two 16-bit counts
constexpr std::size_t sectionFlagsField = 36;

constexpr std::uint16_t machineI386 = 0x014C;
constexpr std::uint16_t executableImage = 0x0002;
constexpr std::uint16_t pe32Magic = 0x010B;
constexpr std::uint32_t writableSection = 0x80000000;  // IMAGE_SCN_MEM_WRITE

// Our DOS header. Its program is the 32 bytes after a two-paragraph header (file offsets
// 0x20-0x3F, the reserved words): `mov ax, 4C01h` and `int 21h` end it with exit code 1, with a
// 256-byte stack above it. e_lfarlc 0x40 marks a new-style executable for Windows 3.x and 9x;
// e_lfanew (0x3C) points right behind the header.
constexpr std::uint8_t ourDosHeader[dosHeaderSize] = {
    'M',  'Z',                     // e_magic
    0x40, 0x00,                    // e_cblp: 64 bytes in the last (only) page
    0x01, 0x00,                    // e_cp: one page
    0x00, 0x00,                    // e_crlc: no relocations
    0x02, 0x00,                    // e_cparhdr: the header is two paragraphs
    0x10, 0x00,                    // e_minalloc: 16 paragraphs for the stack
    0xFF, 0xFF,                    // e_maxalloc
    0x00, 0x00,                    // e_ss
    0x00, 0x01,                    // e_sp: 0x100
    0x00, 0x00,                    // e_csum
    0x00, 0x00,                    // e_ip
    0x00, 0x00,                    // e_cs
    0x40, 0x00,                    // e_lfarlc
    0x00, 0x00,                    // e_ovno
    0x00, 0x00, 0x00, 0x00,        // e_res, first half
    0xB8, 0x01, 0x4C, 0xCD, 0x21,  // 0x20: mov ax, 4C01h; int 21h
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x25-0x30
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // 0x31-0x3B
    0x40, 0x00, 0x00, 0x00,                                                  // 0x3C: e_lfanew
};

std::uint32_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
}
std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return read16(bytes, at) | read16(bytes, at + 2) << 16;
}
void write32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

CompactedProgram refused(std::string problem) {
  return {{}, std::move(problem)};
}

// The size of the import directory at `address` as other linkers give it: its descriptors up to
// and with the closing one of zeros, read from the raw data of the section that holds it; 0 when
// the descriptors are not all in the directory and in that section's raw data.
std::size_t importTableSize(std::span<const std::uint8_t> in, std::size_t table,
                            std::size_t sectionCount, std::uint64_t address, std::uint64_t size) {
  for (std::size_t s = 0; s < sectionCount; ++s) {
    const std::size_t header = table + s * sectionHeaderSize;
    const std::uint64_t start = read32(in, header + virtualAddressField);
    const std::uint64_t rawSize = read32(in, header + rawSizeField);
    if (address < start || address >= start + rawSize) continue;
    const auto data = in.subspan(read32(in, header + rawOffsetField) + (address - start),
                                 std::min(size, start + rawSize - address));
    for (std::size_t at = 0; at + importDescriptorSize <= data.size(); at += importDescriptorSize) {
      const auto descriptor = data.subspan(at, importDescriptorSize);
      if (std::all_of(descriptor.begin(), descriptor.end(), [](auto b) { return b == 0; }))
        return at + importDescriptorSize;
    }
  }
  return 0;
}

// How many of a writable section's raw bytes the file keeps: up to its last non-zero byte and two
// zeros after it (the end of a text, a wide one too, read from the file), at least every byte
// that a data directory covers (tools read resources, imports and relocations from the file, not
// from memory), rounded up to the file alignment and never more than it had. A section that is
// not writable (code, constants and the payload that tools read from the file) and one whose
// VirtualSize is 0 (the loader then takes the raw size for it) keep all of their bytes.
std::size_t keptRawSize(std::span<const std::uint8_t> in, std::size_t header,
                        std::span<const std::uint8_t> directories, std::size_t alignment) {
  const std::size_t rawSize = read32(in, header + rawSizeField);
  if (!(read32(in, header + sectionFlagsField) & writableSection) ||
      read32(in, header + virtualSizeField) == 0)
    return rawSize;
  const auto data = in.subspan(read32(in, header + rawOffsetField), rawSize);
  const auto last = std::find_if(data.rbegin(), data.rend(), [](auto b) { return b != 0; });
  std::size_t end = last == data.rend() ? 0 : data.rend() - last + 2;
  const std::uint64_t address = read32(in, header + virtualAddressField);
  for (std::size_t d = 0; d < directoryCount; ++d) {
    const std::uint64_t start = read32(directories, 8 * d);
    const std::uint64_t size = read32(directories, 8 * d + 4);
    if (d == certificateDirectory || size == 0 || start + size <= address ||
        start >= address + rawSize)
      continue;
    end = std::max<std::size_t>(end, start + size - address);
  }
  return std::min(rawSize, (end + alignment - 1) / alignment * alignment);
}
}  // namespace

std::uint32_t programChecksum(std::span<const std::uint8_t> program, std::size_t checksumOffset) {
  auto byteAt = [&](std::size_t at) -> std::uint32_t {
    if (at >= program.size() || (at >= checksumOffset && at - checksumOffset < 4)) return 0;
    return program[at];
  };
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < program.size(); at += 2) {
    sum += byteAt(at) | byteAt(at + 1) << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum + static_cast<std::uint32_t>(program.size());
}

CompactedProgram compactProgram(std::span<const std::uint8_t> in) {
  if (in.size() < dosHeaderSize || in[0] != 'M' || in[1] != 'Z')
    return refused("no DOS header (\"MZ\")");
  const std::size_t pe = read32(in, newHeaderOffsetField);
  if (pe < dosHeaderSize || pe > in.size() || in.size() - pe < fileHeaderSize)
    return refused("the PE header offset points outside the file or into the DOS header");
  if (std::memcmp(in.data() + pe, "PE\0\0", 4) != 0) return refused("no PE signature");
  if (read16(in, pe + machineField) != machineI386) return refused("not a 32-bit x86 program");
  if (read16(in, pe + optionalSizeField) != optionalHeaderSize)
    return refused("an optional header of another size than a PE32 one with 16 directories");
  if (!(read16(in, pe + characteristicsField) & executableImage))
    return refused("not marked as an executable image");
  if (read32(in, pe + symbolTableField) != 0 || read32(in, pe + symbolCountField) != 0)
    return refused("a COFF symbol table");
  const std::size_t sectionCount = read16(in, pe + sectionCountField);
  const std::size_t table = pe + fileHeaderSize + optionalHeaderSize;
  const std::size_t tableEnd = table + sectionCount * sectionHeaderSize;
  if (in.size() < tableEnd) return refused("the headers run past the end of the file");
  if (read16(in, pe + magicField) != pe32Magic ||
      read32(in, pe + directoryCountField) != directoryCount)
    return refused("an optional header of another size than a PE32 one with 16 directories");
  const std::uint32_t alignment = read32(in, pe + fileAlignmentField);
  if (alignment < 512 || alignment > 0x10000 || (alignment & (alignment - 1)) != 0)
    return refused("a file alignment other than a power of two from 512 to 64 KiB");
  for (std::size_t d : {certificateDirectory, debugDirectory}) {
    if (read32(in, pe + directoriesField + 8 * d) != 0 ||
        read32(in, pe + directoriesField + 8 * d + 4) != 0)
      return refused(d == certificateDirectory ? "a certificate (sign after this step)"
                                               : "a debug directory");
  }
  const std::size_t headersSize = read32(in, pe + headersSizeField);
  if (headersSize % alignment != 0 || headersSize < tableEnd || headersSize > in.size())
    return refused("a size of the headers that does not hold them in whole alignment steps");
  if (std::any_of(in.begin() + tableEnd, in.begin() + headersSize, [](auto b) { return b != 0; }))
    return refused("bytes between the section table and the first section");

  std::size_t next = headersSize;  // where the next section's data must begin
  for (std::size_t s = 0; s < sectionCount; ++s) {
    const std::size_t header = table + s * sectionHeaderSize;
    const std::size_t rawSize = read32(in, header + rawSizeField);
    const std::size_t rawOffset = read32(in, header + rawOffsetField);
    if (read32(in, header + relocationsField) != 0 || read32(in, header + lineNumbersField) != 0 ||
        read32(in, header + relocationCountField) != 0)
      return refused("COFF relocations or line numbers in a section");
    if (rawSize == 0 && rawOffset == 0) continue;
    if (rawOffset != next || rawSize > in.size() - next)
      return refused("section data that does not follow the headers back to back");
    next += rawSize;
  }
  if (next != in.size()) return refused("data after the last section (an overlay)");
  const std::uint32_t checksum = read32(in, pe + checksumField);
  if (checksum != 0 && checksum != programChecksum(in, pe + checksumField))
    return refused("a checksum that the PE rule does not give");
  const std::size_t importsField = pe + directoriesField + 8 * importDirectory;
  const std::uint32_t importsSize = read32(in, importsField + 4);
  const std::size_t importTable =
      importsSize == 0
          ? 0
          : importTableSize(in, table, sectionCount, read32(in, importsField), importsSize);
  if (importsSize != 0 && importTable == 0)
    return refused("an import directory without its closing descriptor in the section's data");

  const std::size_t newTableEnd = dosHeaderSize + (tableEnd - pe);
  CompactedProgram out;
  out.program.assign(ourDosHeader, ourDosHeader + dosHeaderSize);
  out.program.insert(out.program.end(), in.begin() + pe, in.begin() + tableEnd);
  out.program.resize((newTableEnd + alignment - 1) / alignment * alignment, 0);
  const std::size_t newPe = dosHeaderSize;
  write32(out.program, newPe + headersSizeField, static_cast<std::uint32_t>(out.program.size()));
  if (importsSize != 0)
    write32(out.program, newPe + (importsField - pe) + 4, static_cast<std::uint32_t>(importTable));
  std::uint8_t directories[8 * directoryCount];
  std::copy_n(out.program.begin() + newPe + directoriesField, sizeof directories, directories);
  for (std::size_t s = 0; s < sectionCount; ++s) {
    const std::size_t header = table + s * sectionHeaderSize;
    const std::size_t newHeader =
        newPe + fileHeaderSize + optionalHeaderSize + s * sectionHeaderSize;
    const std::size_t rawSize = keptRawSize(in, header, directories, alignment);
    const auto data = in.begin() + read32(in, header + rawOffsetField);
    write32(out.program, newHeader + rawSizeField, static_cast<std::uint32_t>(rawSize));
    write32(out.program, newHeader + rawOffsetField,
            rawSize == 0 ? 0 : static_cast<std::uint32_t>(out.program.size()));
    out.program.insert(out.program.end(), data, data + rawSize);
  }
  if (checksum != 0) {
    write32(out.program, newPe + checksumField, 0);
    write32(out.program, newPe + checksumField,
            programChecksum(out.program, newPe + checksumField));
  }
  return out;
}
