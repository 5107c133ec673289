/*
 * Checks charset conversion against fixed byte strings. A table of samples is converted to UTF-8
 * and back, and further cases cover replaced characters, zero bytes and names that cannot be
 * looked up. Since the conversion works in place, each case starts from its own copy of the text.
 */
#include "modules/mail/mime/charset_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::string_literals::operator""s;

// The same text in each charset mail arrives in, and in UTF-8.
struct CharsetSample {
  const char* charset;
  std::string bytes;
  std::string utf8;
};
// Some literals are split, as in "\xf3" "d", because a hex escape takes every hex digit that
// follows and would swallow the "d".
const CharsetSample kCharsetSamples[] = {
    {"utf-8", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"us-ascii", "plain text", "plain text"},
    {"iso-8859-1", "caf\xe9", "caf\xc3\xa9"},
    {"iso-8859-2", "\xb3\xf3" "d\xbc", "\xc5\x82\xc3\xb3" "d\xc5\xba"},  // łódź
    {"iso-8859-15", "\xa4", "\xe2\x82\xac"},                            // €
    {"windows-1252", "\x80\x93", "\xe2\x82\xac\xe2\x80\x9c"},          // €“
    {"iso-2022-jp", "\x1b$B%F%9%H\x1b(B", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},  // テスト
    {"shift_jis", "\x83\x65\x83\x58\x83\x67", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},
    {"euc-jp", "\xa5\xc6\xa5\xb9\xa5\xc8", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},
    {"euc-kr", "\xc7\xd1\xb1\xdb", "\xed\x95\x9c\xea\xb8\x80"},        // 한글
    {"gb2312", "\xd6\xd0\xce\xc4", "\xe4\xb8\xad\xe6\x96\x87"},        // 中文
    {"big5", "\xa4\xa4\xa4\xe5", "\xe4\xb8\xad\xe6\x96\x87"},
    {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4",
     "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},                // Привет
};

TEST(CharsetConversionTest, ConvertsEachMailCharsetBothWays) {
  for (const CharsetSample& c : kCharsetSamples) {
    std::string text = c.bytes;
    ASSERT_TRUE(ConvertCharset(text, c.charset, "UTF-8")) << c.charset;
    EXPECT_EQ(text, c.utf8) << c.charset;
    // The way back must give the very same bytes, which for iso-2022-jp includes the escape
    // sequences around the kana.
    ASSERT_TRUE(ConvertCharset(text, "UTF-8", c.charset)) << c.charset;
    EXPECT_EQ(text, c.bytes) << c.charset;
  }
}

// The "ab\0cd" case needs the s suffix: built from a plain literal, the string would already end
// at the zero byte and the cut would go untested.
TEST(CharsetConversionTest, MarksWhatDoesNotConvertAndStopsAtAZeroByte) {
  struct Case {
    std::string text;
    const char* from;
    const char* to;
    std::string converted;
  } cases[] = {
      {"\xe3\x83\x86x", "utf-8", "iso-8859-1", "?x"},  // missing in the target
      {"caf\xff", "utf-8", "iso-8859-1", "caf?"},      // invalid in the source
      {"caf\xff", "utf-8", "utf-8", "caf\xef\xbf\xbd"},
      {"\x83\xff", "shift_jis", "utf-8", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"ab\0cd"s, "iso-8859-1", "utf-8", "ab"},
      {"", "utf-8", "iso-2022-jp", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_TRUE(ConvertCharset(text, c.from, c.to)) << c.from << " " << c.to;
    EXPECT_EQ(text, c.converted) << c.from << " " << c.to;
  }
  // The cast gives the list one element type, const char*, which a bare nullptr would not.
  for (const char* unknown : {static_cast<const char*>(nullptr), "", "x-no-such-charset"}) {
    std::string text = "caf\xe9";
    EXPECT_FALSE(ConvertCharset(text, unknown, "utf-8"));
    EXPECT_FALSE(ConvertCharset(text, "iso-8859-1", unknown));
    // One check covers both failed calls, the unknown source and the unknown target.
    EXPECT_EQ(text, "caf\xe9");
  }
}

}  // namespace
