/*
 * Checks the string's conversions, folding, editing, formatting and comparisons against literal
 * results. The fixture sets up the locale list and an English UTF-8 default before each test,
 * since byte conversions depend on the current locale. Most cases build their strings from UTF-16
 * literals through U, which needs no decoding, and compare the units through text().
 */
#include "store/objects/u_string.h"

#include <gtest/gtest.h>

#include "store/objects/locale.h"

namespace {

CUString U(std::u16string_view s) { return CUString::FromUTF16(s); }

class UStringTest : public ::testing::Test {
 protected:
  // The locale list is set up first, then the default is named from it. A test that sets another
  // current locale has to undo that itself.
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
  }
};

TEST_F(UStringTest, JapaneseRoundTripsThroughJapaneseCharsets) {
  // Kanji, hiragana, katakana, a full-width tilde (a CP932 mapping), ASCII
  // and a half-width katakana (not representable in iso-2022-jp).
  const std::u16string text = u"日本語のテキスト～ABC";
  for (const char* charset : {"sjis", "Shift_JIS", "euc-jp", "iso-2022-jp", "UTF-8"}) {
    CUString s = U(text);
    // Copied into a std::string at once, because the returned pointer is good only until the
    // string's next conversion.
    std::string bytes = s.ToEncoding(charset);
    EXPECT_NE(bytes.find("ABC"), std::string::npos) << charset;
    CUString back;
    back.SetEncoded(bytes.c_str(), charset);
    EXPECT_EQ(back.text(), text) << charset;
  }
  // Known bytes: "あ" is 82 A0 in Shift_JIS and A4 A2 in EUC-JP.
  CUString a = U(u"あ");
  EXPECT_EQ(std::string(a.ToEncoding("sjis")), "\x82\xA0");
  EXPECT_EQ(std::string(a.ToEncoding("euc-jp")), "\xA4\xA2");
  // The two-byte code 24 22 ($") stands between ESC $ B, which switches to the Japanese set, and
  // ESC ( B, which goes back to ASCII. EUC-JP has the same code with the high bits set: A4 A2.
  EXPECT_EQ(std::string(a.ToEncoding("iso-2022-jp")), "\x1B$B$\"\x1B(B");
}

TEST_F(UStringTest, LocaleEncodingFollowsCurrentLocale) {
  SetCurrentLocale("ja_JP.sjis");
  CUString s;
  s.AssignLocal("\x93\xfa\x96\x7b");  // 日本 in Shift_JIS
  EXPECT_EQ(s.text(), u"日本");
  EXPECT_EQ(std::string(s.ToLocal()), "\x93\xfa\x96\x7b");
  // An unknown charset name converts with the current encoding.
  EXPECT_EQ(std::string(s.ToEncoding("no-such-charset")), "\x93\xfa\x96\x7b");
  // The locale passed in wins over the current one: these are the UTF-8 bytes of the character,
  // though the current locale is still Shift_JIS.
  s.SetInLocaleEncoding("\xe6\x97\xa5", GetLocale("en_US.UTF-8"));
  EXPECT_EQ(s.text(), u"日");
  SetCurrentLocaleObject(nullptr);
}

TEST_F(UStringTest, SearchFoldingEquatesKanaForms) {
  struct Case {
    std::u16string a, b;
  } cases[] = {
      {u"コーヒー", u"こひ"},            // prolonged sound marks vanish, hiragana folds
      {u"ｺｰﾋｰ", u"コヒ"},                // half-width and full-width katakana meet
      {u"ガッコウ", u"がっこう"},        // voiced kana split the same way
      {u"e-mail", u"EMAIL"},             // hyphen-minus dropped, upper case
      {u"パン", u"ﾊﾟﾝ"},
  };
  for (const Case& c : cases) {
    CUString a = U(c.a), b = U(c.b);
    a.FoldForSearch();
    b.FoldForSearch();
    EXPECT_EQ(a.text(), b.text());
  }
  // A voiced kana has no half-width form of its own, so one unit becomes two: U+FF76 for the base
  // and U+FF9E for the voicing mark.
  CUString word = U(u"ガ");
  word.FoldForSearch();
  EXPECT_EQ(word.text(), u"\uFF76\uFF9E");
}

