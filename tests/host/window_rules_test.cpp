#include "runtime/window_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace WindowRules;

TEST(WindowRules, StyleFromFlags) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t style;
  };
  const Case cases[] = {
      {0xCA0001, 0x10CA0000},    // the installer's window: visible, caption, menu, minimise
      {0x0, 0x10C00000},         // nothing left: caption added, visible
      {0x1, 0x10C00000},         // only centring: same
      {0x3, 0x10C00000},         // both centring bits
      {0x10000000, 0x00C00000},  // only invisible: caption added, not visible
      {0x10000001, 0x00C00000},  // invisible and centred
      {0x10CA0000, 0x00CA0000},  // invisible with styles: no extra caption
      {0x00080000, 0x10080000},  // a style without caption keeps it off
      {0x00CF0002, 0x10CF0000},  // overlapped window style, centred on the active window
      {0x40000000, 0x50000000},  // child style passes through
      {0xFFFFFFFF, 0xEFFFFFFC},  // every bit: centring out, visible flipped off
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowStyle(c.flags), c.style) << std::hex << "flags 0x" << c.flags;
  }
}

TEST(WindowRules, CentredOrigin) {
  struct Case {
    int start, size, outer;
    bool clamp;
    int origin;
  };
  const Case cases[] = {
      {0, 1024, 402, false, 311},       // 512 - 201
      {0, 1024, 403, false, 311},       // 512 - 201: halves rounded down separately
      {0, 1023, 403, false, 310},       // 511 - 201
      {0, 1024, 1024, false, 0},        // as large as the screen
      {0, 800, 1200, false, 0},         // larger than the screen: limited to it
      {100, 300, 200, false, 150},      // inside another window
      {-50, 100, 40, false, -20},       // above or left of the screen
      {-50, 100, 40, true, 0},          // the same on an active window: 0
      {-51, 101, 41, false, -21},       // odd sizes round down
      {0, 0, 0, false, 0},              // nothing to centre on
      {0, 0, 100, false, 0},            // a window on no screen
      {0, -3, -5, false, 1},            // negative sizes: halves rounded down too (-2 + 3)
      {0, INT_MIN, INT_MIN, false, 0},  // the most negative size halves without overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centredOrigin(c.start, c.size, c.outer, c.clamp), c.origin)
        << c.start << " " << c.size << " " << c.outer << " " << c.clamp;
  }
}

TEST(WindowRules, TabStops) {
  // Descendants of the folder page: labels 0 and 3 are no tab stops.
  const std::vector<bool> page = {false, true, true, false, true, true, true, true};
  struct Case {
    std::vector<bool> candidates;
    int focused;
    bool forward;
    int chosen;
  };
  const Case cases[] = {
      {page, 1, true, 2},           {page, 2, true, 4},
      {page, 7, true, 1},   // last wraps to first
      {page, 1, false, 7},  // first wraps to last
      {page, 4, false, 2},          {page, 0, true, 1},
      {page, 0, false, 7},  // focus on a label
      {page, 3, true, 4},           {page, 3, false, 2},
      {page, -1, true, 1},  // focus elsewhere
      {page, -1, false, 7},         {page, 99, true, 1},
      {page, 99, false, 7},         {{}, -1, true, -1},
      {{}, -1, false, -1},          {{false, false}, 0, true, -1},
      {{true}, 0, true, 0},         {{true}, 0, false, 0},  // the only stop keeps the focus
      {{false, true}, 1, false, 1},
  };
  for (const Case& c : cases) {
    bool flags[16] = {};
    for (std::size_t i = 0; i < c.candidates.size(); ++i) flags[i] = c.candidates[i];
    EXPECT_EQ(nextTabStop(std::span<const bool>(flags, c.candidates.size()), c.focused, c.forward),
              c.chosen)
        << "focused " << c.focused << " forward " << c.forward;
  }
}

// Compared with a walk around the ring of all descendants, for random lists.
TEST(WindowRules, TabStopsRandom) {
  unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  for (int round = 0; round < 2000; ++round) {
    int count = static_cast<int>(random() % 9);
    bool flags[9];
    for (int i = 0; i < count; ++i) flags[i] = random() % 2;
    int focused = static_cast<int>(random() % 11) - 1;
    bool forward = random() % 2;
    int expected = -1;
    bool found = focused >= 0 && focused < count;
    for (int step = 1; step <= count && expected < 0; ++step) {
      int i = found ? ((focused + (forward ? step : -step)) % count + count) % count
                    : (forward ? step - 1 : count - step);
      if (flags[i]) expected = i;
    }
    if (found && expected < 0 && flags[focused]) expected = focused;
    ASSERT_EQ(nextTabStop(std::span<const bool>(flags, count), focused, forward), expected)
        << "seed " << seed << " round " << round;
  }
}

