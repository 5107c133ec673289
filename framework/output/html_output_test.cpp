#include "framework/output/html_output.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/output/page_output_host.h"
#include "platform/files/output_capture.h"
#include "platform/files/standard_output.h"
#include "store/objects/locale.h"

namespace {

// A root object in CSV download mode: line breaks inside a field leave as
// one bare line feed, the way the product's root object writes them.
class DownloadRoot : public CPageOutputHost {
 public:
  int32_t FormatMailLink(std::string&, const char*) override { return 0; }
  int32_t WriteCsvLineBreak() override {
    platform::OutputWriter& out = platform::StandardOutput();
    out.SetBinary(true);
    out.WriteChar('\n');
    out.SetBinary(false);
    return 1;
  }
};

class PageRoot : public CPageOutputHost {
 public:
  int32_t FormatMailLink(std::string&, const char*) override { return 0; }
  int32_t WriteCsvLineBreak() override { return 0; }
};

TEST(HtmlEscape, EscapesMarkupButLeavesAmpersandsAndLoneCarriageReturns) {
  platform::OutputCapture capture;
  HtmlEscape("a < b & \"c\" >");
  EXPECT_EQ(capture.Take(), "a &lt; b & &quot;c&quot; &gt;");
  // The output adds the CR of a line end itself; a lone CR is kept.
  HtmlEscape("x\r\ny\rz");
  EXPECT_EQ(capture.Take(), "x\r\ny\rz");
}

TEST(WriteCsvText, DoublesQuotesAndWritesLineBreaksAsTheRootAsks) {
  platform::OutputCapture capture;
  PageRoot page;
  WriteCsvText(&page, "say \"hi\"\r\nbye");
  EXPECT_EQ(capture.Take(), "say \"\"hi\"\"&#010;bye");
  WriteCsvText(nullptr, "a\nb");
  EXPECT_EQ(capture.Take(), "a&#010;b");
  // In a download the record ends with CRLF, the break inside a field not.
  DownloadRoot download;
  WriteCsvText(&download, "line 1\r\nline 2");
  platform::StandardOutput().Write("\n");
  EXPECT_EQ(capture.Take(), "line 1\nline 2\r\n");
}

TEST(WriteRawText, DropsCarriageReturnsOnly) {
  platform::OutputCapture capture(true);
  WriteRawText("a\r\nb\rc\"<");
  EXPECT_EQ(capture.Take(), "a\nbc\"<");
}

TEST(OutputEncoding, ConvertsDownloadTextFromTheLocaleEncoding) {
  platform::OutputCapture capture(true);
  SetCurrentLocale("en_US.UTF-8");
  SetOutputEncoding("iso-8859-1");
  WriteCsvTextConverted("caf\xC3\xA9 \"x\"");
  EXPECT_EQ(capture.Take(), "caf\xE9 \"\"x\"\"");
  WriteRawTextConverted("\xC3\xA9\r\n");
  EXPECT_EQ(capture.Take(), "\xE9\n");
  WriteCsvTextUtf8("\xC3\xA9");
  EXPECT_EQ(capture.Take(), "\xC3\xA9");
  SetOutputEncoding(nullptr);
  WriteCsvTextConverted("caf\xC3\xA9");
  EXPECT_EQ(capture.Take(), "caf\xC3\xA9");

  SetCurrentLocale("ja_JP.sjis");
  WriteCsvTextUtf8("\x82\xA0");  // HIRAGANA LETTER A
  EXPECT_EQ(capture.Take(), "\xE3\x81\x82");
}

TEST(QuoteText, PrefixesEveryLine) {
  struct Case {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"a\nb", "> a\n> b"},
      {"a\n", "> a\n"},
      {"a\n\nb\n", "> a\n> \n> b\n"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    std::string out = "old";
    QuoteText(c.text, out);
    EXPECT_EQ(out, c.quoted) << (c.text != nullptr ? c.text : "(null)");
  }
}

}  // namespace
