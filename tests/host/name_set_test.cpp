#include "runtime/name_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Whether the set took name as a new one.
bool added(NameSet& set, std::string_view name) {
  return set.exchange(name, 0) == NameSet::none && set.contains(name);
}
}  // namespace

TEST(NameSet, NamesCompareAsWindowsComparesThemHere) {
  NameSet set(8);
  ASSERT_TRUE(set.ready());
  EXPECT_TRUE(added(set, "Docs\\Page.HTML"));
  EXPECT_FALSE(added(set, "docs\\page.html"));  // ASCII case ignored
  EXPECT_TRUE(set.contains("DOCS\\PAGE.html"));
  struct Case {
    const char* name;
    bool there;
  } cases[] = {
      {"Docs\\Page.htm", false},      // a prefix is another name
      {"Docs\\Page.html ", false},    // so is a longer one
      {"Docs/Page.html", false},      // separators are bytes like any other
      {"", false},                    // the empty name, not added yet
      {"Docs\\Pag\xC9.html", false},  // only ASCII letters have a case
  };
  for (const Case& c : cases) EXPECT_EQ(set.contains(c.name), c.there) << c.name;
  EXPECT_TRUE(added(set, "\xE9t\xE9"));
  EXPECT_TRUE(added(set, "\xC9T\xC9"));  // É is not é here
  EXPECT_TRUE(added(set, ""));
  EXPECT_TRUE(set.contains(""));
  EXPECT_FALSE(added(set, ""));
}

TEST(NameSet, ThousandsOfNamesEachFoundOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i)
    names.push_back("Folder" + std::to_string(i % 37) + "\\Page" + std::to_string(i));
  NameSet set(names.size());
  ASSERT_TRUE(set.ready());
  for (const std::string& n : names) EXPECT_TRUE(added(set, n)) << n;
  for (const std::string& n : names) {
    std::string upper = n;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(set.contains(upper)) << n;
    EXPECT_FALSE(added(set, upper)) << n;
  }
  EXPECT_FALSE(set.contains("Folder1\\Page5000"));
}

TEST(NameSet, NoMoreNamesThanItWasMadeFor) {
  NameSet set(3);
  EXPECT_TRUE(added(set, "a"));
  EXPECT_TRUE(added(set, "b"));
  EXPECT_TRUE(added(set, "c"));
  EXPECT_FALSE(added(set, "d"));
  EXPECT_FALSE(set.contains("d"));
  EXPECT_TRUE(set.contains("C"));
  NameSet none(0);
  EXPECT_FALSE(added(none, "a"));
  EXPECT_FALSE(none.contains("a"));
}

TEST(NameSet, EachNameKeepsTheLastNumberGiven) {
  NameSet set(4);
  EXPECT_EQ(set.exchange("A.txt", 1), NameSet::none);
  EXPECT_EQ(set.exchange("a.TXT", 2), 1u);
  EXPECT_EQ(set.exchange("A.Txt", 3), 2u);
  EXPECT_EQ(set.exchange("B.txt", 4), NameSet::none);
  EXPECT_EQ(set.exchange("b.txt", 5), 4u);
}
