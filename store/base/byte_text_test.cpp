/*
 * These tests pin the fixed letter order, the meaning of empty and null texts, and the splitter's
 * handling of spaces. Several expectations name exact values, not just signs, so a change in how a
 * difference is computed shows up here.
 */
#include "store/base/byte_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteTextTest, CaseInsensitiveOrderAndSearch) {
  EXPECT_EQ(FindText("xAB", "ab", -1, -1), 1);
  EXPECT_EQ(FindText("xAB", "", -1, -1), -1);
  // The length 3 leaves only "xAB" to search, and the match would need the fourth byte.
  EXPECT_EQ(FindText("xABab", "ba", 3, -1), -1);
  EXPECT_LT(CompareTextNoCase("abc", "ABD", -1, -1), 0);
  EXPECT_EQ(CompareTextNoCase("ab", "abc", -1, -1), -1);
  EXPECT_EQ(CompareTextNoCase("", "abc", -1, -1), 0);
  EXPECT_EQ(CompareCharNoCase('a', 'A'), 0);
  EXPECT_EQ(CompareCharNoCase('a', '1'), -1);
  EXPECT_EQ(CompareCharNoCase('1', 'a'), 1);
  EXPECT_EQ(CompareCharNoCase('1', '2'), -1);
  EXPECT_EQ(CompareCharNoCase('\xE0', '1'), 1);  // high bytes after digits
}

TEST(ByteTextTest, BlankAndDigitTests) {
  EXPECT_TRUE(IsBlank("\t\n"));
  EXPECT_TRUE(IsBlank(""));
  EXPECT_FALSE(IsBlank(" x"));
  EXPECT_FALSE(IsDigits(""));
  EXPECT_TRUE(IsDigits("0123"));
  EXPECT_FALSE(IsDigits("12 "));
  // The tab ends the count, although IsBlank accepts tabs.
  EXPECT_EQ(CountLeadingSpaces("  \tx"), 2);
  EXPECT_EQ(CountLeadingSpaces(nullptr), 0);
}

TEST(ByteTextTest, SplitFirstWord) {
  struct Case {
    const char* text;
    const char* word;
    const char* rest;
  } cases[] = {
      {"  get  one two", "get", "one two"},
      {"get", "get", ""},
      {"get   ", "get", ""},
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The junk proves that both buffers are overwritten even when the text has no word.
    char word[32] = "junk", rest[32] = "junk";
    SplitFirstWord(c.text, word, rest);
    EXPECT_STREQ(word, c.word) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
}

}  // namespace
