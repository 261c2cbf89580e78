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

}  // namespace UninstallEntry
