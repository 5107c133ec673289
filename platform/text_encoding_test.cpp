#include "platform/text_encoding.h"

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
