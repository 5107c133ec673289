#include "platform/text/text_encoding.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextEncodingTest, LooksUpNamesWithoutCase) {
  struct Case {
    const char* name;
    const char* converter;  // nullptr: unknown
  } cases[] = {
      {"sjis", "ibm-943_P15A-2003"},  {"Shift_JIS", "ibm-943_P15A-2003"},
      {"SJIS", "ibm-943_P15A-2003"},  {"windows-31j", "ibm-943_P15A-2003"},
      {"EUC-JP", "euc-jp-2007"},      {"ujis", "euc-jp-2007"},
      {"latin-1", "ISO-8859-1"},      {"ISO_8859_1", "ISO-8859-1"},
      {"ASCII", "US-ASCII"},          {"UTF-8", "UTF-8"},
      {"windows-1252", "ibm-5348_P100-1997"},  // other names go to ICU's alias table
      {"no-such-charset", nullptr},   {"", nullptr},
  };
  for (const Case& c : cases) {
    const TextEncoding* e = TextEncoding::Lookup(c.name);
    if (c.converter == nullptr) {
      EXPECT_EQ(e, nullptr) << c.name;
    } else {
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_EQ(e->converter_name(), c.converter) << c.name;
    }
  }
  EXPECT_EQ(TextEncoding::Lookup("sjis"), TextEncoding::Lookup("SJIS"));
}

TEST(TextEncodingTest, Cp932MappingsOfWindowsUsers) {
  const TextEncoding* sjis = TextEncoding::Lookup("sjis");
  // Wave dash and the NEC circled digit decode as Windows does.
  EXPECT_EQ(sjis->Decode("\x81\x60\x87\x40"), u"\uFF5E\u2460");
  EXPECT_EQ(sjis->Encode(u"\uFF5E\u2460"), "\x81\x60\x87\x40");
  EXPECT_EQ(sjis->Decode("a\\b"), u"a\\b");
}

TEST(TextEncodingTest, EncodingIntoAUsedStringGivesTheTextAlone) {
  // ASCII text takes a short way where the encoding maps it unit for byte;
  // text with one character past it, wherever it stands, goes through the
  // converter.
  struct Case {
    const char* charset;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"UTF-8", u"plain text", "plain text"},
      {"UTF-8", u"caf\u00e9", "caf\xc3\xa9"},
      {"UTF-8", u"\u00e9t\u00e9 and winter, longer than fifteen", "\xc3\xa9t\xc3\xa9 and winter, longer than fifteen"},
      {"ISO-8859-1", u"caf\u00e9", "caf\xe9"},
      {"sjis", u"ab\uFF5E", "ab\x81\x60"},
      {"UTF-8", u"", ""},
  };
  std::string out = "what an earlier text left, longer than any case";
  for (const Case& c : cases) {
    const TextEncoding* encoding = TextEncoding::Lookup(c.charset);
    ASSERT_NE(encoding, nullptr) << c.charset;
    encoding->EncodeInto(c.text, out);
    EXPECT_EQ(out, c.bytes) << c.charset << " " << c.bytes;
  }
}

TEST(TextEncodingTest, StatefulEncodingsResetBetweenCalls) {
  const TextEncoding* jis = TextEncoding::Lookup("iso-2022-jp");
  std::string first = jis->Encode(u"日本");
  EXPECT_EQ(jis->Encode(u"日本"), first);
  EXPECT_EQ(jis->Decode(first), u"日本");
  EXPECT_EQ(jis->Decode(first), u"日本");
  EXPECT_EQ(jis->Decode(""), u"");
}

