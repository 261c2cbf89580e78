// The headers of a linked program in one alignment step, on programs laid out here as the linker
// lays them out (a DOS stub up to 0x80, the section data back to back after the headers).
#include "pack/host_program_headers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<std::uint8_t>;

std::uint32_t get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint32_t get16(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8;
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::size_t checksumAt = 24 + 64;     // from the PE signature
constexpr std::size_t headersSizeAt = 24 + 60;  // from the PE signature
constexpr std::size_t directoriesAt = 24 + 96;  // from the PE signature
constexpr std::size_t tableAt = 24 + 224;       // from the PE signature

// A program as the linker writes it: the DOS header and stub up to pe, the PE headers, a section
// table of the given raw sizes (0 for a section without file data, such as .bss), the headers
// padded to 512 bytes, then each section's data (filled with its own byte) back to back. The
// import directory is a descriptor and the closing one of zeros at the start of the first section;
// the resource and relocation directories point at some section addresses.
Bytes linkedProgram(std::vector<std::uint32_t> rawSizes, std::size_t pe = 0x80,
                    bool checksum = true) {
  const std::size_t tableEnd = pe + tableAt + 40 * rawSizes.size();
  const std::size_t headers = (tableEnd + 511) / 512 * 512;
  Bytes b(headers, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put16(b, 0x18, 0x40);
  put32(b, 0x3C, static_cast<std::uint32_t>(pe));
  for (std::size_t i = 0x40; i < pe; ++i) b[i] = 0xAA;  // the stub program and its message
  b[pe] = 'P';
  b[pe + 1] = 'E';
  put16(b, pe + 4, 0x014C);
  put16(b, pe + 6, static_cast<std::uint32_t>(rawSizes.size()));
  put32(b, pe + 8, 0x12345678);  // time stamp
  put16(b, pe + 20, 224);
  put16(b, pe + 22, 0x030E);
  put16(b, pe + 24, 0x010B);
  put32(b, pe + 24 + 16, 0x1234);  // entry point
  put32(b, pe + 24 + 32, 0x1000);  // section alignment
  put32(b, pe + 24 + 36, 0x200);   // file alignment
  put32(b, pe + headersSizeAt, static_cast<std::uint32_t>(headers));
  put16(b, pe + 24 + 68, 2);  // GUI subsystem
  put32(b, pe + 24 + 92, 16);
  put32(b, pe + directoriesAt + 8 * 1, 0x1000);  // imports
  put32(b, pe + directoriesAt + 8 * 1 + 4, 40);
  std::uint32_t offset = static_cast<std::uint32_t>(headers);
  std::uint32_t address = 0x1000;
  for (std::size_t s = 0; s < rawSizes.size(); ++s) {
    const std::size_t h = pe + tableAt + 40 * s;
    const std::uint32_t virtualSize = rawSizes[s] ? rawSizes[s] - 3 : 0x800;
    b[h] = '.';
    b[h + 1] = static_cast<std::uint8_t>('a' + s);
    put32(b, h + 8, virtualSize);
    put32(b, h + 12, address);
    if (s == std::min<std::size_t>(3, rawSizes.size() - 1)) {
      put32(b, pe + directoriesAt + 8 * 2, address);  // resources
      put32(b, pe + directoriesAt + 8 * 2 + 4, 0x100);
    }
    if (s == std::min<std::size_t>(4, rawSizes.size() - 1)) {
      put32(b, pe + directoriesAt + 8 * 5, address);  // relocations
      put32(b, pe + directoriesAt + 8 * 5 + 4, 0x20);
    }
    address += (virtualSize + 0xFFF) / 0x1000 * 0x1000;
    put32(b, h + 16, rawSizes[s]);
    put32(b, h + 20, rawSizes[s] ? offset : 0);
    put32(b, h + 36, s == 1 || s == 3 ? 0xC0000040 : 0x60000020);  // data and resources writable
    offset += rawSizes[s];
  }
  put32(b, pe + 24 + 56, address);  // image size
  for (std::size_t s = 0; s < rawSizes.size(); ++s)
    b.insert(b.end(), rawSizes[s], static_cast<std::uint8_t>(0x11 * (s + 1)));
  std::fill_n(b.begin() + headers + 20, 20, 0);  // the closing import descriptor
  if (checksum) put32(b, pe + checksumAt, programChecksum(b, pe + checksumAt));
  return b;
}

const std::vector<std::uint32_t> fiveSections = {0xB800, 0xA00, 0, 0xC00, 0x800};
}  // namespace

TEST(ProgramChecksum, SumsWordsWithTheirCarriesAndAddsTheLength) {
  // 0x0201 + 0x0003 (an odd last byte is a word of its own), plus 3 bytes.
  EXPECT_EQ(programChecksum(Bytes{1, 2, 3}, 100), 0x0204u + 3);
  // 0xFFFF + 0x0002 carries once: 0x0002, plus 4 bytes.
  EXPECT_EQ(programChecksum(Bytes{0xFF, 0xFF, 2, 0}, 100), 2u + 4);
  // The four bytes of the field count as zero, at an odd offset too.
  EXPECT_EQ(programChecksum(Bytes{1, 0, 9, 9, 9, 9, 2, 0}, 2), 3u + 8);
  EXPECT_EQ(programChecksum(Bytes{1, 9, 9, 9, 9, 0, 2, 0}, 1), 1u + 2 + 8);
}

TEST(ProgramHeaders, FiveSectionsTakeOneStepAndEverythingElseStays) {
  const Bytes in = linkedProgram(fiveSections);
  ASSERT_EQ(get32(in, 0x80 + headersSizeAt), 1024u);
  const CompactedProgram out = compactProgram(in);
  ASSERT_EQ(out.problem, "");
  const Bytes& b = out.program;
  ASSERT_EQ(b.size(), in.size() - 512);
  EXPECT_EQ(get32(b, 0x3C), 0x40u);
  EXPECT_EQ(get32(b, 0x40 + headersSizeAt), 512u);
  // The sections' data, byte for byte, 512 bytes further down.
  EXPECT_TRUE(std::equal(b.begin() + 512, b.end(), in.begin() + 1024));
  // The PE headers and section table as they were, but for the size of the headers, the
  // checksum and the sections' file offsets.
  Bytes expected(in.begin() + 0x80, in.begin() + 0x80 + tableAt + 40 * 5);
  put32(expected, headersSizeAt, 512);
  put32(expected, checksumAt, get32(b, 0x40 + checksumAt));
  for (std::size_t s = 0; s < 5; ++s) {
    const std::uint32_t offset = get32(expected, tableAt + 40 * s + 20);
    if (offset) put32(expected, tableAt + 40 * s + 20, offset - 512);
  }
  EXPECT_EQ(Bytes(b.begin() + 0x40, b.begin() + 0x40 + expected.size()), expected);
  EXPECT_TRUE(std::all_of(b.begin() + 0x40 + expected.size(), b.begin() + 512,
                          [](auto v) { return v == 0; }));
  EXPECT_EQ(get32(b, 0x40 + checksumAt), programChecksum(b, 0x40 + checksumAt));
  EXPECT_NE(get32(b, 0x40 + checksumAt), get32(in, 0x80 + checksumAt));
}

TEST(ProgramHeaders, TheDosProgramOnlyExits) {
  const Bytes b = compactProgram(linkedProgram(fiveSections)).program;
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(get16(b, 0x18), 0x40u);  // e_lfarlc: a file with a new-style header
  EXPECT_EQ(get16(b, 0x06), 0u);     // no DOS relocations
  // The DOS image: the file's first e_cp pages up to e_cblp bytes in the last, after the header
  // of e_cparhdr paragraphs; it starts at e_cs:e_ip and must lie inside the 64-byte header.
  const std::size_t imageEnd = (get16(b, 0x04) - 1) * 512 + get16(b, 0x02);
  const std::size_t imageStart = get16(b, 0x08) * 16;
  const std::size_t entry = imageStart + get16(b, 0x16) * 16 + get16(b, 0x14);
  EXPECT_LE(imageEnd, 0x40u);
  ASSERT_LT(entry + 5, imageEnd);
  EXPECT_EQ(Bytes(b.begin() + entry, b.begin() + entry + 5), (Bytes{0xB8, 0x01, 0x4C, 0xCD, 0x21}));
  // Its stack (e_ss:e_sp) lies within the image and the least memory given to it.
  EXPECT_EQ(get16(b, 0x0E), 0u);
  EXPECT_LE(get16(b, 0x10), imageEnd - imageStart + get16(b, 0x0A) * 16);
}

TEST(ProgramHeaders, SameBytesAgainAndAProgramMadeSoStaysAsItIs) {
  const Bytes in = linkedProgram(fiveSections);
  const Bytes once = compactProgram(in).program;
  EXPECT_EQ(compactProgram(in).program, once);
  const CompactedProgram twice = compactProgram(once);
  EXPECT_EQ(twice.problem, "");
  EXPECT_EQ(twice.program, once);
}

TEST(ProgramHeaders, OtherTablesAndStubs) {
  struct Case {
    std::vector<std::uint32_t> sections;
    std::size_t pe;
    bool checksum;
    std::size_t shorter;  // bytes less in the file
  };
  const Case cases[] = {
      {fiveSections, 0x80, false, 512},  // an unset checksum stays unset
      {{0x200, 0, 0x200, 0x200}, 0xC8, true, 512},
      {{0x200, 0x200, 0, 0x200, 0x200, 0x200}, 0x80, true, 0},   // six sections: two steps still
      {std::vector<std::uint32_t>(17, 0x200), 0x80, true, 512},  // 1.5 KiB of headers to 1 KiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sections.size() << " sections, PE at " << c.pe);
    const Bytes in = linkedProgram(c.sections, c.pe, c.checksum);
    const CompactedProgram out = compactProgram(in);
    ASSERT_EQ(out.problem, "");
    EXPECT_EQ(out.program.size(), in.size() - c.shorter);
    EXPECT_EQ(get32(out.program, 0x3C), 0x40u);
    EXPECT_TRUE(std::equal(out.program.end() - (in.size() - get32(in, c.pe + headersSizeAt)),
                           out.program.end(), in.begin() + get32(in, c.pe + headersSizeAt)));
    EXPECT_EQ(get32(out.program, 0x40 + checksumAt),
              c.checksum ? programChecksum(out.program, 0x40 + checksumAt) : 0u);
  }
}

// The program of fiveSections with the data of section s zero from byte keep on, its VirtualSize
// set (unless virtualSize is -1) and its checksum made true again.
Bytes withZeroTail(std::size_t s, std::size_t keep, std::int64_t virtualSize = -1) {
  Bytes b = linkedProgram(fiveSections);
  const std::size_t header = 0x80 + tableAt + 40 * s;
  const std::size_t data = get32(b, header + 20);
  std::fill(b.begin() + data + keep, b.begin() + data + get32(b, header + 16), 0);
  if (virtualSize >= 0) put32(b, header + 8, static_cast<std::uint32_t>(virtualSize));
  put32(b, 0x80 + checksumAt, programChecksum(b, 0x80 + checksumAt));
  return b;
}

// Checks out against in: every section keeps the head of its data that rawSizes gives, back to
// back after 512 bytes of headers, with its VirtualSize and address; the checksum is true, and
// the program comes back unchanged from a second pass.
void expectSections(const Bytes& in, const Bytes& out, const std::vector<std::uint32_t>& rawSizes) {
  std::size_t offset = 512;
  for (std::size_t s = 0; s < rawSizes.size(); ++s) {
    SCOPED_TRACE(testing::Message() << "section " << s);
    const std::size_t before = 0x80 + tableAt + 40 * s, after = 0x40 + tableAt + 40 * s;
    EXPECT_EQ(get32(out, after + 8), get32(in, before + 8));    // VirtualSize
    EXPECT_EQ(get32(out, after + 12), get32(in, before + 12));  // address
    ASSERT_EQ(get32(out, after + 16), rawSizes[s]);
    EXPECT_EQ(get32(out, after + 20), rawSizes[s] ? offset : 0u);
    const std::size_t data = get32(in, before + 20);
    ASSERT_LE(offset + rawSizes[s], out.size());
    EXPECT_TRUE(
        std::equal(out.begin() + offset, out.begin() + offset + rawSizes[s], in.begin() + data));
    offset += rawSizes[s];
  }
  EXPECT_EQ(out.size(), offset);
  EXPECT_EQ(get32(out, 0x40 + checksumAt), programChecksum(out, 0x40 + checksumAt));
  const CompactedProgram again = compactProgram(out);
  EXPECT_EQ(again.problem, "");
  EXPECT_EQ(again.program, out);
}

TEST(ProgramHeaders, ZerosAtTheEndOfASectionLeaveTheFile) {
  struct Case {
    const char* what;
    std::size_t section;
    std::size_t keep;  // the non-zero head of its data; zeros after it
    std::int64_t virtualSize;
    std::uint32_t rawSize;  // what the file keeps of it
  };
  const Case cases[] = {
      {"a zero tail", 1, 0x300, -1, 0x400},
      {"a section all zeros", 1, 0, -1, 0},
      {"a section whose last byte is not zero", 1, 0xA00, -1, 0xA00},
      {"VirtualSize larger than the raw data", 1, 0x100, 0x6000, 0x200},
      {"two zeros after the last byte fill a step", 1, 0x1FE, -1, 0x200},
      {"the two zeros after the last byte take one more step", 1, 0x1FF, -1, 0x400},
      {"zeros a data directory covers", 3, 0, -1, 0x200},
      {"a section that is not writable", 4, 0, -1, 0x800},
      {"VirtualSize 0: the loader maps the raw size", 1, 0x100, 0, 0xA00},
      {"code and the zeros after it", 0, 40, -1, 0xB800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes in = withZeroTail(c.section, c.keep, c.virtualSize);
    const CompactedProgram out = compactProgram(in);
    ASSERT_EQ(out.problem, "");
    std::vector<std::uint32_t> rawSizes = fiveSections;
    rawSizes[c.section] = c.rawSize;
    expectSections(in, out.program, rawSizes);
  }
}

// The linker gives the import directory the size of the whole section it is in; it becomes that
// of the descriptors with the closing one, so that the zeros after them can leave the file.
TEST(ProgramHeaders, TheImportDirectoryEndsAfterItsClosingDescriptor) {
  Bytes in = withZeroTail(0, 40);
  put32(in, 0x80 + tableAt + 36, 0xC0000040);  // the imports in a writable section
  put32(in, 0x80 + directoriesAt + 8 * 1 + 4, 0xB800);
  put32(in, 0x80 + checksumAt, programChecksum(in, 0x80 + checksumAt));
  const CompactedProgram out = compactProgram(in);
  ASSERT_EQ(out.problem, "");
  EXPECT_EQ(get32(out.program, 0x40 + directoriesAt + 8 * 1), 0x1000u);
  EXPECT_EQ(get32(out.program, 0x40 + directoriesAt + 8 * 1 + 4), 40u);
  put32(in, 0x80 + directoriesAt + 8 * 1 + 4, 40);  // all else as it was
  std::vector<std::uint32_t> rawSizes = fiveSections;
  rawSizes[0] = 0x200;
  expectSections(in, out.program, rawSizes);
}

TEST(ProgramHeaders, RefusesWhatTheLinkerDoesNotWrite) {
  const std::size_t pe = 0x80;
  const std::size_t table = pe + tableAt;
  struct Case {
    const char* what;
    const char* reason;  // a part of the problem's text
    std::function<void(Bytes&)> change;
    bool reseal = true;  // give the changed file a true checksum again
  };
  const Case cases[] = {
      {"no MZ", "MZ", [](Bytes& b) { b[1] = 'Y'; }},
      {"PE offset past the end", "PE header offset", [](Bytes& b) { put32(b, 0x3C, 0x100000); }},
      {"PE offset in the DOS header", "PE header offset", [](Bytes& b) { put32(b, 0x3C, 0x20); }},
      {"no PE signature", "PE signature", [](Bytes& b) { b[pe + 1] = 'X'; }},
      {"x64 machine", "32-bit x86", [](Bytes& b) { put16(b, pe + 4, 0x8664); }},
      {"optional header of PE32+", "optional header", [](Bytes& b) { put16(b, pe + 20, 240); }},
      {"PE32+ magic", "optional header", [](Bytes& b) { put16(b, pe + 24, 0x020B); }},
      {"fewer directories", "optional header", [](Bytes& b) { put32(b, pe + 24 + 92, 6); }},
      {"not an executable image", "executable image", [](Bytes& b) { put16(b, pe + 22, 0x030C); }},
      {"symbol table", "symbol table", [](Bytes& b) { put32(b, pe + 12, 0x400); }},
      {"file alignment not a power of two", "file alignment",
       [](Bytes& b) { put32(b, pe + 24 + 36, 0x300); }},
      {"file alignment below 512", "file alignment",
       [](Bytes& b) { put32(b, pe + 24 + 36, 0x100); }},
      {"certificate", "certificate",
       [](Bytes& b) { put32(b, pe + directoriesAt + 8 * 4 + 4, 0x10); }},
      {"debug directory", "debug directory",
       [](Bytes& b) { put32(b, pe + directoriesAt + 8 * 6, 0x3000); }},
      {"headers size not aligned", "size of the headers",
       [](Bytes& b) { put32(b, pe + headersSizeAt, 1000); }},
      {"headers size below the table", "size of the headers",
       [](Bytes& b) { put32(b, pe + headersSizeAt, 0x200); }},
      {"bytes after the section table", "between the section table",
       [](Bytes& b) { b[0x3F0] = 1; }},
      {"section table past the file", "past the end of the file",
       [](Bytes& b) { put16(b, pe + 6, 0x7FFF); }},
      {"a gap before a section", "back to back",
       [](Bytes& b) {
         put32(b, table + 40 * 1 + 20, get32(b, table + 40 * 1 + 20) + 0x200);
         put32(b, table + 40 * 1 + 16, get32(b, table + 40 * 1 + 16) - 0x200);
       }},
      {"sections out of file order", "back to back",
       [](Bytes& b) {
         const std::uint32_t first = get32(b, table + 20), second = get32(b, table + 40 + 20);
         put32(b, table + 20, second);
         put32(b, table + 40 + 20, first);
       }},
      {"section data past the end", "back to back",
       [](Bytes& b) { put32(b, table + 40 * 4 + 16, 0x1000); }},
      {"COFF relocations", "relocations", [](Bytes& b) { put32(b, table + 24, 0x200); }},
      {"COFF line numbers", "line numbers", [](Bytes& b) { put16(b, table + 34, 1); }},
      {"an overlay", "overlay", [](Bytes& b) { b.insert(b.end(), 16, 0x55); }},
      {"no closing import descriptor", "import directory",
       [](Bytes& b) { std::fill_n(b.begin() + 0x400 + 20, 20, 0x11); }},
      {"the closing import descriptor past the directory", "import directory",
       [](Bytes& b) { put32(b, pe + directoriesAt + 8 * 1 + 4, 39); }},
      {"imports in a section without file data", "import directory",
       [](Bytes& b) { put32(b, pe + directoriesAt + 8 * 1, get32(b, table + 40 * 2 + 12)); }},
      {"imports outside every section", "import directory",
       [](Bytes& b) { put32(b, pe + directoriesAt + 8 * 1, 0x80000); }},
      {"a checksum of another rule", "checksum",
       [](Bytes& b) { put32(b, pe + checksumAt, 0x1234); }, false},
      {"cut inside the headers", "past the end of the file", [](Bytes& b) { b.resize(0x100); }},
      {"cut to the DOS header", "MZ", [](Bytes& b) { b.resize(0x30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = linkedProgram(fiveSections);
    c.change(b);
    if (c.reseal && b.size() > pe + checksumAt + 4)
      put32(b, pe + checksumAt, programChecksum(b, pe + checksumAt));
    const CompactedProgram out = compactProgram(b);
    EXPECT_NE(out.problem.find(c.reason), std::string::npos) << out.problem;
    EXPECT_TRUE(out.program.empty());
  }
}

#ifdef LW_LWPACK
namespace {
Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void writeBytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
int lwpack(const std::string& args) {
  const int status = std::system(("'" LW_LWPACK "' " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

// The build's use: the program rewritten in place, still executable; a refused one left as it was.
TEST(ProgramHeadersCli, RewritesInPlaceOrRefusesAndLeavesTheFile) {
  const fs::path dir = fs::temp_directory_path() / ("lw-headers-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path exe = dir / "program.exe";
  const Bytes in = linkedProgram(fiveSections);
  writeBytes(exe, in);
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::string path = "'" + exe.string() + "'";
  EXPECT_EQ(lwpack("headers " + path + " -o " + path), 0);
  EXPECT_EQ(readBytes(exe), compactProgram(in).program);
  EXPECT_EQ(fs::status(exe).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  Bytes signedProgram = in;
  put32(signedProgram, 0x80 + directoriesAt + 8 * 4, static_cast<std::uint32_t>(in.size()));
  put32(signedProgram, 0x80 + directoriesAt + 8 * 4 + 4, 8);
  signedProgram.insert(signedProgram.end(), 8, 0x77);
  writeBytes(exe, signedProgram);
  EXPECT_EQ(lwpack("headers " + path + " -o " + path), 1);
  EXPECT_EQ(readBytes(exe), signedProgram);
  EXPECT_EQ(lwpack("headers " + path), 2);
  EXPECT_FALSE(fs::exists(dir / "program.exe.lwpack-tmp"));
  fs::remove_all(dir);
}
#endif