TEST_F(UStringTest, ReplaceNeverSearchesInsertedText) {
  // `returned` is the search length times the replacements, so two matches of "ab" give 4. The "b"
  // to "bb" row would go on without end if inserted text were searched again.
  struct Case {
    std::u16string text, search, replacement, result;
    int32_t returned;
  } cases[] = {
      {u"abc", u"c", u"x", u"abx", 1},
      {u"abc", u"b", u"bb", u"abbc", 1},
      {u"aaa", u"a", u"", u"", 3},
      {u"abab", u"ab", u"x", u"xx", 4},
      {u"abc", u"", u"x", u"abc", 0},
  };
  for (const Case& c : cases) {
    CUString s = U(c.text);
    EXPECT_EQ(s.Replace(U(c.search), U(c.replacement)), c.returned) << int(c.text.size());
    EXPECT_EQ(s.text(), c.result);
  }
}

TEST_F(UStringTest, SubstringsGiveWholeTextWhenRangeOverruns) {
  CUString s = U(u"abcde"), out;
  // 2 + 10 passes the length of 5, so the whole text comes back. Start 2 with count 3 below ends
  // exactly at 5 and still counts as in range.
  EXPECT_EQ(s.Mid(out, 2, 10).text(), u"abcde");
  EXPECT_EQ(s.Mid(out, 1, 3).text(), u"bcd");
  EXPECT_EQ(s.Mid(out, 2, 3).text(), u"cde");
  EXPECT_EQ(s.MidFrom(out, 2).text(), u"cde");
  // 5 is the end of the text and gives an empty result; 6 lies beyond it and gives the whole text.
  EXPECT_EQ(s.MidFrom(out, 5).text(), u"");
  EXPECT_EQ(s.MidFrom(out, 6).text(), u"abcde");
  EXPECT_EQ(s.Left(out, 2).text(), u"ab");
  EXPECT_EQ(s.Left(out, 9).text(), u"abcde");
}

TEST_F(UStringTest, TrimInsertDeleteFind) {
  CUString s = U(u" \t \t ");
  s.TrimLeftSet(u" \t");
  EXPECT_TRUE(s.IsEmpty());

  s = U(u"  a b  ");
  s.TrimRight();
  s.TrimLeft();
  EXPECT_EQ(s.text(), u"a b");

  s = U(u"ac");
  s.Insert(1, U(u"b"));
  s.Insert(3, U(u"d"));
  // Position 9 is past the length of 4, so this insert does nothing, while the one at 3 above
  // equals the length and appends.
  s.Insert(9, U(u"z"));
  EXPECT_EQ(s.text(), u"abcd");
  s.Delete(1, 2);
  // Only "ad" is left, so position 7 is outside and nothing is removed.
  s.Delete(7, 1);
  EXPECT_EQ(s.text(), u"ad");

  s = U(u"a.b.c");
  EXPECT_EQ(s.FindChar(u'.'), 1);
  // Starting at 2 skips the dot at 1.
  EXPECT_EQ(s.FindCharFrom(u'.', 2), 3);
  EXPECT_EQ(s.ReverseFindChar(u'.'), 3);
  EXPECT_EQ(s.Find(U(u"b.c"), 0), 2);
  EXPECT_EQ(s.Find(U(u"x"), 0), -1);
  EXPECT_EQ(s.ReplaceChar(u'.', u'/'), 2);
  EXPECT_EQ(s.text(), u"a/b/c");
}