TEST(WindowRules, FolderTexts) {
  struct Case {
    std::string initial, selection;
  };
  const Case selections[] = {
      {"D:\\Tools\\", "D:\\Tools"},
      {"D:\\Tools", "D:\\Tools"},
      {"D:\\", "D:\\"},
      {"\\\\", "\\\\"},
      {"ab\\", "ab\\"},
      {"abcd\\", "abcd"},
      {"", ""},
      {"D:\\Tools\\\\", "D:\\Tools\\"},
  };
  for (const Case& c : selections)
    EXPECT_EQ(requesterSelection(c.initial), c.selection) << c.initial;

  const Case chosen[] = {
      {"D:\\Tools", "D:\\Tools\\"},
      {"D:\\", "D:\\"},
      {"", ""},
      {"C:\\A B", "C:\\A B\\"},
      {"\\\\server\\share", "\\\\server\\share\\"},
  };
  for (const Case& c : chosen) {
    Text out("old");
    EXPECT_TRUE(chosenFolderText(out, c.initial));
    EXPECT_EQ(out.view(), c.selection) << c.initial;
  }
}

TEST(WindowRules, DefaultWorkingFolder) {
  struct Case {
    std::string file, folder;
  };
  const Case cases[] = {
      {"C:\\A\\B.exe", "C:\\A\\"},
      {"C:\\B.exe", "C:\\"},
      {"B.exe", ""},
      {"\\B.exe", ""},
      {"\\\\B.exe", "\\\\"},
      {"A\\B.exe", "A\\"},
      {"C:\\A\\", "C:\\A\\"},
      {"", ""},
      {"\\", ""},
      {"C:\\A B\\C D\\x.exe", "C:\\A B\\C D\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(defaultWorkingFolder(c.file), c.folder) << c.file;
}

TEST(WindowRules, SlotTableGrowsAndRefuses) {
  struct Slot {
    int value;
    void* handle;
  };
  SlotTable<Slot, 0xFFFF> table;
  EXPECT_EQ(table.existing(0), nullptr);
  EXPECT_EQ(table.growTo(-1), nullptr);
  EXPECT_EQ(table.growTo(0x10000), nullptr);
  Slot* s = table.growTo(3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value, 0);
  EXPECT_EQ(s->handle, nullptr);
  s->value = 33;
  Slot* far = table.growTo(1000);  // growing keeps what the slots held and zeroes the new ones
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->value, 0);
  EXPECT_EQ(table.existing(3)->value, 33);
  EXPECT_EQ(table.existing(999)->value, 0);
  EXPECT_GE(table.size(), 1001u);
  EXPECT_NE(table.growTo(0xFFFF), nullptr);
  EXPECT_EQ(table.existing(-5), nullptr);
  table.release();
  EXPECT_EQ(table.existing(3), nullptr);
  EXPECT_EQ(table.growTo(0)->value, 0);
}

TEST(WindowRules, SameFolderAsTheRequesterShowsIt) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"C:\\PB", "C:\\PB\\", true},
      {"c:\\pb\\", "C:\\PB", true},
      {"C:\\", "C:\\", true},
      {"C:\\PB", "C:\\PBX", false},
      {"C:\\P\xC9", "C:\\P\xE9", false},  // only ASCII letters fold
      {"", "", true},
      {"C:\\PB\\\\", "C:\\PB", false},  // one trailing backslash only
  };
  for (const Case& c : cases) EXPECT_EQ(sameFolder(c.a, c.b), c.same) << c.a << " " << c.b;
}

// The layout's 96-dpi pixels on displays of other densities, and measured lengths back.
TEST(WindowRules, LayoutPixelsScaleWithTheDisplay) {
  struct Case {
    int value, dpi, display;
  };
  const Case cases[] = {
      {396, 96, 396},       {148, 96, 148},
      {396, 120, 495},      {148, 120, 185},
      {396, 144, 594},      {148, 144, 222},
      {396, 168, 693},      {148, 168, 259},
      {396, 192, 792},      {148, 192, 296},
      {0, 144, 0},          {1, 120, 1},
      {2, 120, 3},          {3, 144, 5},
      {5, 120, 6},          {-3, 144, -5},
      {24, 0, 24},          {24, -120, 24},
      {24, 96000, 24},      {1, 9600, 100},
      {200000, 96, 100000}, {-200000, 96, -100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.dpi) + " dpi");
    EXPECT_EQ(WindowRules::displayLength(c.value, c.dpi), c.display);
  }
  struct Back {
    int pixels, dpi, layout;
  };
  const Back backs[] = {
      {58, 96, 58}, {87, 144, 58}, {88, 144, 59},   {73, 120, 58}, {116, 192, 58},
      {1, 192, 1},  {0, 168, 0},   {-87, 144, -58}, {50, 0, 50},
  };
  for (const Back& b : backs) {
    SCOPED_TRACE(std::to_string(b.pixels) + " px at " + std::to_string(b.dpi) + " dpi");
    EXPECT_EQ(WindowRules::layoutLength(b.pixels, b.dpi), b.layout);
  }
}
