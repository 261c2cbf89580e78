#include "app/uninstall_entry.h"

#include "app/install_record.h"

namespace UninstallEntry {

namespace {
constexpr std::size_t headerBytes = 6;  // length, value length, type: three 16-bit words

std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::size_t alignedTo4(std::size_t at) {
  return (at + 3) & ~std::size_t{3};
}

// One block of the resource: its key, where its value lies, where its children begin and end.
struct Block {
  std::size_t keyAt = 0, keyUnits = 0;
  std::size_t valueAt = 0, valueBytes = 0;
  std::size_t childrenAt = 0, end = 0;
  bool text = false;
};

// The block at at, within [at, limit); false when any of its lengths leaves that range.
bool readBlock(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t limit, Block& b) {
  if (limit > bytes.size() || at + headerBytes > limit) return false;
  std::size_t length = wordAt(bytes, at);
  if (length < headerBytes || length > limit - at) return false;
  b.end = at + length;
  std::size_t valueLength = wordAt(bytes, at + 2);
  b.text = wordAt(bytes, at + 4) == 1;
  b.keyAt = at + headerBytes;
  std::size_t k = b.keyAt;
  while (k + 2 <= b.end && wordAt(bytes, k) != 0) k += 2;
  if (k + 2 > b.end) return false;
  b.keyUnits = (k - b.keyAt) / 2;
  b.valueAt = alignedTo4(k + 2);
  b.valueBytes = b.text ? valueLength * 2 : valueLength;
  if (b.valueAt > b.end || b.valueBytes > b.end - b.valueAt) {
    // The resource compiler counts a text value's length in bytes at times; what fits is taken.
    if (!b.text || b.valueAt > b.end) return false;
    b.valueBytes = (b.end - b.valueAt) & ~std::size_t{1};
  }
  b.childrenAt = alignedTo4(b.valueAt + b.valueBytes);
  if (b.childrenAt > b.end) b.childrenAt = b.end;
  return true;
}

bool keyIs(std::span<const std::uint8_t> bytes, const Block& b, std::string_view key) {
  if (b.keyUnits != key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (wordAt(bytes, b.keyAt + 2 * i) != static_cast<std::uint8_t>(key[i])) return false;
  return true;
}

// The children of a block one by one; false after the last or at a damaged one.
bool nextChild(std::span<const std::uint8_t> bytes, const Block& parent, std::size_t& at,
               Block& child) {
  at = alignedTo4(at);
  if (at >= parent.end) return false;
  if (!readBlock(bytes, at, parent.end, child)) return false;
  at = child.end;
  return true;
}

void cutClosingBackslash(Text& out, std::string_view folder) {
  if (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  out.assign(folder);
}
}  // namespace

void composeEntry(Entry& entry, std::string_view versionText, std::string_view publisher,
                  std::string_view lwFolder, std::string_view uninstallerName,
                  std::uint64_t installedBytes) {
  // An empty version text leaves "LibWeave" without the blank.
  entry.displayName.assign(versionText.empty() ? std::string_view(displayNamePrefix, 8)
                                               : std::string_view(displayNamePrefix));
  entry.displayName.append(versionText);
  entry.displayVersion.assign(versionText);
  entry.publisher.assign(publisher);
  cutClosingBackslash(entry.installLocation, lwFolder);
  Text program(lwFolder);
  program.append(uninstallerName);
  entry.uninstallString.assign("\"");
  entry.uninstallString.append(program.view());
  entry.uninstallString.append('"');
  entry.quietUninstallString.assign(entry.uninstallString.view());
  entry.quietUninstallString.append(quietOption);
  entry.displayIcon.assign(program.view());
  entry.displayIcon.append(iconIndex);
  std::uint64_t kib = installedBytes / 1024 + (installedBytes % 1024 != 0);
  entry.estimatedSize = kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kib);
}

std::uint64_t recordedBytes(std::string_view record) {
  using namespace InstallRecord;
  if (!readRecord(record)) return 0;
  std::uint64_t total = 0;
  std::size_t pos = 0;
  RecordLine line;
  while (nextRecordLine(record, pos, line))
    if (line.kind == fileLine || line.kind == helperLine || line.kind == movedHelpLine)
      total += line.size;
  return total;
}

// VS_VERSIONINFO { StringFileInfo { <table> { <key> = <text> ... } ... } VarFileInfo }.
bool versionResourceText(std::span<const std::uint8_t> resource, std::string_view key,
                         ResourceText& found) {
  Block root;
  if (!readBlock(resource, 0, resource.size(), root)) return false;
  Block info;
  for (std::size_t at = root.childrenAt; nextChild(resource, root, at, info);) {
    if (!keyIs(resource, info, "StringFileInfo")) continue;
    Block table;
    for (std::size_t t = info.childrenAt; nextChild(resource, info, t, table);) {
      Block value;
      for (std::size_t v = table.childrenAt; nextChild(resource, table, v, value);) {
        if (!value.text || !keyIs(resource, value, key)) continue;
        std::size_t units = value.valueBytes / 2;
        while (units && wordAt(resource, value.valueAt + 2 * (units - 1)) == 0) --units;
        found.offset = value.valueAt;
        found.units = units;
        return true;
      }
    }
  }
  return false;
}

}  // namespace UninstallEntry
