/*
 * Checks decoding and encoding of header words against literal values. Decoding cases give the
 * value, the local charset and the expected bytes; malformed values must come back unchanged.
 * Encoding cases compare the exact words, or take them apart with a helper that decodes each word
 * by itself, so that a character cut between two words would show up.
 */
#include "modules/mail/mime/header_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/transfer_encoding.h"

namespace {

// Cases differ in one detail each. Two blanks between words are text and stay, while a single one
// is dropped. "=5F" gives "_" because underscores become blanks before the hex codes are decoded,
// and its leading "=" must not pair with the "?" before it as a closing "?=". In the split "café",
// the first word decodes to "caf\xc3" and the second to "\xa9", which only form a character once
// joined.
TEST(HeaderWordsTest, DecodesWordsIntoTheLocalCharset) {
  struct Case {
    std::string value;
    const char* local;
    std::string decoded;
  } cases[] = {
      {"=?iso-8859-1?Q?a?= =?iso-8859-1?Q?b?=", "UTF-8", "ab"},
      {"=?iso-8859-1?Q?a?=  =?iso-8859-1?Q?b?=", "UTF-8", "a  b"},
      {"=?iso-8859-1?Q?Hello_World?=", "UTF-8", "Hello World"},
      {"=?iso-8859-1?q?a=3db?=", "UTF-8", "a=b"},
      {"=?iso-8859-1?Q?=5F?=", "UTF-8", "_"},
      {"Re: plain text", "UTF-8", "Re: plain text"},
      {"", "UTF-8", ""},
      {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "UTF-8", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},
      {"=?ISO-2022-JP?b?GyRCJUYlOSVIGyhC?=", "sjis", "\x83\x65\x83\x58\x83\x67"},
      // A character split over two words comes together before conversion.
      {"=?utf-8?B?Y2Fmww==?= =?utf-8?B?qQ==?=", "UTF-8", "caf\xc3\xa9"},
      {"=?utf-8?B?Y2Fmww==?==?UTF-8?B?qQ==?=", "UTF-8", "caf\xc3\xa9"},
      // Words of a stateful charset each end in its initial state.
      {"=?ISO-2022-JP?B?GyRCJUYbKEI=?= =?iso-2022-jp?B?GyRCJTklSBsoQg==?=", "UTF-8",
       "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},
      // Each run is converted from its own charset; text between stays.
      {"=?iso-8859-1?Q?caf=E9?= =?koi8-r?B?8NLJ18XU?=", "UTF-8",
       "caf\xc3\xa9\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
      {"Re: =?iso-8859-1?Q?caf=E9?= and =?utf-8?Q?=C3=A9?= ", "UTF-8",
       "Re: caf\xc3\xa9 and \xc3\xa9 "},
      // An unknown charset leaves its bytes as decoded.
      {"=?x-unknown?Q?a=E9?=", "UTF-8", "a\xe9"},
      {"=?utf-8?Q?a=E9?=", "no-such-local", "a\xe9"},
  };
  for (const Case& c : cases) {
    std::string value = c.value;
    // Even the unknown-charset cases expect true: a failed conversion is no failure of the
    // decoding.
    EXPECT_TRUE(DecodeHeaderWords(value, c.local)) << c.value;
    EXPECT_EQ(value, c.decoded) << c.value;
  }
}

// Each value stops the reader at a different point. In "=?utf-8?B" the second "?" is at 7, so the
// text would begin at 10, past the size of 9; in "=?utf-8?" the letter itself would lie past the
// end.
TEST(HeaderWordsTest, AWordThatDoesNotEndLeavesTheValueAsItWas) {
  for (const char* value : {
           "subject =?iso-8859-1",          // no "?" after the charset
           "=?utf-8?X?abc?=",               // no such encoding
           "=?utf-8?B?Y2Fm",                // no "?="
           "=?utf-8?B",                     // cut after the letter
           "=?utf-8?",                      // cut before it
           "=?iso-8859-1?Q?a?= and =?bad",  // a good word does not save the value
       }) {
    std::string decoded = value;
    EXPECT_FALSE(DecodeHeaderWords(decoded, "UTF-8")) << value;
    EXPECT_EQ(decoded, value);
  }
}

// The words of an encoded value, each decoded on its own into UTF-8.
std::vector<std::string> WordTexts(const std::string& value) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < value.size()) {
    size_t end = value.find("?=", at);
    // The search starts at the word's own "=?", and 3 skips "?B?". Base64 text contains no "?", so
    // the first "?=" found above is the real end.
    size_t text_begin = value.find("?B?", at) + 3;
    std::string bytes = value.substr(text_begin, end - text_begin);
    Base64Decode(bytes);
    std::string charset = value.substr(at + 2, value.find('?', at + 2) - at - 2);
    EXPECT_TRUE(ConvertCharset(bytes, charset.c_str(), "UTF-8"));
    texts.push_back(bytes);
    at = end + 2;
    // A further word may follow only after the fold "\n "; the last word has nothing behind it.
    if (at < value.size()) {
      EXPECT_EQ(value.substr(at, 2), "\n ");
      at += 2;
    }
  }
  return texts;
}

// The text is 30 kana of one UTF-16 unit and 3 UTF-8 bytes each, so the words hold 12, 12 and 6 of
// them. The first therefore covers bytes 0 to 35 and the third starts at byte 72. Each word
// carries its own escapes into and out of the kana set, which lets it be decoded alone.
TEST(HeaderWordsTest, EncodesTwelveUnitsAWord) {
  const std::string kana =
      "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a\xe3\x81\x8b"
      "\xe3\x81\x8d\xe3\x81\x8f\xe3\x81\x91\xe3\x81\x93\xe3\x81\x95\xe3\x81\x97"
      "\xe3\x81\x99\xe3\x81\x9b\xe3\x81\x9d\xe3\x81\x9f\xe3\x81\xa1\xe3\x81\xa4"
      "\xe3\x81\xa6\xe3\x81\xa8\xe3\x81\xaa\xe3\x81\xab\xe3\x81\xac\xe3\x81\xad"
      "\xe3\x81\xae\xe3\x81\xaf\xe3\x81\xb2\xe3\x81\xb5\xe3\x81\xb8\xe3\x81\xbb";
  std::string value = kana;
  ASSERT_TRUE(EncodeHeaderWords(value, "UTF-8", "iso-2022-jp"));
  EXPECT_EQ(value,
            "=?iso-2022-jp?B?GyRCJCIkJCQmJCgkKiQrJC0kLyQxJDMkNSQ3GyhC?=\n "
            "=?iso-2022-jp?B?GyRCJDkkOyQ9JD8kQSREJEYkSCRKJEskTCRNGyhC?=\n "
            "=?iso-2022-jp?B?GyRCJE4kTyRSJFUkWCRbGyhC?=");
  auto texts = WordTexts(value);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], kana.substr(0, 36));
  EXPECT_EQ(texts[2], kana.substr(72));

  // Unfolded, the words decode to the text again.
  std::string unfolded = value;
  // The decoder drops exactly one blank between words. Left as it is, the two-byte "\n " would
  // count as text and stay in the result.
  for (size_t at; (at = unfolded.find("\n ")) != std::string::npos;) unfolded.replace(at, 2, " ");
  ASSERT_TRUE(DecodeHeaderWords(unfolded, "UTF-8"));
  EXPECT_EQ(unfolded, kana);
}

