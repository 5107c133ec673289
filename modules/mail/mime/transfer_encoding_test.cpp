/*
 * Checks the transfer encodings through tables of input and expected output, each run in a loop,
 * followed by single calls for limits and odd arguments. The base64 decoding cases go through both
 * the in-place and the buffer function, so the two must agree on every row. The encoders are also
 * tied to their decoders: what they write has to decode to the bytes it came from. The tests share
 * no state and can run in any order.
 */
#include "modules/mail/mime/transfer_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::string_literals::operator""s;

TEST(TransferEncodingTest, Base64DecodesGroupsAndPassesOverOtherBytes) {
  struct Case {
    std::string encoded;
    // A std::string rather than a C string, so that zero bytes count in the comparison: "AAAA"
    // must give exactly three of them.
    std::string decoded;
  } cases[] = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QUJ", ""},                // three characters: no whole group
      {"", ""},
      {"QUJDREVG", "ABCDEF"},
      {"QUJD\r\nREVG\r\n", "ABCDEF"},  // line ends are passed over, not counted as 0
      {"QU JD", "ABC"},
      {"QUJDRA", "ABC"},           // a trailing incomplete group is dropped
      {"QQ==QUJD", "AABC"},        // a group after padding still decodes
      {"AAAA", "\0\0\0"s},
      {"//79", "\xff\xfe\xfd"},
  };
  for (const Case& c : cases) {
    std::string text = c.encoded;
    EXPECT_TRUE(Base64Decode(text));
    EXPECT_EQ(text, c.decoded) << c.encoded;

    // Filled with a non-zero byte and as long as the input, more than the decoder needs; only the
    // returned count tells where the output ends.
    std::string buffer(c.encoded.size(), '\x55');
    size_t written = Base64DecodeBuffer(c.encoded.data(), c.encoded.size(), buffer.data());
    EXPECT_EQ(buffer.substr(0, written), c.decoded) << c.encoded;
    // The three-quarters bound without a division that would round: "QUJDRA" writes 3 bytes, and
    // 12 <= 18.
    EXPECT_LE(written * 4, c.encoded.size() * 3) << c.encoded;
  }
  char out[4];
  EXPECT_EQ(Base64DecodeBuffer(nullptr, 4, out), 0u);
  EXPECT_EQ(Base64DecodeBuffer("QUJD", 4, nullptr), 0u);
  EXPECT_EQ(Base64CharValue('A'), 0);
  EXPECT_EQ(Base64CharValue('/'), 63);
  // The same value as 'A', so the result alone cannot tell padding or a foreign byte from a real
  // zero.
  EXPECT_EQ(Base64CharValue('='), 0);
  EXPECT_EQ(Base64CharValue('\n'), 0);
}

TEST(TransferEncodingTest, Base64EncodesWithPaddingAndRoundTripsEveryByte) {
  struct Case {
    std::string plain;
    std::string encoded;
  } cases[] = {
      {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"ABCD", "QUJDRA=="},
  };
  for (const Case& c : cases) {
    std::string text = c.plain;
    Base64Encode(text);
    EXPECT_EQ(text, c.encoded);
    char buffer[16];
    EXPECT_EQ(Base64EncodeBuffer(c.plain.data(), c.plain.size(), buffer), c.encoded.size());
  }
  EXPECT_EQ(Base64EncodeBuffer(nullptr, 3, nullptr), 0u);

  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::string text = all;
  Base64Encode(text);
  // 256 bytes are 85 whole groups and one byte over, so 86 groups of 4 characters.
  EXPECT_EQ(text.size(), 344u);
  Base64Decode(text);
  EXPECT_EQ(text, all);
}

TEST(TransferEncodingTest, QuotedPrintableDecodesEscapesOfEitherCaseAndKeepsOthers) {
  struct Case {
    std::string encoded;
    std::string decoded;
  } cases[] = {
      {"a=3Db", "a=b"},
      {"a=3db", "a=b"},          // lower-case digits are digits
      {"caf=E9", "caf\xe9"},
      {"=00", "\0"s},           // a real zero byte stays one
      {"a=ZZb", "a=ZZb"},        // not an escape: all three bytes stay
      {"a=4", "a"},              // cut off at the end: dropped
      {"a=", "a"},               // soft line break
      {"==41", "==41"},
      {"x=\nyz", "x=\nyz"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.encoded;
    EXPECT_TRUE(QuotedPrintableDecode(text));
    // In "==41" the first "=" takes "=4" as its two bytes and keeps them, so the "=41" inside
    // never becomes "A".
    EXPECT_EQ(text, c.decoded) << c.encoded;
  }
  EXPECT_EQ(HexPairValue('3', 'D'), 0x3D);
  EXPECT_EQ(HexPairValue('f', 'f'), 0xFF);
  // 'G' counts as 0, which leaves 0 * 16 + 1.
  EXPECT_EQ(HexPairValue('G', '1'), 0x01);
}

TEST(TransferEncodingTest, QuotedPrintableEncodesLineByLine) {
  struct Case {
    std::string plain;
    std::string encoded;
  } cases[] = {
      {"a=b_c", "a=3Db=5Fc"},
      {"end \nnext\t\n", "end \nnext\t\n"},  // trailing blanks stay blanks
      {"caf\xe9\r\n", "caf=E9=0D\n"},
      {"\x7f\x01", "=7F=01"},
  };
  for (const Case& c : cases) {
    std::string text = c.plain;
    QuotedPrintableEncode(text);
    EXPECT_EQ(text, c.encoded);
    // The way back is exact because a literal "=" is itself written as "=3D", so each "=" in the
    // encoded text starts a real escape.
    QuotedPrintableDecode(text);
    EXPECT_EQ(text, c.plain);
  }
}

TEST(TransferEncodingTest, PlainHeaderTextIsPrintableAsciiAndLineFeeds) {
  EXPECT_TRUE(IsPlainHeaderText(""));
  EXPECT_TRUE(IsPlainHeaderText("report.pdf; size=3\n more"));
  // Tab is refused here although the quoted-printable encoder leaves it as it is.
  EXPECT_FALSE(IsPlainHeaderText("a\tb"));
  EXPECT_FALSE(IsPlainHeaderText("a\rb"));
  EXPECT_FALSE(IsPlainHeaderText("a\x7f"));
  EXPECT_FALSE(IsPlainHeaderText("caf\xc3\xa9"));
}

}  // namespace
