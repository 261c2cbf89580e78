#include "app/transaction/journal.h"

namespace InstallJournal {

namespace {
constexpr std::string_view lineEnd = "\r\n";

bool isStepKind(char c) {
  return c == folderStep || c == createdStep || c == replacedStep || c == removedStep ||
         c == emptiedStep || c == stagedFolderStep;
}
}  // namespace

bool nextCrLfLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  std::size_t end = text.find(lineEnd, pos);
  if (end == std::string_view::npos) {
    line = text.substr(pos);
    pos = text.size();
  } else {
    line = text.substr(pos, end - pos);
    pos = end + lineEnd.size();
  }
  return true;
}

bool openCrLfText(std::string_view text, std::string_view head, std::size_t& pos) {
  pos = 0;
  std::string_view line;
  return nextCrLfLine(text, pos, line) && line == head && text.size() >= lineEnd.size() &&
         text.substr(text.size() - lineEnd.size()) == lineEnd;
}

void startCrLfText(Text& out, std::string_view head) {
  out.assign(head);
  out.append(lineEnd);
}

void appendKindLine(Text& out, char kind, std::string_view text) {
  out.append(kind);
  if (!text.empty()) {
    out.append(' ');
    out.append(text);
  }
  out.append(lineEnd);
}

void startJournal(Text& journal) {
  startCrLfText(journal, journalHead);
}

void appendStep(Text& journal, char kind, std::string_view path) {
  appendKindLine(journal, kind, path);
}

bool readJournal(std::string_view journal, JournalContent& content, JournalStep* steps) {
  content = JournalContent{};
  std::size_t pos = 0;
  std::string_view line;
  if (!openCrLfText(journal, journalHead, pos)) return false;
  while (nextCrLfLine(journal, pos, line)) {
    if (content.done) return false;  // nothing follows "DONE"
    if (line == doneLine) {
      content.done = true;
      continue;
    }
    if (line.size() < 3 || !isStepKind(line[0]) || line[1] != ' ') return false;
    if (steps) steps[content.steps] = JournalStep{line[0], line.substr(2)};
    ++content.steps;
  }
  return true;
}

bool nextStep(std::string_view journal, std::size_t& pos, JournalStep& step) {
  std::string_view line;
  if (pos == 0 && !nextCrLfLine(journal, pos, line)) return false;  // the head line
  while (nextCrLfLine(journal, pos, line)) {
    if (line.size() < 3 || !isStepKind(line[0]) || line[1] != ' ') continue;
    step.kind = line[0];
    step.path = line.substr(2);
    return true;
  }
  return false;
}

void inStagedFolder(Text& out, std::string_view path, std::string_view folder) {
  out.assign(folder.substr(0, folder.size() - 1));
  out.append(stagedSuffix);
  out.append(path.substr(folder.size() - 1));
}

void stagedName(Text& out, std::string_view path) {
  out.assign(path);
  out.append(stagedSuffix);
}

void backupName(Text& out, std::string_view path) {
  out.assign(path);
  out.append(backupSuffix);
}

void stagedName(Text& out, const Text& path) {
  stagedName(out, path.view());
}

void backupName(Text& out, const Text& path) {
  backupName(out, path.view());
}

}  // namespace InstallJournal
