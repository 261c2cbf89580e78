/*
 * Walks the record twice: first for the PureBasic folder, the tools file and the command, then for
 * the files and folders that are checked against them. Each file name or link goes through
 * Planned, so the first list to take it keeps it and the order of the steps decides: recorded
 * files, the installation's own files, links, then whatever else lies in the folder. The tools
 * file is planned last, from what the first walk found. recordedFiles and planRemoval must agree
 * on which lines are file lines, since the states are matched by position alone.
 */
#include "app/removal/removal_plan.h"

#include "app/install/install_record.h"
#include "app/install/installation_run.h"
#include "app/program/messages.h"
#include "app/purebasic/api_list.h"
#include "app/purebasic/settings_file.h"
#include "app/purebasic/tools_menu.h"
#include "app/transaction/journal.h"
#include "runtime/name_set.h"
#include "runtime/path_parts.h"
#include "runtime/preference_scan.h"

namespace RemovalPlan {

namespace {
using InstallRecord::RecordLine;

// Shared by recordedFiles and planRemoval: a kind counted in only one of them would pair every
// later file with another file's state.
bool isFileLine(char kind) {
  return kind == InstallRecord::fileLine || kind == InstallRecord::leftOverLine ||
         kind == InstallRecord::helperLine || kind == InstallRecord::movedHelpLine;
}

// Compares characters only: "C:\LW" would also match "C:\LW2\a", which a backslash at the end of
// folder rules out.
bool startsWithName(std::string_view path, std::string_view folder) {
  return path.size() >= folder.size() &&
         PreferenceScan::sameName(path.substr(0, folder.size()), folder);
}

bool listed(const TextList& list, std::string_view path) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (PreferenceScan::sameName(list[i], path)) return true;
  return false;
}

// A folder below base (both end with a backslash), its relative part safe.
bool folderBelow(std::string_view folder, std::string_view base) {
  if (folder.empty() || folder.back() != '\\') return false;
  // Without its last backslash "C:\LW\Help\" leaves "Help" to be checked as a safe name. The base
  // itself, "C:\LW\", becomes shorter than the base and is refused.
  return safelyBelow(folder.substr(0, folder.size() - 1), base);
}

// Where a recorded file may be: the places an installation writes.
bool allowedFile(const RecordLine& line, std::string_view lwFolder, std::string_view pbFolder) {
  if (line.kind == InstallRecord::fileLine || line.kind == InstallRecord::leftOverLine)
    return safelyBelow(line.text, lwFolder);
  // An empty folder is a prefix of every path, so the tests below would accept a relative
  // "Residents\x".
  if (pbFolder.empty()) return false;
  std::string_view path = line.text;
  // The moved help file has one exact path. sizeof counts the closing zero, hence the - 1: 17
  // characters must follow pbFolder.
  if (line.kind == InstallRecord::movedHelpLine)
    return path.size() == pbFolder.size() + sizeof movedHelpFile - 1 &&
           startsWithName(path, pbFolder) &&
           PreferenceScan::sameName(path.substr(pbFolder.size()), movedHelpFile);
  if (!startsWithName(path, pbFolder)) return false;
  std::string_view rest = path.substr(pbFolder.size());
  for (std::string_view folder :
       {std::string_view(residentsFolder), std::string_view(userLibrariesFolder)}) {
    if (!startsWithName(rest, folder)) continue;
    std::string_view name = rest.substr(folder.size());
    // A separator of either kind would mean a subfolder; only files directly in the two folders
    // pass.
    return name.find('\\') == std::string_view::npos && name.find('/') == std::string_view::npos &&
           InstallationRun::isSafePackPath(name);
  }
  return false;
}

// Counts backslashes: "C:\LW\" gives 2 and "C:\LW\Help\" gives 3, so a subfolder sorts before its
// parent and is gone when the parent's turn comes.
std::size_t depth(std::string_view folder) {
  std::size_t n = 0;
  for (char c : folder) n += c == '\\';
  return n;
}

// Deepest first; folders of the same depth keep their order.
void addFolderSorted(TextList& folders, std::string_view folder) {
  if (listed(folders, folder)) return;
  folders.append(folder);
  // The list is already in order, so the new folder only moves forward past shallower ones: added
  // to depths 4 and 2, a 3 swaps once and stops behind the 4.
  for (std::size_t i = folders.size() - 1; i > 0 && depth(folders[i - 1]) < depth(folders[i]);
       --i) {
    Text t = static_cast<Text&&>(folders[i]);
    folders[i] = static_cast<Text&&>(folders[i - 1]);
    folders[i - 1] = static_cast<Text&&>(t);
  }
}

// The bytes a run writes into a tools file it creates, once the entry is taken out again.
void createdHead(Text& out, std::string_view command) {
  std::string_view folder = command;
  constexpr std::string_view program = ToolsMenu::mainProgram;
  // The command is the folder with the program's name behind it: "C:\LW\LibWeave.exe" less 12
  // characters gives "C:\LW\". Registering into no file and taking the entry out again then gives
  // the bytes to compare with.
  if (folder.size() >= program.size()) folder.remove_suffix(program.size());
  Text created;
  ToolsMenu::registration(created, {}, false, folder);
  if (!ToolsMenu::unregistration(out, created.view(), command)) out.clear();
}

void planTools(const Facts& facts, Plan& plan, std::string_view command, bool created) {
  if (plan.toolsFile.empty() || command.empty() || !facts.toolsExists) return;
  if (!ToolsMenu::unregistration(plan.toolsContent, facts.toolsBytes, command)) {
    plan.toolsContent.clear();
    return;
  }
  Text head;
  if (created) createdHead(head, command);
  // An empty head means that none could be formed; it must not count as equal to empty content, or
  // the file would be planned for removal.
  plan.tools = created && !head.empty() && head.view() == plan.toolsContent.view()
                   ? ToolsChange::remove
                   : ToolsChange::rewrite;
  if (plan.tools == ToolsChange::remove) plan.toolsContent.clear();
}
}  // namespace