TEST_F(UStringTest, FormatIsBoundedAndLeavesTextOnOverflow) {
  CUString s;
  EXPECT_EQ(s.Format("%d-%05.1f-%s-%S-%c", 42, 3.14159, u"wide", "narrow", u'Z'), 22);
  EXPECT_EQ(s.text(), u"42-003.1-wide-narrow-Z");

  const std::u16string long_text(1020, u'x');
  // 1020 units and 5 digits make 1025, one more than kFormatCapacity; the 1024 units below just
  // fit.
  EXPECT_LT(s.Format("%s%d", long_text.c_str(), 12345), 0);
  EXPECT_EQ(s.text(), u"42-003.1-wide-narrow-Z");
  EXPECT_EQ(s.Format("%s", std::u16string(1024, u'y').c_str()), 1024);
  // "%-4s" pads to "ab  " and "%4d" to "   7"; with two bars and the percent sign that makes 11
  // units.
  EXPECT_EQ(s.Format("%-4s|%4d|%%", u"ab", 7), 11);
  EXPECT_EQ(s.text(), u"ab  |   7|%");
}

TEST_F(UStringTest, ComparisonsAndCase) {
  EXPECT_LT(U(u"B").Compare(U(u"a")), 0);  // binary: capitals first
  // The sharp s matches "SS", so texts of 6 and 7 units can be equal.
  EXPECT_EQ(U(u"Straße").CompareNoCase(U(u"STRASSE")), 0);
  EXPECT_EQ(U(u"abc").CompareNoCase(u"ABC"), 0);
  EXPECT_EQ(U(u"a").Collate(U(u"B")), -1);  // collation: letters before case
  EXPECT_EQ(U(u"b").Collate(U(u"A")), 1);
  EXPECT_EQ(U(u"x").Collate(U(u"x")), 0);

  CUString key = U(u"a"), other = U(u"b");
  EXPECT_EQ(key.Collate(other), -1);
  key.Append(U(u"z"));  // a changed text must be keyed again
  // A move assignment: the side block goes over with the text, so the old key is dropped rather
  // than marked stale.
  key = U(u"c");
  EXPECT_EQ(key.Collate(other), 1);
  // Changed in place, after its key and its converted text were made.
  EXPECT_STREQ(key.ToLocal(), "c");
  // Here the side block stays, and only the stale flag makes Collate key "ac" instead of "c".
  key.Insert(0, U(u"a"));
  EXPECT_EQ(key.Collate(other), -1);
  other.Empty();
  EXPECT_EQ(key.Collate(other), 1);
  CUString copy(key);  // a copy keys its own text
  copy.ReplaceChar(u'a', u'd');
  EXPECT_EQ(copy.Collate(key), 1);
  EXPECT_EQ(key.Collate(copy), -1);
  EXPECT_STREQ(copy.ToLocal(), "dc");

  CUString s = U(u"Grüße");
  // Upper case turns the sharp s into two units, so the text grows from 5 to 6, and lower case
  // can't bring it back.
  s.MakeUpper();
  EXPECT_EQ(s.text(), u"GRÜSSE");
  s.MakeLower();
  EXPECT_EQ(s.text(), u"grüsse");
}

TEST_F(UStringTest, Helpers) {
  EXPECT_EQ(FindNoCase(u"", u"x", -1, -1), -1);
  EXPECT_EQ(FindNoCase(u"xab", u"AB", -1, -1), 1);
  // A text length of 3 limits the search to "xab"; the pattern's -1 reads up to its terminator.
  EXPECT_EQ(FindNoCase(u"xabAB", u"AB", 3, -1), 1);
  EXPECT_EQ(FindNoCase(u"xa", u"AB", -1, -1), -1);

  EXPECT_TRUE(IsAllWhitespace(CUString()));
  EXPECT_TRUE(IsAllWhitespace(U(u" \t\r\n\u3000")));
  EXPECT_FALSE(IsAllWhitespace(U(u" x")));
  EXPECT_TRUE(IsAllDigits(CUString()));
  EXPECT_TRUE(IsAllDigits(U(u"0123\uFF19")));  // full-width nine is a digit
  EXPECT_FALSE(IsAllDigits(U(u"12a")));
}

}  // namespace
