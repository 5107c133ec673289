// Which encoding a file is read in and written in.
#include "framework/formats/file_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/formats/local_encoding.h"
#include "platform/text/text_encoding.h"

namespace {

// The cases are written as UTF-8 literals, while the functions under test that write text take
// UTF-16, so this turns one into the other.
std::u16string U(const std::string& utf8) {
  return platform::TextEncoding::Lookup("UTF-8")->Decode(utf8);
}

class FileEncodingTest : public ::testing::Test {
 protected:
  // The local encoding is process-wide, so a test that sets it would change what the next one
  // sees; this leaves "iso-8859-1" current and not chosen.
  void TearDown() override { ResetLocalEncoding(); }
};

TEST_F(FileEncodingTest, WellFormedUtf8) {
  // Some rows have the right lead and continuation bytes and fail on the value alone: ED A0 80
  // works out to U+D800, and F4 90 80 80 to U+110000, one past the last code point.
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"森 café ① 😀", true},
      {"\xC3", false},                  // cut off
      {"\xE6\xA3", false},              // cut off
      {"\x80x", false},                 // a stray continuation byte
      {"\xC0\xAF", false},              // overlong "/"
      {"\xE0\x80\xAF", false},          // overlong
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF0\x9F\x98", false},          // an emoji cut off
      {"caf\xe9", false},               // Latin-1
      {"\x93\xfa\x96\x7b", false},      // Shift_JIS
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
  }
}

TEST_F(FileEncodingTest, OfferedNames) {
  EXPECT_EQ(FileEncodingName("utf-8"), "UTF-8");
  EXPECT_EQ(FileEncodingName("sjis"), "Shift_JIS");
  EXPECT_EQ(FileEncodingName("shift_jis"), "Shift_JIS");
  EXPECT_EQ(FileEncodingName("euc-jp"), "EUC-JP");
  EXPECT_EQ(FileEncodingName("iso-8859-1"), "ISO-8859-1");
  // A name that is not offered gives an empty string, the same answer as an empty name.
  EXPECT_EQ(FileEncodingName("KOI8-R"), "");
  EXPECT_EQ(FileEncodingName(""), "");
}

TEST_F(FileEncodingTest, ADownloadIsUtf8UnlessTheChosenEncodingHoldsEveryCharacter) {
  // Expected in front of each UTF-8 result; the results in Shift_JIS and ISO-8859-1 carry no mark.
  const std::string bom(kUtf8Bom);
  const struct {
    const char* chosen;  // "" for none
    std::string text;
    std::string bytes;
    const char* used;
  } cases[] = {
      {"", "a,b", bom + "a,b", "UTF-8"},
      {"", "café", bom + "café", "UTF-8"},
      {"UTF-8", "森", bom + "森", "UTF-8"},
      {"sjis", "日本 ①", "\x93\xfa\x96\x7b \x87\x40", "Shift_JIS"},
      {"sjis", "日本 😀", bom + "日本 😀", "UTF-8"},
      {"sjis", "café", bom + "café", "UTF-8"},
      {"iso-8859-1", "café", "caf\xe9", "ISO-8859-1"},
      {"iso-8859-1", "café 森", bom + "café 森", "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " " + c.text);
    ResetLocalEncoding();
    // With no name the reset stands, which is current but not chosen. That is why "café" is
    // expected in UTF-8 there, though the current "iso-8859-1" could hold it.
    if (*c.chosen != '\0') SetLocalEncoding(c.chosen);
    std::string used;
    EXPECT_EQ(EncodeDownload(U(c.text), &used), c.bytes);
    EXPECT_EQ(used, c.used);
  }
}

TEST_F(FileEncodingTest, TextValuesOfVFormats) {
  EXPECT_STREQ(TextValueCharset("森"), "UTF-8");
  // The text ends in E9, a lead byte with nothing after it, so it is not UTF-8 and the local
  // encoding's name is given.
  EXPECT_STREQ(TextValueCharset("caf\xe9"), "iso-8859-1");
  SetLocalEncoding("sjis");
  // The name comes back as the local list spells it, "sjis", and not as "Shift_JIS", which
  // EncodeDownload reports.
  EXPECT_STREQ(TextValueCharset("\x93\xfa"), "sjis");
  EXPECT_STREQ(TextValueOutputCharset(U("日本")), "sjis");
  EXPECT_STREQ(TextValueOutputCharset(U("😀")), "UTF-8");
  ResetLocalEncoding();
  // A reset is no choice, so UTF-8 is given even for text that Latin-1 could hold.
  EXPECT_STREQ(TextValueOutputCharset(U("café")), "UTF-8");
}

}  // namespace

// A file judged in pieces of any size is judged as it is whole, even where
// the byte that decides comes long after the pieces that looked like
// another encoding, or where no byte below 0x40 comes for a long way.
TEST_F(FileEncodingTest, DetectionInPiecesAgreesWithTheWholeFile) {
  const std::string sjis = "\x93\x8c\x8b\x9e\x82\xcc\x89\xef\x8b\x63,\x83\x81\x83\x82\r\n";
  // Both bytes of each pair here are A1 or above, while the Shift_JIS line has second bytes in the
  // ASCII range, such as 63.
  const std::string euc = "\xc5\xec\xb5\xfe\xa4\xce\xb2\xf1\xb5\xc4,\xa5\xe1\xa5\xe2\r\n";
  std::string utf8_then_sjis;
  // Each turn adds 10 bytes, so 200,000 bytes of good UTF-8 come before the line whose first byte,
  // 93, cannot start a UTF-8 character.
  for (int i = 0; i < 20000; ++i) utf8_then_sjis += "森,café\n";
  utf8_then_sjis += sjis;
  const struct {
    const char* label;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"a mark", "\xEF\xBB\xBF" "abc", "UTF-8"},
      {"UTF-8 without a mark", "森,café ①\n", "UTF-8"},
      {"Shift_JIS", sjis, "Shift_JIS"},
      {"EUC-JP", euc, "EUC-JP"},
      {"UTF-8 for 200 KB, then a Shift_JIS line", utf8_then_sjis, "Shift_JIS"},
      {"a long run with no byte below 0x40", std::string(3 * 1024 * 1024, '\xe9'), "Shift_JIS"},
      {"Latin-1", "caf\xe9\n", "ISO-8859-1"},
      {"ASCII", "a,b\n", "ISO-8859-1"},
  };
  // The last two cases expect this encoding, under its offered spelling.
  SetLocalEncoding("iso-8859-1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string whole = DetectFileEncoding(c.bytes);
    EXPECT_EQ(whole, c.expected);
    // Pieces of 1 and 2 bytes cut the three-byte "森" apart, so the detector has to carry an
    // unfinished character from one Add to the next.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}}) {
      // The 3 MB run is tried only in pieces of 4096, which makes 768 calls; the case of 200,017
      // bytes stays under the limit and is also fed byte by byte.
      if (c.bytes.size() > 300000 && piece < 4096) continue;
      // A detector gathers state over its Add calls, so each piece size needs a new one, fed in
      // file order and finished once.
      CFileEncodingDetector detector;
      for (size_t at = 0; at < c.bytes.size(); at += piece) {
        detector.Add(std::string_view(c.bytes).substr(at, piece));
      }
      EXPECT_EQ(detector.Finish(), whole) << "pieces of " << piece;
    }
  }
}