bool safelyBelow(std::string_view path, std::string_view folder) {
  // The size test refuses the folder itself, so the relative part is not empty.
  return endsWithBackslash(folder) && path.size() > folder.size() && startsWithName(path, folder) &&
         InstallationRun::isSafePackPath(path.substr(folder.size()));
}

void recordedFiles(std::string_view record, TextList& files) {
  files.clear();
  std::size_t pos = 0;
  RecordLine line;
  // Lines that planRemoval will refuse are listed too; leaving them out here would shift the
  // states of the files after them.
  while (InstallRecord::nextRecordLine(record, pos, line))
    if (isFileLine(line.kind)) files.append(line.text);
}

namespace {
// The names planned so far, removed or kept, each asked in constant time: an installation of
// thousands of files would otherwise walk both lists once for each recorded file and each file
// below lwFolder. A name is planned once, as one or the other. Where the set could not get its
// memory, the lists are walked as before.
struct Planned {
  Plan& plan;
  NameSet names;
  Planned(Plan& p, std::size_t most) : plan(p), names(most) {}
  bool has(std::string_view path) const {
    return names.ready() ? names.contains(path)
                         : listed(plan.remove, path) || listed(plan.kept, path);
  }
  // The set views the list's own copy, which stays where it is as the list grows.
  void add(TextList& list, std::string_view path) {
    // The name enters the set only once the list holds it. A view of path itself would not last,
    // as callers pass buffers they fill again, such as ours in planRemoval.
    if (list.append(path)) names.exchange(list[list.size() - 1], 0);
  }
};
}  // namespace

