#include "app/program/process_control.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace ProcessControl;

TEST(ProcessNameTest, MatchesTheEndInAnyCase) {
  struct Case {
    const char* candidate;
    const char* wanted;
    bool matches;
  };
  // Only the ending counts: OldLWManager.exe passes, while one trailing space or .bak fails
  // because the last 13 bytes then differ.
  const Case cases[] = {
      {"LWManager.exe", "LWManager.exe", true},
      {"lwmanager.EXE", "LWManager.exe", true},
      {"LWMANAGER.EXE", "lwmanager.exe", true},
      {"OldLWManager.exe", "LWManager.exe", true},
      {"C:\\Program Files\\LibWeave\\LWManager.exe", "LWManager.exe", true},
      {"C:\\LWManager.exe\\other.exe", "LWManager.exe", false},
      {"LWManager.exe ", "LWManager.exe", false},
      {"LWManager.ex", "LWManager.exe", false},
      {"WManager.exe", "LWManager.exe", false},
      {"LWManager.exe.bak", "LWManager.exe", false},
      {"LWManagerX.exe", "LWManager.exe", false},
      {"", "LWManager.exe", false},
      // An empty name would match every process; it matches none.
      {"anything.exe", "", false},
      {"", "", false},
      // Only a-z change; other ASCII bytes must be equal as they are.
      {"LW_Manager.exe", "LW_manager.EXE", true},
      {"LW[Manager.exe", "LW{Manager.exe", false},
      {"LW@Manager.exe", "LW`Manager.exe", false},
      // Bytes 224..255 are the lower case of 192..223; nothing else above 127 changes.
      {"\xE9t\xE9.exe", "\xC9T\xC9.EXE", true},
      {"\xFF.exe", "\xDF.exe", true},
      {"\xF7.exe", "\xD7.exe", true},
      {"\xE0.exe", "\xC0.exe", true},
      {"\xDF.exe", "\xFF.exe", true},
      {"\xBF.exe", "\x9F.exe", false},
      {"\xDF.exe", "\xBF.exe", false},
      {"\x80.exe", "\xA0.exe", false},
      {"\xC0\xE0.exe", "\xE0\xC0.EXE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " / " + c.wanted);
    EXPECT_EQ(processNameMatches(c.candidate, c.wanted), c.matches);
  }
}

TEST(ProcessNameTest, UpperCasesExactlyTheTwoRanges) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    int expected = b;
    if (b >= 'a' && b <= 'z') expected = b - 32;
    // This range has no gaps: 247 must become 215 and 255 must become 223, though in Latin-1
    // neither is a pair of letter cases.
    if (b >= 224) expected = b - 32;
    EXPECT_EQ(upperCaseByte(static_cast<unsigned char>(b)), expected);
  }
}

TEST(ProcessNameTest, AnyPrefixKeepsAMatch) {
  // Each run draws a new seed; the trace prints it, so a failing run can be repeated by putting
  // that number here.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(1, 255);
  for (int round = 0; round < 500; ++round) {
    // Lengths run from 0 to 39, so the bare name is tried too.
    std::string prefix(static_cast<std::size_t>(random() % 40), ' ');
    for (char& c : prefix) c = static_cast<char>(byte(random));
    std::string name = "LWManager.exe";
    for (char& c : name)
      if (random() % 2 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    ASSERT_TRUE(processNameMatches(prefix + name, managerProgram)) << prefix + name;
    ASSERT_FALSE(processNameMatches(prefix + name + "x", managerProgram)) << prefix + name;
  }
}

TEST(InstanceMutexNames, GlobalPrefixAboveClassForty) {
  struct Case {
    std::int32_t versionClass;
    const char* expected;
  };
  // Class 40 is the last without the prefix and 41 the first with it, so the table holds both
  // sides of the limit.
  const Case cases[] = {
      {5, "LibWeave Installer"},           {10, "LibWeave Installer"},
      {20, "LibWeave Installer"},          {30, "LibWeave Installer"},
      {40, "LibWeave Installer"},          {41, "Global\\LibWeave Installer"},
      {50, "Global\\LibWeave Installer"},  {60, "Global\\LibWeave Installer"},
      {100, "Global\\LibWeave Installer"}, {0, "LibWeave Installer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versionClass);
    EXPECT_EQ(std::string(instanceMutexName(ownMutexName, c.versionClass).view()), c.expected);
  }
}

TEST(InstanceMutexNames, EveryOtherProgramsNameTakesTheSamePrefix) {
  struct Case {
    std::int32_t versionClass;
    std::vector<std::string> expected;
  };
  // The expected lists also fix the order and number of otherMutexNames; a name added there needs
  // an entry in both cases.
  const Case cases[] = {
      {20, {"LibWeave", "LWUpdater", "LibWeave Manager"}},
      {50, {"Global\\LibWeave", "Global\\LWUpdater", "Global\\LibWeave Manager"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versionClass);
    std::vector<std::string> got;
    for (std::string_view name : otherMutexNames)
      got.emplace_back(instanceMutexName(name, c.versionClass).view());
    EXPECT_EQ(got, c.expected);
  }
}
