#include <gtest/gtest.h>

#include <string>

#include "app/program/error_box.h"
#include "runtime/text.h"

TEST(Text, AssignAppendAndAliasing) {
  Text t;
  EXPECT_STREQ(t.c_str(), "");
  EXPECT_TRUE(t.empty());
  t = "abc";
  t.append(t.view());  // appending itself must survive the buffer moving
  EXPECT_EQ(t, "abcabc");
  t.assign(t.view().substr(2, 3));
  EXPECT_EQ(t, "cab");
  std::string big(100000, 'x');
  t.append(big);
  EXPECT_EQ(t.size(), 100003u);
  EXPECT_EQ(t.c_str()[t.size()], '\0');
  t.truncate(2);
  EXPECT_EQ(t, "ca");
  t.truncate(10);
  EXPECT_EQ(t, "ca");
}

TEST(Text, AssignReplacesAndAppendAddsFromAnySource) {
  // Each source taken from the text itself, from its start, middle and end, and the empty one.
  struct Case {
    bool append;
    std::size_t from, length;
    const char* result;
  };
  const Case cases[] = {{false, 0, 6, "abcdef"},      {false, 2, 3, "cde"},
                        {false, 5, 1, "f"},           {false, 6, 0, ""},
                        {true, 0, 6, "abcdefabcdef"}, {true, 4, 2, "abcdefef"},
                        {true, 6, 0, "abcdef"}};
  for (const Case& c : cases) {
    Text t("abcdef");
    std::string_view source = t.view().substr(c.from, c.length);
    EXPECT_TRUE(c.append ? t.append(source) : t.assign(source));
    EXPECT_EQ(t, c.result) << c.from << "+" << c.length;
    EXPECT_EQ(t.c_str()[t.size()], '\0');
  }
  Text grown("abc");
  ASSERT_TRUE(grown.reserve(1000));  // a buffer moved to grow keeps the bytes and the terminator
  EXPECT_STREQ(grown.c_str(), "abc");
  grown = grown;
  EXPECT_EQ(grown, "abc");
}

TEST(Text, ZeroTerminatedTextsAndNull) {
  const char* none = nullptr;
  char buffer[8] = {'x', 'y', '\0', 'z'};  // only up to the first zero byte counts
  Text t(none);
  EXPECT_TRUE(t.empty());
  EXPECT_TRUE(t.assign(buffer));
  EXPECT_EQ(t, "xy");
  EXPECT_TRUE(t.append(none));
  EXPECT_EQ(t, "xy");
  EXPECT_TRUE(t.append(t.c_str()));  // its own bytes, while the buffer may move
  EXPECT_EQ(t, "xyxy");
  t = none;
  EXPECT_TRUE(t.empty());
  EXPECT_STREQ(t.c_str(), "");
  t = buffer;
  EXPECT_TRUE(t.append("ab\0cd"));
  EXPECT_EQ(t, "xyab");
}

TEST(Text, NumbersAndHelpers) {
  struct Case {
    std::int64_t value;
    const char* text;
  };
  const Case cases[] = {{0, "0"},
                        {7, "7"},
                        {10, "10"},
                        {-1, "-1"},
                        {2147483647, "2147483647"},
                        {-2147483648LL, "-2147483648"},
                        {INT64_MIN, "-9223372036854775808"},
                        {INT64_MAX, "9223372036854775807"},
                        {100, "100"},
                        {-900, "-900"},
                        {1000000000000LL, "1000000000000"},
                        {4294967296LL, "4294967296"}};
  for (const Case& c : cases) {
    Text t("n=");
    t.appendNumber(c.value);
    EXPECT_EQ(t, std::string("n=") + c.text);
  }
  Text q("\"C:\\P\"B\\\"");
  q.removeAll('"');
  EXPECT_EQ(q, "C:\\PB\\");
  EXPECT_TRUE(q.endsWith("PB\\"));
  EXPECT_FALSE(q.endsWith("xxC:\\PB\\"));
  EXPECT_EQ(q.back(), '\\');
}

TEST(Text, CopiesAndMovesAreIndependent) {
  Text a("one");
  Text b(a);
  b.append("two");
  EXPECT_EQ(a, "one");
  Text c(static_cast<Text&&>(b));
  EXPECT_EQ(c, "onetwo");
  EXPECT_EQ(b, "");
  a = c;
  EXPECT_EQ(a, "onetwo");
}

TEST(Text, EmptyTextsGetWritableRoomOnlyFromReserve) {
  // Texts without a buffer share one terminator: reserve must give each its own room, even for
  // no bytes, and a moved-from text must neither free nor write the shared one.
  Text a, b;
  ASSERT_TRUE(a.reserve(0));
  a.data()[0] = 'x';
  EXPECT_STREQ(b.c_str(), "");
  Text c("abc");
  Text d(static_cast<Text&&>(c));
  EXPECT_STREQ(c.c_str(), "");
  EXPECT_TRUE(c.append("z"));
  EXPECT_EQ(c, "z");
  Text e;
  e = static_cast<Text&&>(d);
  d = static_cast<Text&&>(b);
  EXPECT_STREQ(d.c_str(), "");
  EXPECT_EQ(e, "abc");
  b.clear();
  b.truncate(0);
  EXPECT_TRUE(b.endsWith(""));
  EXPECT_EQ(b.back(), '\0');
  EXPECT_STREQ(b.c_str(), "");
}

TEST(TextList, AppendsInOrderWithDuplicatesAcrossGrowth) {
  TextList list;
  for (int i = 0; i < 40; ++i) {
    Text t("item");
    t.appendNumber(i % 20);
    ASSERT_TRUE(list.append(t));
  }
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list[0], "item0");
  EXPECT_EQ(list[19], "item19");
  EXPECT_EQ(list[20], "item0");
  EXPECT_EQ(list[39], "item19");
  list.clear();
  EXPECT_TRUE(list.empty());
  list.append("");
  EXPECT_EQ(list.size(), 1u);
}

TEST(ErrorText, MessageAloneOrWithSystemText) {
  Text out;
  composeErrorText(out, "Invalid pack file.", 0, "ignored");
  EXPECT_EQ(out, "Invalid pack file.");
  composeErrorText(out, "Invalid pack file.", 2, "The system cannot find the file specified.\r\n");
  EXPECT_EQ(out, "Invalid pack file.\nThe system cannot find the file specified.\r\n");
  // No description for the code: the line feed stays.
  composeErrorText(out, "M", 123456, "");
  EXPECT_EQ(out, "M\n");
}
