#include "app/uninstall_entry.h"

#include "app/install_record.h"

namespace UninstallEntry {

namespace {
void cutClosingBackslash(Text& out, std::string_view folder) {
  if (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  out.assign(folder);
}
}  // namespace

void composeEntry(Entry& entry, std::string_view versionText, std::string_view publisher,
                  std::string_view lwFolder, std::string_view uninstallerName,
                  std::uint64_t installedBytes) {
  Text* t = entry.texts;
  // An empty version text leaves "LibWeave" without the blank.
  t[displayNameValue].assign(versionText.empty() ? std::string_view(displayNamePrefix, 8)
                                                 : std::string_view(displayNamePrefix));
  t[displayNameValue].append(versionText);
  t[displayVersionValue].assign(versionText);
  t[publisherValue].assign(publisher);
  cutClosingBackslash(t[installLocationValue], lwFolder);
  Text& quoted = t[uninstallStringValue];
  quoted.assign("\"");
  quoted.append(lwFolder);
  quoted.append(uninstallerName);
  // The icon is the uninstaller's path, the quotes left out.
  t[displayIconValue].assign(quoted.view().substr(1));
  t[displayIconValue].append(iconIndex);
  quoted.append('"');
  t[quietUninstallStringValue].assign(quoted.view());
  t[quietUninstallStringValue].append(quietOption);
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