// ISO-2022-JP as mail writers send it. Where Python's codecs answer, the
// expected texts are theirs (iso2022_jp; iso2022_jp_ext for the kana); the
// NEC row is what Windows' ISO-2022-JP gives, which Python's codecs lack.
TEST(TextEncodingTest, JisEdgeCases) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string decoded;  // empty: the strict decode fails
    std::u16string replaced;
  };
  const Case cases[] = {
      {"an empty ASCII run between two JIS runs", "\x1b$BF|\x1b(B\x1b$BK\\\x1b(B", u"日本", u"日本"},
      {"an empty run first", "\x1b(B\x1b$BF|\x1b(B", u"日", u"日"},
      {"two empty runs in a row", "\x1b$B\x1b(B\x1b$BF|\x1b(B", u"日", u"日"},
      {"JIS C 6226 (ESC $ @)", "\x1b$@F|K\\\x1b(B", u"日本", u"日本"},
      {"no final ESC ( B", "\x1b$BF|K\\", u"日本", u"日本"},
      {"half-width kana (ESC ( I)", "\x1b(I1\x1b(Bz", u"ｱz", u"ｱz"},
      {"half-width kana (SO/SI)", "a\x0e" "1\x0f" "b", u"aｱb", u"aｱb"},
      {"the NEC row", "\x1b$B-!-5\x1b(B", u"①Ⅰ", u"①Ⅰ"},
      {"JIS X 0201 Roman", "\x1b(J\\~\x1b(B", u"¥‾", u"¥‾"},
      {"a line end inside a JIS run", "\x1b$BF|\r\nK\\\x1b(B", u"日\r\n本", u"日\r\n本"},
      {"half a pair", "\x1b$BF\x1b(B", u"", u"\ufffd"},
      {"an 8-bit byte", "a\xb1" "b", u"", u"a\ufffdb"},
  };
  const TextEncoding* jis = TextEncoding::Lookup("iso-2022-jp");
  ASSERT_NE(jis, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(jis->Decode(c.bytes), c.decoded) << c.what;
    EXPECT_EQ(jis->DecodeReplacing(c.bytes), c.replaced) << c.what;
  }
  // What this system writes reads back whole.
  EXPECT_EQ(jis->Decode(jis->Encode(u"日本語と, ①")), u"日本語と, ①");
}

TEST(TextEncodingTest, ReplacingFormsMarkWhatDoesNotConvert) {
  // The converters' own substitutes differ (0x1A and U+001A for several);
  // the replacing forms give U+FFFD and "?" whatever the charset.
  struct Decoded {
    const char* charset;
    std::string bytes;
    std::u16string text;
  } decoded[] = {
      {"sjis", "a\x81\x20" "b", u"a\uFFFD b"},
      {"euc-jp", "a\xa1" "b", u"a\uFFFDb"},
      {"UTF-8", "caf\xc3", u"caf\uFFFD"},
      {"us-ascii", "a\xe9", u"a\uFFFD"},
      {"iso-8859-1", "caf\xe9", u"caf\u00e9"},
  };
  for (const Decoded& c : decoded) {
    EXPECT_EQ(TextEncoding::Lookup(c.charset)->DecodeReplacing(c.bytes), c.text) << c.charset;
  }
  struct Encoded {
    const char* charset;
    std::u16string text;
    std::string bytes;
  } encoded[] = {
      {"iso-8859-1", u"a\u4e00b", "a?b"},
      {"sjis", u"\U0001F600x", "?x"},
      {"euc-kr", u"\u00e9", "?"},
      {"iso-2022-jp", u"\u65e5\U0001F600", "\x1b$BF|\x1b(B?"},
  };
  for (const Encoded& c : encoded) {
    EXPECT_EQ(TextEncoding::Lookup(c.charset)->EncodeReplacing(c.text), c.bytes) << c.charset;
  }
  // The plain forms keep the converter's own substitutes.
  EXPECT_EQ(TextEncoding::Lookup("iso-8859-1")->Encode(u"\u4e00"), "\x1a");
  EXPECT_TRUE(TextEncoding::Lookup("koi8-r")->IsLoadable());
  EXPECT_TRUE(TextEncoding::Lookup("iso-2022-jp")->IsStateful());
  EXPECT_FALSE(TextEncoding::Lookup("sjis")->IsStateful());
  EXPECT_FALSE(TextEncoding::Lookup("UTF-8")->IsStateful());
}

}  // namespace
}  // namespace platform
