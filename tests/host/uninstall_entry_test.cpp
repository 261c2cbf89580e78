#include "app/uninstall_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/install_record.h"

namespace {

TEST(UninstallEntry, ValuesOfAnInstallation) {
  UninstallEntry::Entry e;
  UninstallEntry::composeEntry(e, "2.5 pages", "Weave & S\xF6hne",
                               "C:\\Program Files\\PB\\LibWeave\\", "Uninstall.exe", 150'000);
  EXPECT_EQ(e.displayName, "LibWeave 2.5 pages");
  EXPECT_EQ(e.displayVersion, "2.5 pages");
  EXPECT_EQ(e.publisher, "Weave & S\xF6hne");
  EXPECT_EQ(e.installLocation, "C:\\Program Files\\PB\\LibWeave");
  EXPECT_EQ(e.uninstallString, "\"C:\\Program Files\\PB\\LibWeave\\Uninstall.exe\"");
  EXPECT_EQ(e.quietUninstallString,
            "\"C:\\Program Files\\PB\\LibWeave\\Uninstall.exe\" /AUTOINSTA");
  EXPECT_EQ(e.displayIcon, "C:\\Program Files\\PB\\LibWeave\\Uninstall.exe,0");
  EXPECT_EQ(e.estimatedSize, 147u);  // 146.48 KiB, rounded up
}

TEST(UninstallEntry, EmptyVersionAndPublisher) {
  UninstallEntry::Entry e;
  UninstallEntry::composeEntry(e, "", "", "D:\\LW\\", "Remove LibWeave.exe", 0);
  EXPECT_EQ(e.displayName, "LibWeave");
  EXPECT_EQ(e.displayVersion, "");
  EXPECT_TRUE(e.publisher.empty());
  EXPECT_EQ(e.installLocation, "D:\\LW");
  EXPECT_EQ(e.uninstallString, "\"D:\\LW\\Remove LibWeave.exe\"");
  EXPECT_EQ(e.estimatedSize, 0u);
}

TEST(UninstallEntry, EstimatedSizeInKibRoundedUp) {
  struct Case {
    std::uint64_t bytes;
    std::uint32_t kib;
  };
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {1023, 1},
                        {1024, 1},
                        {1025, 2},
                        {0xFFFFFFFFull * 1024, 0xFFFFFFFFu},
                        {0xFFFFFFFFull * 1024 + 1, 0xFFFFFFFFu},
                        {~0ull, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    UninstallEntry::Entry e;
    UninstallEntry::composeEntry(e, "1", "", "C:\\LW\\", "U.exe", c.bytes);
    EXPECT_EQ(e.estimatedSize, c.kib);
  }
}

TEST(UninstallEntry, RecordedBytesCountWhatTheRunWrote) {
  using namespace InstallRecord;
  Text record;
  startRecord(record);
  appendText(record, versionLine, "1.0");
  appendText(record, folderLine, "C:\\PB\\LibWeave\\");
  appendFile(record, fileLine, 1000, 0x12345678, "C:\\PB\\LibWeave\\LibWeave.exe");
  appendFile(record, fileLine, 24, 0x1, "C:\\PB\\LibWeave\\Readme.txt");
  // Left over from an older version: no longer this installation's size.
  appendFile(record, leftOverLine, 5000, 0x2, "C:\\PB\\LibWeave\\Old.txt");
  appendFile(record, helperLine, 300, 0x3, "C:\\PB\\Residents\\LibWeave.res");
  appendFile(record, movedHelpLine, 76, 0x4, "C:\\PB\\Help\\LibWeave.chm");
  sealRecord(record);
  EXPECT_EQ(UninstallEntry::recordedBytes(record.view()), 1400u);
  std::string damaged(record.view());
  damaged[damaged.find("1000")] = '2';
  EXPECT_EQ(UninstallEntry::recordedBytes(damaged), 0u);
  EXPECT_EQ(UninstallEntry::recordedBytes(""), 0u);
}

// A version resource laid out as the resource compiler lays it out: blocks of length, value
// length, type, key, padding to four bytes, value, padding, children.
struct Block {
  std::string key;
  std::u16string text;            // a text value (type 1)
  std::vector<std::uint8_t> bin;  // or a binary one (type 0)
  bool isText = false;
  std::vector<Block> children;
};

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void pad(std::vector<std::uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

void lay(std::vector<std::uint8_t>& out, const Block& b) {
  pad(out);
  std::size_t start = out.size();
  // A text block that only holds others (StringFileInfo) has no value at all.
  bool valueless = b.isText && b.text.empty() && !b.children.empty();
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(valueless  ? 0
                                        : b.isText ? b.text.size() + 1
                                                   : b.bin.size()));
  put16(out, b.isText ? 1 : 0);
  for (char c : b.key) put16(out, static_cast<std::uint8_t>(c));
  put16(out, 0);
  pad(out);
  if (valueless) {
  } else if (b.isText) {
    for (char16_t c : b.text) put16(out, c);
    put16(out, 0);
  } else {
    out.insert(out.end(), b.bin.begin(), b.bin.end());
  }
  for (const Block& child : b.children) lay(out, child);
  std::size_t length = out.size() - start;
  out[start] = static_cast<std::uint8_t>(length);
  out[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

Block text(const std::string& key, const std::u16string& value) {
  Block b;
  b.key = key;
  b.text = value;
  b.isText = true;
  return b;
}

std::vector<std::uint8_t> versionResource(const std::vector<Block>& strings,
                                          const std::vector<Block>& secondTable = {}) {
  Block table{"040904B0", {}, {}, false, strings};
  Block info{"StringFileInfo", {}, {}, true, {table}};
  if (!secondTable.empty()) info.children.push_back(Block{"040704B0", {}, {}, false, secondTable});
  Block vars{"VarFileInfo", {}, {}, true, {Block{"Translation", {}, {9, 4, 0xB0, 4}, false, {}}}};
  Block root{"VS_VERSION_INFO", {}, std::vector<std::uint8_t>(52, 0xEE), false, {info, vars}};
  std::vector<std::uint8_t> out;
  lay(out, root);
  return out;
}

std::u16string found(const std::vector<std::uint8_t>& resource, const std::string& key) {
  UninstallEntry::ResourceText t;
  if (!UninstallEntry::versionResourceText(resource, key, t)) return u"<none>";
  std::u16string s;
  for (std::size_t i = 0; i < t.units; ++i)
    s += static_cast<char16_t>(resource[t.offset + 2 * i] | resource[t.offset + 2 * i + 1] << 8);
  return s;
}

TEST(UninstallEntry, TextsOfAVersionResource) {
  std::vector<std::uint8_t> r = versionResource({text("CompanyName", u"Weave & S\u00F6hne"),
                                                 text("FileDescription", u"LibWeave Installer"),
                                                 text("ProductName", u"LibWeave")});
  EXPECT_EQ(found(r, "CompanyName"), u"Weave & S\u00F6hne");
  EXPECT_EQ(found(r, "ProductName"), u"LibWeave");
  // Keys are compared exactly; a key of the binary blocks is no text.
  EXPECT_EQ(found(r, "companyname"), u"<none>");
  EXPECT_EQ(found(r, "Company"), u"<none>");
  EXPECT_EQ(found(r, "Translation"), u"<none>");
  // A build without COMPANY has no such value; one in a second string table is found.
  EXPECT_EQ(found(versionResource({text("ProductName", u"LibWeave")}), "CompanyName"), u"<none>");
  EXPECT_EQ(
      found(versionResource({text("ProductName", u"LibWeave")}, {text("CompanyName", u"Zweite")}),
            "CompanyName"),
      u"Zweite");
  EXPECT_EQ(found(versionResource({text("CompanyName", u"")}), "CompanyName"), u"");
}

// Cut anywhere or with a length word made too large, the resource gives nothing outside its bytes.
TEST(UninstallEntry, DamagedVersionResourcesStayInBounds) {
  std::vector<std::uint8_t> r =
      versionResource({text("FileVersion", u"1.0"), text("CompanyName", u"Weave")});
  for (std::size_t n = 0; n < r.size(); ++n) {
    std::vector<std::uint8_t> cut(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
    UninstallEntry::ResourceText t;
    if (UninstallEntry::versionResourceText(cut, "CompanyName", t)) {
      EXPECT_LE(t.offset + 2 * t.units, n) << n;
    }
  }
  for (std::size_t at = 0; at + 1 < r.size(); at += 2) {
    std::vector<std::uint8_t> bad = r;
    bad[at] = 0xFF;
    bad[at + 1] = 0xFF;
    UninstallEntry::ResourceText t;
    if (UninstallEntry::versionResourceText(bad, "CompanyName", t)) {
      EXPECT_LE(t.offset + 2 * t.units, bad.size()) << at;
    }
  }
}

}  // namespace