bool planRemoval(const Facts& facts, Plan& plan) {
  // Emptied before the record is checked, so that a refused record leaves nothing of an earlier
  // plan.
  plan.remove.clear();
  plan.kept.clear();
  plan.folders.clear();
  plan.toolsFile.clear();
  plan.tools = ToolsChange::none;
  plan.toolsContent.clear();
  if (!InstallRecord::readRecord(facts.record)) return false;
  std::string_view lw = facts.lwFolder;
  std::string_view pbFolder, command;
  bool created = false;
  std::size_t pos = 0, file = 0;
  RecordLine line;
  // A file or folder line may stand before the line that names pbFolder, so these values are
  // gathered first. Of repeated lines the last one counts.
  while (InstallRecord::nextRecordLine(facts.record, pos, line)) {
    switch (line.kind) {
      case InstallRecord::pbFolderLine: pbFolder = line.text; break;
      case InstallRecord::toolsFileLine: plan.toolsFile.assign(line.text); break;
      case InstallRecord::commandLine: command = line.text; break;
      case InstallRecord::toolsCreatedLine: created = true; break;
      default: break;
    }
  }
  // Room for the most names that can be planned: one for each recorded file, each file and link
  // below lwFolder, and the six known names, which the 8 covers.
  std::size_t most = facts.states.size() + 8;
  if (facts.filesBelow) most += facts.filesBelow->size();
  if (facts.linksBelow) most += facts.linksBelow->size();
  Planned planned(plan, most);
  pos = 0;
  while (InstallRecord::nextRecordLine(facts.record, pos, line)) {
    if (line.kind == InstallRecord::folderLine) {
      if (folderBelow(line.text, lw) || (!pbFolder.empty() && folderBelow(line.text, pbFolder)))
        addFolderSorted(plan.folders, line.text);
      continue;
    }
    if (!isFileLine(line.kind)) continue;
    // The index moves on for every file line, even one refused below. A file without a state
    // counts as not there and is not planned.
    FileState state = file < facts.states.size() ? facts.states[file] : FileState{};
    ++file;
    if (!allowedFile(line, lw, pbFolder) || PreferenceScan::sameName(line.text, facts.spared) ||
        planned.has(line.text))
      continue;
    // Asked before exists, since nothing behind a link is looked at. With linkEnd 10,
    // "C:\LW\Help\a.txt" keeps "C:\LW\Help", once for all files behind it.
    if (state.linkEnd && state.linkEnd <= line.text.size()) {
      std::string_view link = line.text.substr(0, state.linkEnd);
      if (!planned.has(link)) planned.add(plan.kept, link);
      continue;
    }
    if (!state.exists) continue;
    bool same = state.size == line.size && state.crc == line.crc;
    planned.add(same ? plan.remove : plan.kept, line.text);
  }
  // Shallower than every folder below it, lwFolder lands behind them all.
  addFolderSorted(plan.folders, lw);

  // The files every installation has, known by name.
  Text ours;
  for (std::string_view name :
       {std::string_view(ApiList::fileName), std::string_view(ApiList::libraryListName),
        std::string_view(ApiList::functionListName), std::string_view(SettingsFile::fileName),
        std::string_view(keptListName), std::string_view(InstallRecord::fileName)}) {
    ours.assign(lw);
    ours.append(name);
    // Comes before the walk over filesBelow, which would list these files as kept. One that the
    // record already planned stays as decided there.
    bool there = facts.filesBelow && listed(*facts.filesBelow, ours);
    if (there && !planned.has(ours)) planned.add(plan.remove, ours);
  }
  if (facts.linksBelow)
    for (std::size_t i = 0; i < facts.linksBelow->size(); ++i)
      if (!planned.has((*facts.linksBelow)[i])) planned.add(plan.kept, (*facts.linksBelow)[i]);
  if (facts.filesBelow) {
    ours.assign(lw);
    ours.append(InstallJournal::fileName);  // a journal is finished or undone before this
    for (std::size_t i = 0; i < facts.filesBelow->size(); ++i) {
      std::string_view path = (*facts.filesBelow)[i];
      if (planned.has(path) || PreferenceScan::sameName(path, facts.spared) ||
          PreferenceScan::sameName(path, ours))
        continue;
      planned.add(plan.kept, path);
    }
  }
  planTools(facts, plan, command, created);
  return true;
}

void removalText(Text& out, std::string_view lwFolder, const TextList& keptFiles) {
  out.assign(msg::removedText);
  out.append(' ');
  out.append(lwFolder);
  out.append('.');
  if (keptFiles.size() == 0) return;
  out.append('\n');
  out.append(msg::keptText);
  for (std::size_t i = 0; i < keptFiles.size(); ++i) {
    out.append('\n');
    out.append(keptFiles[i]);
  }
}

}  // namespace RemovalPlan
