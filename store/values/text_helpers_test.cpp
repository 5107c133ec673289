/*
 * Pins the edge cases of the text helpers with fixed inputs and expected results. Decoding and
 * word splitting run over tables whose text mismatches print the input; the other tests call the
 * helpers directly. The extension test alone sets up the locale list first, and it also starts the
 * socket layer.
 */
#include "store/values/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "store/objects/locale.h"
#include "store/objects/u_string.h"

namespace {

TEST(TextHelpersTest, UrlDecodeInPlace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b+c", "a b c"}, {"100%%", "100%"}, {"%zz1", "%1"}, {"a%", "a%"},
      {"a%4", "a%4"},       {"%4g", "\x04"},   {"%41%62", "Ab"}, {"", ""},
      {"x%00y", "x"},  // a decoded NUL cuts the text
  };
  for (const Case& c : cases) {
    // The decoder writes over its argument, so the literal is first copied to a writable buffer.
    std::string buffer = c.in;
    EXPECT_EQ(UrlDecodeInPlace(buffer.data()), 0);
    EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
  }
}

TEST(TextHelpersTest, CaseInsensitiveOrderAndSearch) {
  EXPECT_EQ(FindText("xAB", "ab", -1, -1), 1);
  EXPECT_EQ(FindText("xAB", "", -1, -1), -1);
  // The limit 3 leaves only "xAB"; the match "Ba" at position 2 would need a fourth byte.
  EXPECT_EQ(FindText("xABab", "ba", 3, -1), -1);
  EXPECT_LT(CompareTextNoCase("abc", "ABD", -1, -1), 0);
  EXPECT_EQ(CompareTextNoCase("ab", "abc", -1, -1), -1);
  EXPECT_EQ(CompareTextNoCase("", "abc", -1, -1), 0);
  EXPECT_EQ(CompareCharNoCase('a', 'A'), 0);
  EXPECT_EQ(CompareCharNoCase('a', '1'), -1);
  EXPECT_EQ(CompareCharNoCase('1', 'a'), 1);
  EXPECT_EQ(CompareCharNoCase('1', '2'), -1);
  // As a signed char this byte is -32 and would sort before '1' (49); unsigned it is 224.
  EXPECT_EQ(CompareCharNoCase('\xE0', '1'), 1);  // high bytes after digits
}

TEST(TextHelpersTest, BlankAndDigitTests) {
  EXPECT_TRUE(IsBlank("\t\n"));
  EXPECT_TRUE(IsBlank(""));
  EXPECT_FALSE(IsBlank(" x"));
  EXPECT_FALSE(IsDigits(""));
  EXPECT_TRUE(IsDigits("0123"));
  EXPECT_FALSE(IsDigits("12 "));
  // The tab ends the count, although IsBlank accepts it.
  EXPECT_EQ(CountLeadingSpaces("  \tx"), 2);
  EXPECT_EQ(CountLeadingSpaces(nullptr), 0);
}

TEST(TextHelpersTest, SplitFirstWord) {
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
    // The junk shows that an empty word or rest must still be written out as "".
    char word[32] = "junk", rest[32] = "junk";
    SplitFirstWord(c.text, word, rest);
    EXPECT_STREQ(word, c.word) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
}

TEST(TextHelpersTest, LookupKeywordHonoursExactFlagAndLimit) {
  const KeywordEntry table[] = {
      {"Get", 1, true}, {"put", 2, false}, {"post", 3, false}, {nullptr, 0, false}};
  EXPECT_EQ(LookupKeyword(table, "Get", -1, -1), 1);
  EXPECT_EQ(LookupKeyword(table, "get", -1, -1), -1);
  EXPECT_EQ(LookupKeyword(table, "PUT", -1, -1), 2);
  EXPECT_EQ(LookupKeyword(table, "post", -1, -1), 3);
  // A limit of 2 covers only "Get" and "put", so the default comes back.
  EXPECT_EQ(LookupKeyword(table, "post", -1, 2), -1);
}

TEST(TextHelpersTest, GetExtension) {
  InitLocaleList(nullptr);
  CUString ext = CUString::FromUTF16(u"unchanged");
  EXPECT_EQ(GetExtension("archive.tar.gz", ext), 1);
  EXPECT_EQ(ext.text(), u"gz");
  ext = CUString::FromUTF16(u"unchanged");
  EXPECT_EQ(GetExtension("README", ext), 0);
  EXPECT_EQ(GetExtension("name.", ext), 0);
  // Covers both failing calls above, since neither may touch the text.
  EXPECT_EQ(ext.text(), u"unchanged");
  EXPECT_EQ(WinsockStartup(), 1);
}

}  // namespace
