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
// Every file is first written as <file> + "~lwnew" and flushed; the commit renames an existing
// <file> to <file> + "~lwold" and the staged one to <file> (or, where hard links and MoveFileExA
// exist, links <file> + "~lwold" to the old file and replaces <file> by the staged one in one
// step; the journal reads the same either way). When every rename is done the line
// "DONE" is appended and flushed: from then on the run counts as complete, and what is left to do
// (removing the backups, then the folders a removal emptied, then the journal) is finished, never
// undone. A removal (app/removal/removal_run.h) is a run of "X" and "R" steps, an "N" step for its
// list of kept files and "E" folders. Without "DONE" the run is rolled back in reverse order. Every
// step of both ways can be repeated, so a start that is cut off itself is taken up again by the
// next one.
//
// The pure part composes and reads the text. A journal whose head line is not journalHead, or
// that holds any other line, is not acted upon (readJournal gives false); paths are taken as
// written, without their line ends.
//
// Win32: writeWholeFileAs writes a file in one piece, checking the creation, every byte, the flush
// and the close, and on failure gives the failure text (describeFailure with the system's text of
// the failing call); replaceWholeFile writes a file whole under its staged name and swaps it in,
// keeping the old one until the new one is in place, so that a kill leaves the old file or the new
// one, never a cut one. recoverInterruptedRun finishes or rolls back what a journal in lwFolder
// records, and always comes to an end: a step at a path that names nothing (gone, or a name that
// cannot exist) needs no undoing; a step that cannot be undone yet (a file held open) keeps the
// journal for the next start (notYet); a journal that cannot be understood is renamed to
// keptJournalName, with a number after it when that name is taken, and the run goes on without
// it (keptAside), touching none of the backups it may name.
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
// (keepInTheWay).
inline constexpr const char keptBackupSuffix[] = "~lwkept";

inline constexpr char folderStep = 'D';
inline constexpr char createdStep = 'N';
inline constexpr char replacedStep = 'R';
inline constexpr char removedStep = 'X';
inline constexpr char emptiedStep = 'E';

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

void stagedName(Text& out, std::string_view path);
void backupName(Text& out, std::string_view path);
// The same, for the texts the run holds.
void stagedName(Text& out, const Text& path);
void backupName(Text& out, const Text& path);

}  // namespace InstallJournal

// Win32. writeWholeFileAs writes path whole and names shown in its failure text (the target of a
// staged file).
bool readWholeFile(const Text& path, Text& out, std::uint32_t& error);
bool writeWholeFileAs(const Text& path, std::string_view shown, const void* data,
                      std::uint32_t size, std::uint32_t attributes, Text& failure);
// writeWholeFileAs in two halves, so that many files can be written before they are flushed: a
// flush then mostly finds the data on its way to the disk already, and costs little. openAndWrite
// gives the open handle (null on failure, the failure text set), with append the data written at
// the end of a file that is there; flushAndClose flushes, closes and sets the attributes;
// closeUnflushed lets go of a handle after a failure elsewhere.
void* openAndWrite(const Text& path, std::string_view shown, const void* data, std::uint32_t size,
                   Text& failure, bool append = false);
bool flushAndClose(void* handle, const Text& path, std::string_view shown, std::uint32_t attributes,
                   Text& failure);
void closeUnflushed(void* handle);
bool replaceWholeFile(const Text& path, std::string_view content, std::uint32_t attributes,
                      Text& failure);
// A relative path resolves against the installer's folder, which is then made the working folder;
// an absolute one needs nothing (every change of folder costs the system a walk of its path).
void enterFolderFor(std::string_view path);
void enterFolderFor(const Text& path);  // the same, for the texts the run holds
// A file opened as the run opens them (attributes normal, no security), the last error cleared
// first so that a failure's code is its own; null when it cannot be.
void* openFile(const Text& path, std::uint32_t access, std::uint32_t share,
               std::uint32_t disposition);
// The system's text of an error code (empty when it has none).
void systemErrorText(Text& out, std::uint32_t code);
// describeFailure (app/install/installation_run.h) with the system's text of code.
void describeSystemFailure(Text& out, const char* action, std::string_view path,
                           std::uint32_t code);
