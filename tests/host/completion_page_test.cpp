#include "app/pages/completion_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(CompletionPageLayout, ControlsOfTheInstallerWindow) {
  struct Case {
    std::int32_t b, l;
    std::size_t n;
    int number;
    ControlRect expected;
  };
  const Case cases[] = {
      {48, 52, 1, 0, {4, 28, 388, 24}},
      {48, 52, 1, 1, {4, 56, 340, 24}},
      {48, 52, 1, 2, {4, 84, 340, 24}},
      {48, 52, 1, 3, {344, 112, 48, 32}},
      {48, 52, 1, 4, {4, 112, 52, 24}},
      {48, 52, 1, 5, {60, 112, 168, 48}},
      // (W - B - 12) / 2 rounded down: 337 / 2.
      {47, 52, 1, 5, {60, 112, 168, 48}},
      {46, 52, 1, 5, {60, 112, 169, 48}},
      // The creation height covers one row per help language plus the closed control's.
      {48, 52, 0, 5, {60, 112, 168, 24}},
      {48, 52, 4, 5, {60, 112, 168, 120}},
      {48, 61, 2, 4, {4, 112, 61, 24}},
      {48, 61, 2, 5, {69, 112, 168, 72}},
      {41, 61, 2, 1, {4, 56, 347, 24}},
      {41, 61, 2, 3, {351, 112, 41, 32}},
      // The line about a running PureBasic takes the top row, as wide as the done text.
      {48, 52, 1, 6, {4, 4, 388, 24}},
      // Not on the page.
      {48, 52, 1, 7, {}},
      {48, 52, 1, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("b " + std::to_string(c.b) + " l " + std::to_string(c.l) + " n " +
                 std::to_string(c.n) + " control " + std::to_string(c.number));
    ControlRect got = CompletionPage::controlRect(c.number, 396, c.b, c.l, c.n);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
  }
}

TEST(CompletionPageLayout, FinishSitsWhereCancelWas) {
  for (std::int32_t b : {30, 41, 48, 77}) {
    SCOPED_TRACE(b);
    EXPECT_EQ(CompletionPage::controlRect(CompletionPage::finishButton, 396, b, 50, 1),
              FolderPage::controlRect(FolderPage::cancelButton, 396, b));
  }
}

TEST(CompletionPageLayout, ListWidthRoundsDownAlsoBelowZero) {
  // A window narrower than its buttons gives a negative width; it still rounds down.
  EXPECT_EQ(CompletionPage::controlRect(5, 10, 1, 0, 0).width, -2);  // -3 / 2
  EXPECT_EQ(CompletionPage::controlRect(5, 10, 2, 0, 0).width, -2);  // -4 / 2
}

TEST(CompletionPageLayout, ExtremeInputsGiveTheWideResultsCutTo32Bits) {
  struct Case {
    int number;
    std::int32_t w, b, l;
    std::size_t n;
    ControlRect expected;
  };
  const Case cases[] = {
      {0, INT32_MIN, 0, 0, 0, {4, 28, 2147483640, 24}},
      {3, INT32_MIN, INT32_MAX, 0, 0, {-3, 112, INT32_MAX, 32}},
      // The list's width halves the exact 33-bit difference, not the one cut to 32 bits.
      {5, INT32_MAX, INT32_MIN, INT32_MAX, 0, {-2147483641, 112, 2147483641, 24}},
      {5, INT32_MIN, INT32_MAX, 0, 0xFFFFFFFFu, {8, 112, 2147483642, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ControlRect got = CompletionPage::controlRect(c.number, c.w, c.b, c.l, c.n);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(CompletionPageItems, HelpFilesAreOfferedByTheirLanguage) {
  struct Case {
    std::string element;
    std::string item;
  };
  const Case cases[] = {
      {"LibWeave English.chm", "English"},
      {"LibWeave Deutsch.chm", "Deutsch"},
      {"Help\\LibWeave Français.chm", "Help\\Français"},
      {"LibWeaveEnglish.chm", "LibWeaveEnglish"},    // the blank belongs to the removed text
      {"libweave English.chm", "libweave English"},  // with case
      {"LibWeave English.CHM", "English.CHM"},
      {"English", "English"},
      {"", ""},
      {"LibWeave .chm", ""},
      {"LibWeave LibWeave X.chm.chm", "X"},  // every occurrence
      {"A.chm B.chm", "A B"},
      // One pass each: what the removal brings together stays.
      {"LibLibWeave Weave x", "LibWeave x"},
      {".c.chmhm", ".chm"},
      // "LibWeave " goes first, ".chm" after it.
      {"Lib.chmWeave X", "LibWeave X"},
      {std::string("LibWeave A\0B.chm", 16), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    Text out("stale");
    CompletionPage::itemText(out, c.element);
    EXPECT_EQ(std::string(out.view()), c.item);
  }
}

TEST(CompletionPageItems, ItemTextMayReplaceItsElement) {
  Text t("LibWeave English.chm");
  CompletionPage::itemText(t, t.view());
  EXPECT_EQ(t.view(), "English");
}
