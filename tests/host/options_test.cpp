/*
 * Two tests feed fixed command lines to ParameterReader and compare the tokens that come out; two
 * more pass a fresh reader and a fresh InstallerState to readOptions and compare the fields it
 * sets. The program name at the start of a line is not returned as a token, so expected lists
 * begin with the argument after it. An empty token doubles as the end mark, which is why an empty
 * quoted argument hides what follows it, in the token table as in the options table.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/program/installer_state.h"
#include "app/program/options.h"

namespace {
// Reads until the first empty token and copies each one into its own string.
std::vector<std::string> tokens(std::string_view line) {
  ParameterReader reader(line);
  std::vector<std::string> out;
  for (std::string_view t = reader.next(); !t.empty(); t = reader.next()) out.emplace_back(t);
  return out;
}
}  // namespace

TEST(ParameterReader, SplitsLikeTheInstaller) {
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  };
  // A backslash before a closing quote does not escape it: the quoted PBFOLDER row keeps its final
  // backslash and the quote still ends the token.
  const Case cases[] = {
      {"", {}},
      {"setup.exe", {}},
      {"\"C:\\Program Files\\setup.exe\" /AUTOINSTA", {"/AUTOINSTA"}},
      {"setup.exe   a    b", {"a", "b"}},
      {"   setup.exe a", {"a"}},
      {"setup.exe \"/PBFOLDER:C:\\Program Files\\PB\\\"", {"/PBFOLDER:C:\\Program Files\\PB\\"}},
      // Quote after the colon: the token ends at the first space; the rest is a separate token.
      {"setup.exe /PBFOLDER:\"C:\\Program Files\\PB\\\"",
       {"/PBFOLDER:\"C:\\Program", "Files\\PB\\\""}},
      // The byte after a closing quote starts the next token.
      {"setup.exe \"ab\"cd", {"ab", "cd"}},
      {"setup.exe \"unterminated value", {"unterminated value"}},
      {"setup.exe a\"b c", {"a\"b", "c"}},
      // Tabs do not separate.
      {"setup.exe a\tb", {"a\tb"}},
      // An empty quoted token ends the reading.
      {"setup.exe a \"\" b", {"a"}},
      {"\"\" a", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(tokens(c.line), c.expected);
  }
}

TEST(ParameterReader, KeepsReturningEmptyAfterTheEnd) {
  ParameterReader reader("setup.exe x");
  EXPECT_EQ(reader.next(), "x");
  EXPECT_EQ(reader.next(), "");
  EXPECT_EQ(reader.next(), "");
}

namespace {
// Owned copies of the fields under test, so that they outlive the InstallerState they came from.
struct Options {
  std::string pb, lw;
  int autoInstall, viewReadme, launchManager;
  std::vector<std::string> languages;
};

// Each call starts from a new state, so no row can see an option set by the row before it.
Options read(std::string_view line) {
  InstallerState s;
  ParameterReader reader(line);
  readOptions(s, reader);
  Options o{std::string(s.pbFolder.view()),
            std::string(s.lwFolder.view()),
            s.autoInstall,
            s.viewReadme,
            s.launchManager,
            {}};
  // Order and empty values are kept: b.chm, a.chm and a bare "/LANGUAGE:" give three entries, the
  // last one empty.
  for (std::size_t i = 0; i < s.helpLanguages.size(); ++i)
    o.languages.emplace_back(s.helpLanguages[i].view());
  return o;
}
}  // namespace

TEST(Options, TableOfArguments) {
  struct Case {
    const char* line;
    Options expected;
  };
  // Switches match by a case-sensitive prefix: /AUTOINSTA and /AUTOINSTAXYZ both count, /AUTOINST
  // is one letter short and does not. A value is the rest of its token after the colon, and a
  // later one replaces an earlier one even when it is empty. Unknown tokens are passed over, so
  // /AUTOINSTA is still read after the stray second half of a badly quoted folder.
  const Case cases[] = {
      {"s /PBFOLDER:C:\\PB\\", {"C:\\PB\\", "", 0, 0, 0, {}}},
      {"s /pbfolder:C:\\PB\\", {"", "", 0, 0, 0, {}}},
      {"s /PBFOLDER:", {"", "", 0, 0, 0, {}}},
      {"s /PBFOLDER:C:\\PB", {"C:\\PB", "", 0, 0, 0, {}}},
      {"s /PBFOLDER:A\\ /PBFOLDER:B\\", {"B\\", "", 0, 0, 0, {}}},
      {"s /LWFOLDER:D:\\LW\\ /LWFOLDER:", {"", "", 0, 0, 0, {}}},
      {"s /AUTOINSTA", {"", "", 1, 0, 0, {}}},
      {"s /AUTOINSTALL", {"", "", 1, 0, 0, {}}},
      {"s /AUTOINSTAXYZ", {"", "", 1, 0, 0, {}}},
      {"s /AUTOINST", {"", "", 0, 0, 0, {}}},
      {"s /autoinsta", {"", "", 0, 0, 0, {}}},
      {"s /VIEWREADM /LAUNCHLWM", {"", "", 0, 1, 1, {}}},
      {"s /VIEWREADME", {"", "", 0, 1, 0, {}}},
      {"s /LAUNCHLWMANAGER", {"", "", 0, 0, 1, {}}},
      {"s /LANGUAGE:b.chm /LANGUAGE:a.chm /LANGUAGE:", {"", "", 0, 0, 0, {"b.chm", "a.chm", ""}}},
      {"s \"/LWFOLDER:C:\\My Add-ons\\LibWeave\\\"",
       {"", "C:\\My Add-ons\\LibWeave\\", 0, 0, 0, {}}},
      {"s /PBFOLDER:\"C:\\Program Files\\PB\\\" /AUTOINSTA", {"\"C:\\Program", "", 1, 0, 0, {}}},
      {"s unknown /X /AUTOINSTA", {"", "", 1, 0, 0, {}}},
      // Nothing after an empty quoted argument is read.
      {"s /VIEWREADM \"\" /AUTOINSTA /PBFOLDER:C:\\", {"", "", 0, 1, 0, {}}},
      // Values are not trimmed.
      {"s \"/PBFOLDER: C:\\PB\\ \"", {" C:\\PB\\ ", "", 0, 0, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Options got = read(c.line);
    EXPECT_EQ(got.pb, c.expected.pb);
    EXPECT_EQ(got.lw, c.expected.lw);
    EXPECT_EQ(got.autoInstall, c.expected.autoInstall);
    EXPECT_EQ(got.viewReadme, c.expected.viewReadme);
    EXPECT_EQ(got.launchManager, c.expected.launchManager);
    EXPECT_EQ(got.languages, c.expected.languages);
  }
}

// "/WRITELOG:" names the log file, the last one given wins; without it there is no log.
TEST(Options, WriteLog) {
  // The key is case-sensitive here too, and quotes around the whole argument let a file name hold
  // spaces.
  const std::pair<const char*, const char*> cases[] = {
      {"s /AUTOINSTA", ""},
      {"s /WRITELOG:C:\\logs\\lw.log /AUTOINSTA", "C:\\logs\\lw.log"},
      {"s \"/WRITELOG:C:\\my logs\\lw.log\"", "C:\\my logs\\lw.log"},
      {"s /WRITELOG:a.log /WRITELOG:b.log", "b.log"},
      {"s /writelog:a.log", ""},
  };
  for (auto [line, file] : cases) {
    InstallerState state;
    ParameterReader reader(line);
    readOptions(state, reader);
    EXPECT_EQ(state.logFile.view(), file) << line;
  }
}