// The last error of a call that failed; fallback when the call set none (a write that stopped
// short without one ran out of room).
std::uint32_t lastErrorOr(std::uint32_t fallback);
// describeSystemFailure with the last error of the call that failed, ERROR_ACCESS_DENIED when it
// set none.
void describeLastFailure(Text& out, const char* action, std::string_view path);
void describeLastFailure(Text& out, const char* action, const Text& path);
// The commit of one journal step whose staged file (if any) is written: an "X" file renamed to
// its backup name; an "N" file's staged one renamed into place; an "R" file renamed to its
// backup and its staged one into place,
// or, where oneStep allows it (not for a read-only file) on the NT family from Windows 2000 on,
// the old file given a second name as its backup (a hard link) and replaced by the staged one in
// one step, so the file is never missing, not even for an instant (a start in that instant would
// not find the tools file's entry); the two renames where that way is not open (a volume without
// hard links). A backup found in the way (an earlier run's that it could not remove, or one that a
// journal kept aside names) is kept as <file>~lwkept first, numbered when that name is taken.
bool commitStep(char kind, const Text& target, bool oneStep, Text& failure);
// The journal written whole under its staged name and renamed into place; then, once every rename
// is done, the line "DONE" appended and flushed.
bool placeJournal(const Text& journalPath, std::string_view journal, Text& failure);
bool markJournalDone(const Text& journalPath, Text& failure);
// A backup or staged name that a run finds in its way, kept as <file>~lwkept (numbered when that
// name is taken) where no run touches it; false when it cannot be. A backup in the way was left by
// an earlier run that could not remove it, or is named by a journal that could not be read, and
// may be all that is left of a file. A staged name in the way is never written: it may be a link
// or a second name (a hard link) of a file elsewhere, which a rename moves away whole, on its own.
static_assert(sizeof InstallJournal::stagedSuffix == sizeof InstallJournal::backupSuffix);
bool keepInTheWay(const Text& path);
// How much of path (a file or a folder) lies in a folder the user named: the longer of pbFolder
// and lwFolder (each ending with a backslash, or empty) that holds path or is it, 0 when neither
// does. Every folder of path after that length is one the run reaches by itself, and must not be
// a link (app/install/installation_run.h says which folders a run may take as links).
std::size_t namedLength(std::string_view path, std::string_view pbFolder,
                        std::string_view lwFolder);
// Whether path (without a backslash at its end) names a link: a reparse point, as Windows reports
// symbolic links and junctions.
bool isLink(const Text& path);
// The folders that a run or a removal looks below for links, and the folder it last found free of
// them. freeOfLinks: whether no folder of path that a run reaches by itself (below pbFolder and
// lwFolder: namedLength, app/install/installation_run.h) is a link; a path that ends with a
// backslash is one of its folders. Asked from the top; when one is, link is the first one found,
// without its backslash. The folder last found free is not asked again for the next file in it
// (files come grouped by folder).
struct LinkWalk {
  std::string_view pbFolder, lwFolder;
  Text checked;
  bool freeOfLinks(std::string_view path, Text& link);
};
// Removes an empty folder (with or without its backslash), unless it is a link: the link stays.
void removeRealFolder(std::string_view folder);
enum class Recovery : std::uint8_t {
  nothingLeft,  // no journal, or its run rolled back or finished
  notYet,       // a step cannot be undone or finished yet: the journal stays for the next start
  keptAside,    // a journal that cannot be understood, renamed; nothing of it was restored
};
// With keptAside, kept (when given) names the journal's new path. A step whose way leads through a
// link below lwFolder or pbFolder (freeOfLinks; pbFolder may be empty where it is not known) is
// passed over, and the log says so: the link came after the run that wrote the journal, which goes
// through none, and whatever lies behind it is not the run's.
Recovery recoverInterruptedRun(std::string_view lwFolder, std::string_view pbFolder = {},
                               Text* kept = nullptr);
// recoverInterruptedRun for lwFolder (and pbFolder, where known), with the notice of a journal it
// kept aside; false when a step cannot be undone or finished yet (the journal stays for the next
// start).
bool recoverReportingKept(std::string_view lwFolder, std::string_view pbFolder);
