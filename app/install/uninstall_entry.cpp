#include "app/install/uninstall_entry.h"

#include "app/install/install_record.h"

namespace UninstallEntry {

namespace {
// Ends the value v that the text has taken up to now; kept out of line, as every value ends so.
__attribute__((noinline)) void endValue(Entry& entry, TextValue v) {
  entry.ends[v] = static_cast<std::uint32_t>(entry.values.size());
  entry.values.append('\0');
}
}  // namespace

std::string_view installLocationOf(std::string_view lwFolder) {
  if (!lwFolder.empty() && lwFolder.back() == '\\') lwFolder.remove_suffix(1);
  return lwFolder;
}

void composeEntry(Entry& entry, std::string_view versionText, std::string_view publisher,
                  std::string_view lwFolder, std::string_view uninstallerName,
                  std::uint64_t installedBytes) {
  Text& t = entry.values;
  // An empty version text leaves "LibWeave" without the blank.
  t.assign(versionText.empty() ? std::string_view(displayNamePrefix, 8)
                               : std::string_view(displayNamePrefix));
  t.append(versionText);
  endValue(entry, displayNameValue);
  t.append(versionText);
  endValue(entry, displayVersionValue);
  t.append(publisher);
  endValue(entry, publisherValue);
  t.append(installLocationOf(lwFolder));
  endValue(entry, installLocationValue);
  std::size_t quoted = t.size();
  t.append('"');
  t.append(lwFolder);
  t.append(uninstallerName);
  std::size_t program = t.size() - quoted - 1;
  t.append('"');
  endValue(entry, uninstallStringValue);
  t.append(entry.uninstallString());
  t.append(quietOption);
  endValue(entry, quietUninstallStringValue);
  // The icon is the uninstaller's path, the quotes left out.
  t.append(t.view().substr(quoted + 1, program));
  t.append(iconIndex);
  endValue(entry, displayIconValue);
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

}  // namespace UninstallEntry
