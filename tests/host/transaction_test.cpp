// The transaction on the host's file system (runtime/host_file_system.cpp), against real
// files in a folder of its own: each case lays out the files a run left, with its journal, and
// compares every file and folder after the recovery; then the commit of each kind of step, the
// staging past a name in the way, and a settings file swapped in whole.
#include "app/transaction/transaction.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace InstallJournal;
namespace fs = std::filesystem;

namespace {

// A file's content, or folder for a folder.
const std::string folder = "<folder>";
using Tree = std::map<std::string, std::string>;

// A folder on the real file system for one case, emptied at the start and removed at the end. Pass
// it by reference: a copy would remove the folder when it is destroyed. The process id in the name
// keeps test runs at the same time apart, and two workspaces alive at once in one test need
// different names.
struct Workspace {
  fs::path root;
  explicit Workspace(const std::string& name) {
    root = fs::temp_directory_path() / ("lw-tx-" + std::to_string(getpid()) + "-" + name);
    // A killed run leaves its folder behind, and a later process can get the same id. Whatever was
    // still here would show up in now().
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Workspace() { fs::remove_all(root); }
  // The folder text as a run holds it: ending with its separator.
  std::string dir() const { return root.string() + "/"; }
  // A slash at the end of the relative path stays in the result, and the folder steps are written
  // with one: at("docs/") ends with the separator.
  std::string at(const std::string& relative) const { return dir() + relative; }
  // Makes missing parent folders, so a tree laid out may name just its files. now() lists the
  // folders too, so an expected tree has to name them: laying helper/lib.dll reads back as helper
  // and helper/lib.dll.
  void lay(const Tree& tree) const {
    for (const auto& [path, content] : tree) {
      if (content == folder) {
        fs::create_directories(root / path);
        continue;
      }
      fs::create_directories((root / path).parent_path());
      // The stream is a temporary, closed at the end of this statement, so the content is written
      // out before the tested code looks at it. A file already there is overwritten.
      std::ofstream(root / path, std::ios::binary) << content;
    }
  }
  // Reads back the whole workspace, with paths relative to its root. The walk has no fixed order,
  // but the map sorts by path, so two trees compare directly. A leftover of any name makes the
  // comparison fail, which is how the cases notice a staged file or a backup that should be gone.
  Tree now() const {
    Tree out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      std::string relative = fs::relative(e.path(), root).string();
      if (e.is_directory()) {
        out[relative] = folder;
        continue;
      }
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream s;
      // For an empty file this sets the fail bit of s, since no character was inserted, but str()
      // still gives the empty text.
      s << in.rdbuf();
      out[relative] = s.str();
    }
    return out;
  }
};

// One step as the journal has it, a letter and a path. The path is only pointed at, so its text
// must outlive the step.
struct Step {
  char kind;
  const char* path;  // below the workspace
};

// Builds the journal with startJournal and appendStep, so the cases need not spell out its format.
// The steps get full paths in the workspace. DONE has to be the last line: with another line after
// it the recovery does not accept the journal.
std::string journalOf(const Workspace& w, const std::vector<Step>& steps, bool done) {
  Text j;
  startJournal(j);
  for (const Step& s : steps) appendStep(j, s.kind, w.at(s.path));
  if (done) j.append("DONE\r\n");
  return std::string(j.view());
}

// Gives the result as a word, so a failed comparison prints a name and not a bare number. The
// switch has no default label, which lets a compiler warn when a value of Recovery has no case
// here.
const char* recoveryName(Recovery r) {
  switch (r) {
    case Recovery::nothingLeft: return "nothingLeft";
    case Recovery::notYet: return "notYet";
    case Recovery::keptAside: return "keptAside";
  }
  return "?";
}

TEST(Transaction, RecoveryRollsBackOrFinishesWhatTheJournalSays) {
  // Longer than the 255 bytes that common Linux file systems allow for one name, so looking it up
  // fails in another way than for a missing file. It has to outlive the cases, which keep a
  // pointer to its text.
  const std::string longName(300, 'x');
  struct Case {
    const char* name;
    Tree before;
    std::vector<Step> steps;
    bool done;
    Tree after;
  };
  // Without DONE the run is undone. A new file N goes, with its staged ~lwnew. For R and X a
  // ~lwold backup returns to its name; where there is none, the file was not touched yet and
  // stays. A folder D goes only if empty, so its files have to go first although the journal names
  // the folder before them. With DONE the files stay, the backups go, and the folders E go if they
  // are empty. E has no effect without DONE.
  const Case cases[] = {
      {.name = "a new file and its staged one go",
       .before = {{"a.txt", "new"}, {"b.txt~lwnew", "staged"}},
       .steps = {{'N', "a.txt"}, {'N', "b.txt"}},
       .done = false,
       .after = {}},
      {.name = "a replaced file gets its backup back",
       .before = {{"b.txt", "new"}, {"b.txt~lwold", "old"}},
       .steps = {{'R', "b.txt"}},
       .done = false,
       .after = {{"b.txt", "old"}}},
      {.name = "a file staged but not yet committed stays as it was",
       .before = {{"b.txt", "old"}, {"b.txt~lwnew", "new"}},
       .steps = {{'R', "b.txt"}},
       .done = false,
       .after = {{"b.txt", "old"}}},
      {.name = "a removed file is put back",
       .before = {{"c.txt~lwold", "old"}},
       .steps = {{'X', "c.txt"}},
       .done = false,
       .after = {{"c.txt", "old"}}},
      {.name = "a folder the run made goes when empty; one with the user's file stays",
       .before = {{"sub", folder},
                  {"sub/new.txt", "n"},
                  {"mine", folder},
                  {"mine/x~lwnew", "s"},
                  {"mine/user.txt", "u"}},
       .steps = {{'D', "sub/"}, {'D', "mine/"}, {'N', "sub/new.txt"}, {'N', "mine/x"}},
       .done = false,
       .after = {{"mine", folder}, {"mine/user.txt", "u"}}},
      {.name = "a finished run loses its backups and keeps its files",
       .before = {{"b.txt", "new"}, {"b.txt~lwold", "old"}, {"c.txt~lwold", "gone"}, {"n", "n"}},
       .steps = {{'R', "b.txt"}, {'X', "c.txt"}, {'N', "n"}},
       .done = true,
       .after = {{"b.txt", "new"}, {"n", "n"}}},
      {.name = "the folders a removal emptied go after DONE, unless the user's file holds one",
       .before = {{"gone", folder}, {"gone/f~lwold", "f"}, {"keep", folder}, {"keep/u", "u"}},
       .steps = {{'X', "gone/f"}, {'E', "gone/"}, {'E', "keep/"}},
       .done = true,
       .after = {{"keep", folder}, {"keep/u", "u"}}},
      {.name = "a finished run's emptied folders are not rolled back, nor made again",
       .before = {{"f", "f"}},
       .steps = {{'E', "e/"}, {'D', "d/"}},
       .done = false,
       .after = {{"f", "f"}}},
      // A folder made whole under its staged name: cut off before its commit, its files and
      // folders are inside the staged one; after it, under their own names. Either way they go,
      // and a file of the user's that came meanwhile keeps its folder.
      {.name = "a staged folder cut off before its commit goes with everything in it",
       .before = {{"docs~lwnew", folder},
                  {"docs~lwnew/p1.html", "1"},
                  {"docs~lwnew/sub", folder},
                  {"docs~lwnew/sub/p2.html", "2"},
                  {"top.txt~lwnew", "t"}},
       .steps = {{'S', "docs/"},
                 {'D', "docs/sub/"},
                 {'N', "docs/p1.html"},
                 {'N', "docs/sub/p2.html"},
                 {'N', "docs/sub/p3.html"},
                 {'N', "top.txt"}},
       .done = false,
       .after = {}},
      {.name = "a staged folder renamed into place goes when the run is rolled back",
       .before = {{"docs", folder},
                  {"docs/p1.html", "1"},
                  {"docs/sub", folder},
                  {"docs/sub/p2.html", "2"},
                  {"docs/sub/mine.txt", "u"}},
       .steps =
           {{'S', "docs/"}, {'D', "docs/sub/"}, {'N', "docs/p1.html"}, {'N', "docs/sub/p2.html"}},
       .done = false,
       .after = {{"docs", folder}, {"docs/sub", folder}, {"docs/sub/mine.txt", "u"}}},
      {.name = "a finished run's staged folder stays in place",
       .before =
           {{"docs", folder}, {"docs/p1.html", "1"}, {"b.txt", "new"}, {"b.txt~lwold", "old"}},
       .steps = {{'S', "docs/"}, {'N', "docs/p1.html"}, {'R', "b.txt"}},
       .done = true,
       .after = {{"docs", folder}, {"docs/p1.html", "1"}, {"b.txt", "new"}}},
      {.name = "only the steps' own names go from a staged folder",
       .before = {{"docs~lwnew", folder}, {"docs~lwnew/p1.html", "1"}, {"docs~lwnew/x.txt", "x"}},
       .steps = {{'S', "docs/"}, {'N', "docs/p1.html"}},
       .done = false,
       .after = {{"docs~lwnew", folder}, {"docs~lwnew/x.txt", "x"}}},
      {.name = "a step at a name that cannot be there never blocks",
       .before = {{"a.txt", "a file, where the steps see a folder"}},
       .steps = {{'R', "a.txt/inside"}, {'X', "a.txt/gone"}, {'N', longName.c_str()}},
       .done = false,
       .after = {{"a.txt", "a file, where the steps see a folder"}}},
      {.name = "a journal of steps of which none was taken leaves everything",
       .before = {{"user.txt", "u"}},
       .steps = {{'D', "new/"}, {'N', "new/a"}, {'R', "user.txt"}},
       .done = false,
       .after = {{"user.txt", "u"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Destroyed at the end of each turn, so every case starts in an empty folder although the name
    // is the same.
    Workspace w("recovery");
    w.lay(c.before);
    // The expected trees do not name the journal, so the comparison below also checks that the
    // recovery has removed it.
    w.lay({{fileName, journalOf(w, c.steps, c.done)}});
    Recovery r = recoverInterruptedRun(w.dir());
    EXPECT_STREQ(recoveryName(r), "nothingLeft");
    EXPECT_EQ(w.now(), c.after);
    // Taken up again, a finished recovery finds nothing left.
    EXPECT_STREQ(recoveryName(recoverInterruptedRun(w.dir())), "nothingLeft");
    EXPECT_EQ(w.now(), c.after);
  }
}

TEST(Transaction, AJournalThatCannotBeUnderstoodIsKeptAsideWithEverythingItNames) {
  struct Case {
    const char* name;
    std::string journal;
  };
  // The one cut short lacks the CR LF after b.txt, so its path may be incomplete, and acting on it
  // could hit a different file.
  const Case cases[] = {
      {"an unknown step", std::string(journalHead) + "\r\nZ what\r\n"},
      {"cut inside its last line", std::string(journalHead) + "\r\nR b.txt"},
      {"another head", "LibWeave installation journal 2\r\nR b.txt\r\n"},
      {"a line after DONE", std::string(journalHead) + "\r\nDONE\r\nR b.txt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w("aside");
    // This is the state that undoing R b.txt would change: the backup would go back and b.txt
    // would read "old" again. Both files unchanged show that no step was carried out, not even one
    // that could be read.
    const Tree before = {{"b.txt~lwold", "old"}, {"b.txt", "new"}};
    w.lay(before);
    w.lay({{fileName, c.journal}});
    Text kept;
    EXPECT_STREQ(recoveryName(recoverInterruptedRun(w.dir(), {}, &kept)), "keptAside");
    EXPECT_EQ(std::string(kept.view()), w.at(keptJournalName));
    // The journal has to be moved whole: the tree has it byte for byte at the kept name and
    // nothing at fileName.
    Tree after = before;
    after[keptJournalName] = c.journal;
    EXPECT_EQ(w.now(), after);
    // A second one takes the next free name.
    w.lay({{fileName, c.journal}});
    // kept still holds the first path, so the call has to replace that text and not add to it.
    EXPECT_STREQ(recoveryName(recoverInterruptedRun(w.dir(), {}, &kept)), "keptAside");
    EXPECT_EQ(std::string(kept.view()), w.at(std::string(keptJournalName) + "2"));
  }
}

TEST(Transaction, AJournalThatNeverCameIntoPlaceIsRemoved) {
  Workspace w("staged-journal");
  // The one step in this journal, N a, would delete the file a if it were carried out. Under its
  // staged name the journal is removed without being acted on, so the user's file stays.
  w.lay({{std::string(fileName) + stagedSuffix, "LibWeave installation journal 1\r\nN a\r\n"},
         {"a", "the user's"}});
  EXPECT_STREQ(recoveryName(recoverInterruptedRun(w.dir())), "nothingLeft");
  EXPECT_EQ(w.now(), (Tree{{"a", "the user's"}}));
}

TEST(Transaction, EachKindOfStepCommitsByRenames) {
  struct Case {
    const char* name;
    char kind;
    bool oneStep;
    Tree before;
    Tree after;
  };
  // For R, oneStep chooses between two ways, and both must end in the same tree: the new content
  // at f and the old at f~lwold. An earlier backup at that name moves to f~lwkept, or to f~lwkept2
  // if that is taken too, because the old content needs the name and the earlier one must not be
  // lost.
  const Case cases[] = {
      {"a new file", 'N', true, {{"f~lwnew", "new"}}, {{"f", "new"}}},
      {"a replaced file in one step",
       'R',
       true,
       {{"f", "old"}, {"f~lwnew", "new"}},
       {{"f", "new"}, {"f~lwold", "old"}}},
      {"a replaced file in two renames",
       'R',
       false,
       {{"f", "old"}, {"f~lwnew", "new"}},
       {{"f", "new"}, {"f~lwold", "old"}}},
      {"a removed file", 'X', true, {{"f", "old"}}, {{"f~lwold", "old"}}},
      {"an earlier backup in the way is kept",
       'R',
       false,
       {{"f", "old"}, {"f~lwnew", "new"}, {"f~lwold", "earlier"}},
       {{"f", "new"}, {"f~lwold", "old"}, {"f~lwkept", "earlier"}}},
      {"an earlier backup in the way of a link is kept",
       'R',
       true,
       {{"f", "old"}, {"f~lwnew", "new"}, {"f~lwold", "earlier"}, {"f~lwkept", "first"}},
       {{"f", "new"}, {"f~lwold", "old"}, {"f~lwkept", "first"}, {"f~lwkept2", "earlier"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w("commit");
    w.lay(c.before);
    Text failure;
    EXPECT_TRUE(commitStep(c.kind, Text(w.at("f")), c.oneStep, failure))
        << std::string(failure.view());
    EXPECT_EQ(w.now(), c.after);
  }
}

TEST(Transaction, ACommitNeverRenamesOverAFileThatCameMeanwhile) {
  Workspace w("commit-taken");
  w.lay({{"f", "someone else's"}, {"f~lwnew", "new"}});
  Text failure;
  // A plain POSIX rename replaces an existing file without an error, so the commit of a new file
  // has to notice that f is taken and fail. The message must name the path in the way.
  EXPECT_FALSE(commitStep(createdStep, Text(w.at("f")), true, failure));
  EXPECT_NE(std::string(failure.view()).find(w.at("f")), std::string::npos)
      << std::string(failure.view());
  // The staged file stays for the rollback, which removes it.
  EXPECT_EQ(w.now(), (Tree{{"f", "someone else's"}, {"f~lwnew", "new"}}));
}

TEST(Transaction, AStagedNameInTheWayIsMovedAwayWholeNeverWrittenThrough) {
  Workspace w("stage");
  fs::create_directories(w.root / "elsewhere");
  w.lay({{"elsewhere/target", "not the run's"}});
  // A second name of a file elsewhere at the staged name, and a kept one already there.
  fs::create_hard_link(w.root / "elsewhere/target", w.root / "f~lwnew");
  w.lay({{"f~lwkept", "kept before"}});
  Text failure;
  // f~lwnew and elsewhere/target are two names of one file here, so writing through the staged
  // name would change the target as well. The name is therefore moved away, to f~lwkept2 because
  // f~lwkept is taken, and a new file is made. The 3 is the length of "new".
  ASSERT_TRUE(stageFile(Text(w.at("f")), "new", 3, 0, failure)) << std::string(failure.view());
  EXPECT_EQ(w.now(), (Tree{{"elsewhere", folder},
                           {"elsewhere/target", "not the run's"},
                           {"f~lwnew", "new"},
                           {"f~lwkept", "kept before"},
                           {"f~lwkept2", "not the run's"}}));
}

TEST(Transaction, AStagedCopyTakesTheSourcesBytesAndNeverGoesOverAName) {
  Workspace w("copy");
  w.lay({{"helper/lib.dll", "library"}, {"f~lwnew", "in the way"}});
  Text source(w.at("helper/lib.dll")), failure;
  // With no bytes given and a source as the last argument, the content comes from that file. The
  // source stays where it is, as the tree below shows.
  ASSERT_TRUE(stageFile(Text(w.at("f")), nullptr, 0, 0, failure, nullptr, &source))
      << std::string(failure.view());
  EXPECT_EQ(w.now(), (Tree{{"helper", folder},
                           {"helper/lib.dll", "library"},
                           {"f~lwnew", "library"},
                           {"f~lwkept", "in the way"}}));
  // A source that is not there names itself, and nothing is left.
  Text gone(w.at("helper/gone.dll"));
  EXPECT_FALSE(stageFile(Text(w.at("g")), nullptr, 0, 0, failure, nullptr, &gone));
  EXPECT_NE(std::string(failure.view()).find("Unable to copy file " + w.at("helper/gone.dll")),
            std::string::npos)
      << std::string(failure.view());
  EXPECT_FALSE(fs::exists(w.root / "g~lwnew"));
}

// A folder made whole: created under its staged name (what is in the way there kept aside, never
// written into), a file written inside it at its path there, then the whole folder renamed into
// place, never over a name that came meanwhile.
TEST(Transaction, AFolderIsStagedWholeAndCommittedInOneRename) {
  Workspace w("stage-folder");
  w.lay({{"docs~lwnew/planted.txt", "not the run's"}});
  // A folder's path ends with its separator, and the staged name has its suffix before that: docs/
  // is staged as docs~lwnew/.
  Text docs(w.at("docs/")), failure, inside;
  ASSERT_TRUE(stageFolder(docs, failure)) << std::string(failure.view());
  // Turns a file's final path into its path inside the staged folder. The file keeps its plain
  // name there, without a ~lwnew of its own, since the rename of the folder brings it into place.
  inStagedFolder(inside, w.at("docs/p1.html"), docs);
  EXPECT_EQ(std::string(inside.view()), w.at("docs~lwnew/p1.html"));
  // The last argument says where to write, while the first is still the final path.
  ASSERT_TRUE(
      stageFile(Text(w.at("docs/p1.html")), "page", 4, 0, failure, nullptr, nullptr, &inside))
      << std::string(failure.view());
  EXPECT_EQ(w.now(), (Tree{{"docs~lwnew", folder},
                           {"docs~lwnew/p1.html", "page"},
                           {"docs~lwkept", folder},
                           {"docs~lwkept/planted.txt", "not the run's"}}));
  // A single rename carries the page along with its folder, so docs never stands there half
  // filled.
  ASSERT_TRUE(commitStagedFolder(docs, failure)) << std::string(failure.view());
  EXPECT_EQ(w.now(), (Tree{{"docs", folder},
                           {"docs/p1.html", "page"},
                           {"docs~lwkept", folder},
                           {"docs~lwkept/planted.txt", "not the run's"}}));

  Workspace taken("stage-folder-taken");
  Text other(taken.at("other/"));
  ASSERT_TRUE(stageFolder(other, failure)) << std::string(failure.view());
  // Laying this file also makes the folder "other", so its name is taken when the commit comes.
  taken.lay({{"other/someone.txt", "came meanwhile"}});
  EXPECT_FALSE(commitStagedFolder(other, failure));
  EXPECT_NE(std::string(failure.view()).find(taken.at("other")), std::string::npos)
      << std::string(failure.view());
  // Both folders stay as they were: nothing is merged into the one that came meanwhile, and the
  // staged one, empty here, keeps its staged name.
  EXPECT_EQ(
      taken.now(),
      (Tree{{"other", folder}, {"other/someone.txt", "came meanwhile"}, {"other~lwnew", folder}}));
}

TEST(Transaction, ASettingsFileIsSwappedInWhole) {
  for (bool had : {false, true}) {
    SCOPED_TRACE(had ? "replacing" : "creating");
    Workspace w("replace");
    if (had) w.lay({{"Tools.prefs", "old"}});
    Text failure;
    ASSERT_TRUE(replaceWholeFile(Text(w.at("Tools.prefs")), "new content", 0, failure))
        << std::string(failure.view());
    // The single entry also says that neither a staged file nor a backup is left, unlike after the
    // commit of an R step, which keeps f~lwold.
    EXPECT_EQ(w.now(), (Tree{{"Tools.prefs", "new content"}}));
  }
  // Where its folder is missing, nothing is written and the failure names the file.
  Workspace w("replace-missing");
  Text failure;
  EXPECT_FALSE(replaceWholeFile(Text(w.at("gone/Tools.prefs")), "x", 0, failure));
  EXPECT_NE(std::string(failure.view()).find("gone/Tools.prefs"), std::string::npos);
  // The missing folder must not be made either, since now() would list it.
  EXPECT_EQ(w.now(), Tree{});
}

TEST(Transaction, TheJournalIsPlacedThenMarkedDone) {
  Workspace w("journal");
  Text path(w.at(fileName)), failure;
  std::string journal = journalOf(w, {{'N', "a"}}, false);
  // Placing has to come before marking, because markJournalDone works on the journal already at
  // this path.
  ASSERT_TRUE(placeJournal(path, journal, failure)) << std::string(failure.view());
  ASSERT_TRUE(markJournalDone(path, failure)) << std::string(failure.view());
  // Marking adds its line at the end and leaves the steps as they were. The single entry means
  // that no staged journal is left beside it.
  EXPECT_EQ(w.now(), (Tree{{fileName, journal + "DONE\r\n"}}));
  JournalContent content;
  // Reads the marked file back from disk: it must still be a journal that can be understood, and
  // one that counts as finished.
  EXPECT_TRUE(readJournal(w.now()[fileName], content));
  EXPECT_TRUE(content.done);
}

}  // namespace
