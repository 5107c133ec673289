/*
 * Checks the kana foldings, case mapping, collation keys, digit test and bounded formatter against
 * literal texts. The variadic Format helper packs its arguments into the va_list that FormatUtf16V
 * takes, so the format cases read like printf calls.
 */
#include "platform/text/unicode_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

int Format(std::u16string& out, size_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatUtf16V(out, capacity, format, args);
  va_end(args);
  return n;
}

TEST(UnicodeTextTest, KanaFoldings) {
  EXPECT_EQ(HiraganaToKatakana(u"ひらがな ゝゞ abc"), u"ヒラガナ ヽヾ abc");
  struct Case {
    std::u16string full, half;
  } cases[] = {
      {u"カタカナ", u"ｶﾀｶﾅ"},
      {u"ガギグ", u"ｶﾞｷﾞｸﾞ"},
      {u"パピプ", u"ﾊﾟﾋﾟﾌﾟ"},
      {u"ヴァ", u"ｳﾞｧ"},
      {u"コーヒー", u"ｺｰﾋｰ"},
      {u"ー長ー", u"ー長ー"},  // the mark after a non-katakana stays full-width
      {u"ヵヶ・", u"ヵヶ･"},
  };
  for (const Case& c : cases) EXPECT_EQ(FullwidthToHalfwidthKatakana(c.full), c.half);
  EXPECT_EQ(DropUnits(u"a-bｰc", u"-ｰ"), u"abc");
}

TEST(UnicodeTextTest, CaseAndCollation) {
  EXPECT_EQ(ToUpper(u"abcäß"), u"ABCÄSS");
  EXPECT_EQ(ToLower(u"ÄBC"), u"äbc");
  EXPECT_EQ(CompareNoCase(u"hello", u"HELLO"), 0);
  // Unfolded, "a" (0x61) would come after "B" (0x42), so this holds only if case is folded first.
  EXPECT_LT(CompareNoCase(u"a", u"B"), 0);
  EXPECT_LT(CollationSortKey(u"apple"), CollationSortKey(u"Banana"));
  EXPECT_LT(CollationSortKey(u"a"), CollationSortKey(u"ab"));
  EXPECT_EQ(CollationSortKey(u"same"), CollationSortKey(u"same"));
  EXPECT_TRUE(IsDigit(u'7'));
  EXPECT_TRUE(IsDigit(u'\u0663'));  // Arabic-Indic three
  EXPECT_FALSE(IsDigit(u'x'));
}

TEST(UnicodeTextTest, FormatConversionsAndBounds) {
  std::u16string out;
  EXPECT_EQ(Format(out, 64, u"%d|%5.2f|%x|%lld|%I64d", -3, 2.5, 255u, 1LL << 40, 7LL), 27);
  EXPECT_EQ(out, u"-3| 2.50|ff|1099511627776|7");
  // The count is in UTF-16 units: "é" is two bytes in the %hs argument but one unit here, giving
  // 2+1+3+1+2+1+1 = 11.
  EXPECT_EQ(Format(out, 64, u"%.2s|%*d|%hs|%C", u"abc", 3, 5, "n\u00e9", 'q'), 11);
  EXPECT_EQ(out, u"ab|  5|né|q");
  // The capacity leaves out the terminator, so four units fit in 4 and fail in 3.
  EXPECT_EQ(Format(out, 4, u"abcd"), 4);
  EXPECT_EQ(Format(out, 3, u"abcd"), -1);
  EXPECT_EQ(Format(out, 64, u"%n", nullptr), -1);
  EXPECT_EQ(Format(out, 64, u"tail%"), -1);
}

}  // namespace
}  // namespace platform