// Eleven letters put the emoji's halves at units 12 and 13, so a full chunk of 12 would cut it.
// The first word shrinks to 11 units and the pair moves whole into the second.
TEST(HeaderWordsTest, AWordNeverEndsInsideASurrogatePair) {
  const std::string emoji = "\xf0\x9f\x98\x80";
  std::string value = "abcdefghijk" + emoji + "xyz";  // the emoji is units 12 and 13
  ASSERT_TRUE(EncodeHeaderWords(value, "UTF-8", "UTF-8"));
  auto texts = WordTexts(value);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "abcdefghijk");
  EXPECT_EQ(texts[1], emoji + "xyz");

  // With 13 units in all, only the low half lies beyond the first chunk, which is the shortest
  // text in which the split can occur.
  value = "abcdefghijk" + emoji;  // nothing follows: the pair is whole in 13
  ASSERT_TRUE(EncodeHeaderWords(value, "UTF-8", "UTF-8"));
  EXPECT_EQ(WordTexts(value), (std::vector<std::string>{"abcdefghijk", emoji}));
}

TEST(HeaderWordsTest, EncodingNeedsBothCharsets) {
  // An empty value produces no words at all, yet the call succeeds because both charsets are
  // known.
  std::string value;
  EXPECT_TRUE(EncodeHeaderWords(value, "UTF-8", "iso-2022-jp"));
  EXPECT_EQ(value, "");
  value = "caf\xc3\xa9";
  EXPECT_FALSE(EncodeHeaderWords(value, "UTF-8", "x-no-such"));
  EXPECT_FALSE(EncodeHeaderWords(value, nullptr, "UTF-8"));
  EXPECT_EQ(value, "caf\xc3\xa9");
  // Characters the mail charset lacks are written as "?".
  ASSERT_TRUE(EncodeHeaderWords(value, "UTF-8", "us-ascii"));
  // Y2FmPw== is "caf?": the replacement happens before the base64 step, so the call still
  // succeeds.
  EXPECT_EQ(value, "=?us-ascii?B?Y2FmPw==?=");
}

// The return value tells whether the header name is one of the two handled, not whether something
// changed: plain and unclosed values give true as well. In the unclosed cases the earlier "café"
// also stays as it was, since the partly built result is dropped. The kana file name has 8 units
// and fits one word, so no fold appears inside the quotes.
TEST(HeaderWordsTest, EncodesOnlyQuotedStringsThatAreNotPlain) {
  struct Case {
    const char* name;
    std::string value;
    bool handled;
    std::string encoded;
  } cases[] = {
      {"Content-Disposition",
       "attachment; filename=\"\xe3\x83\xac\xe3\x83\x9d\xe3\x83\xbc\xe3\x83\x88.pdf\"; size=3",
       true, "attachment; filename=\"=?iso-2022-jp?B?GyRCJWwlXSE8JUgbKEIucGRm?=\"; size=3"},
      {"content-type", "text/plain; name=\"plain.txt\"", true, "text/plain; name=\"plain.txt\""},
      {"Content-Type", "a; name=\"caf\xc3\xa9\"; x=\"y\"", true,
       "a; name=\"=?iso-2022-jp?B?Y2FmPw==?=\"; x=\"y\""},
      {"Content-Type", "a; name=\"caf\xc3\xa9\"; x=\"open", true, "a; name=\"caf\xc3\xa9\"; x=\"open"},
      {"Content-Type", "a; name=\"caf\xc3\xa9\"; x=\"", true, "a; name=\"caf\xc3\xa9\"; x=\""},
      {"Subject", "\"caf\xc3\xa9\"", false, "\"caf\xc3\xa9\""},
  };
  for (const Case& c : cases) {
    std::string value = c.value;
    EXPECT_EQ(EncodeQuotedStrings(c.name, value, "UTF-8", "iso-2022-jp"), c.handled) << c.value;
    EXPECT_EQ(value, c.encoded);
  }
}

}  // namespace
