// The installation journal: what a run is about to change, kept in lwFolder + "LibWeave.journal"
// so that a run cut off at any instant (killed, power lost) is rolled back, or finished, by the
// next start of the installer (or of the uninstaller) before it does anything else.
//
// A run writes the journal whole before it changes anything below lwFolder or pbFolder (under a
// staged name, flushed, then renamed into place), one line per step:
//   "D <folder>"  a folder the run creates            (rolled back: removed when empty)
//   "N <file>"    a file the run creates               (rolled back: removed)
//   "R <file>"    a file the run replaces              (rolled back: its backup put back)
//   "X <file>"    a file the run removes               (rolled back: its backup put back)
//   "E <folder>"  a folder a removal empties           (finished: removed when empty)
//   "S <folder>"  a folder the run creates whole        (rolled back: removed when empty, under
//                 both names)
// An "S" folder is created as <folder> + "~lwnew" (its last separator preceded by the suffix,
// inStagedFolder) and renamed into place at the commit; until then the "D" folders and "N" files
// inside it are written inside the staged folder under their own names, with nothing of theirs to
// rename (a rollback removes them under both paths).
// Every other file is first written as <file> + "~lwnew" and flushed; the commit renames an
// existing <file> to <file> + "~lwold" and the staged one to <file> (or, where hard links and
// MoveFileExA exist, links <file> + "~lwold" to the old file and replaces <file> by the staged one
// in one step; the journal reads the same either way). When every rename is done the line "DONE" is
// appended and flushed: from then on the run counts as complete, and what is left to do (removing
// the backups, then the folders a removal emptied, then the journal) is finished, never undone. A
// removal (app/removal/removal_run.h) is a run of "X" and "R" steps, an "N" step for its list of
// kept files and "E" folders. Without "DONE" the run is rolled back in reverse order. Every step of
// both ways can be repeated, so a start that is cut off itself is taken up again by the next one.
//
// The pure part composes and reads the text. A journal whose head line is not journalHead, or
// that holds any other line, is not acted upon (readJournal gives false); paths are taken as
// written, without their line ends.
//
// The steps themselves (staging, commit, rollback, finish, recovery) are app/transaction/
// transaction.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace InstallJournal {

inline constexpr const char fileName[] = "LibWeave.journal";
inline constexpr const char keptJournalName[] = "LibWeave.journal.failed";
inline constexpr const char journalHead[] = "LibWeave installation journal 1";
inline constexpr const char doneLine[] = "DONE";
inline constexpr const char stagedSuffix[] = "~lwnew";
inline constexpr const char backupSuffix[] = "~lwold";
// A backup that a commit finds in its way (an earlier run's, or one that a journal kept aside
// names), or a staged name that a run finds taken, renamed so that no run takes it for its own
// (app/transaction/transaction.h).
inline constexpr const char keptBackupSuffix[] = "~lwkept";

inline constexpr char folderStep = 'D';
inline constexpr char createdStep = 'N';
inline constexpr char replacedStep = 'R';
inline constexpr char removedStep = 'X';
inline constexpr char emptiedStep = 'E';
inline constexpr char stagedFolderStep = 'S';

struct JournalStep {
  char kind = 0;
  std::string_view path;
};

// The line texts of the journal and of the installation record: a head line, then lines of a
// kind letter and a text, each ending in CR LF. nextCrLfLine gives the line at pos (without its
// CR LF) and moves pos past it; false at the end of the text; a last line without CR LF runs to
// the end. openCrLfText checks that text begins with the line head and that its last line ends
// with CR LF (a text cut inside its last line is not one of this form), and sets pos after the
// head line. startCrLfText begins a text with its head line; appendKindLine appends
// "<kind> <text>" CR LF, or "<kind>" CR LF alone for an empty text.
bool nextCrLfLine(std::string_view text, std::size_t& pos, std::string_view& line);
bool openCrLfText(std::string_view text, std::string_view head, std::size_t& pos);
void startCrLfText(Text& out, std::string_view head);
void appendKindLine(Text& out, char kind, std::string_view text);

// The head line, CR LF.
void startJournal(Text& journal);
// "<kind> <path>" CR LF.
void appendStep(Text& journal, char kind, std::string_view path);

struct JournalContent {
  bool done = false;
  std::size_t steps = 0;
};
// Checks the whole text; false for anything but a journal of this form. With steps given (room
// for as many as a first call counted), each step is put there in journal order.
bool readJournal(std::string_view journal, JournalContent& content, JournalStep* steps = nullptr);
// The steps one by one from pos (start at 0); false after the last one.
bool nextStep(std::string_view journal, std::size_t& pos, JournalStep& step);

// The path that path (inside folder, or folder itself; folder ends with its separator) has while
// folder is staged: folder's last separator preceded by stagedSuffix.
void inStagedFolder(Text& out, std::string_view path, std::string_view folder);
void stagedName(Text& out, std::string_view path);
void backupName(Text& out, std::string_view path);
// The same, for the texts the run holds.
void stagedName(Text& out, const Text& path);
void backupName(Text& out, const Text& path);

}  // namespace InstallJournal
