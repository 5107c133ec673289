/*
 * Checks the view-text writer by comparing the HTML captured from standard output with tables of
 * expected results. The fixture publishes a program name, clears the mail host and sets a UTF-8
 * locale before each test; single tests then change the host or the locale. Expected texts are
 * exact bytes, so any change in escaping, link ends or tab widths shows up here.
 */
#include "framework/output/view_text.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/output/page_output_host.h"
#include "platform/files/output_capture.h"
#include "store/objects/locale.h"

namespace {

// Makes "qrv4.exe?" a link start; without a published program only web and mail addresses would
// link.
class Product : public CPageProgram {
 public:
  const char* GetProgramFileName() const override { return "qrv4.exe"; }
};

// Stands for a root that offers its own mail form: the non-zero answer makes the writer use this
// anchor instead of "mailto:".
class MailFormRoot : public CPageOutputHost {
 public:
  int32_t FormatMailLink(std::string& out, const char* address) override {
    out = std::string("<a href=\"qrv4.exe?page=MailSend&text=") + address + "\">" + address + "</a>";
    return 1;
  }
  int32_t WriteCsvLineBreak() override { return 0; }
};

struct Case {
  const char* text;
  const char* html;
};

class ViewText : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPageProgram(&program_);
    SetPageOutputHost(nullptr);
    SetCurrentLocale("en_US.UTF-8");
  }
  void TearDown() override {
    // The pointer must not outlive program_, which is destroyed with the fixture after each test.
    SetPageProgram(nullptr);
    SetPageOutputHost(nullptr);
  }

  std::string View(const char* text) {
    WriteViewText(text, 0);
    // Take also empties the capture, so each case sees only its own output.
    return capture_.Take();
  }

  template <size_t N>
  void ExpectViews(const Case (&cases)[N]) {
    for (const Case& c : cases) EXPECT_EQ(View(c.text), c.html) << "text: " << c.text;
  }

  Product program_;
  // With true the capture keeps line feeds bare; otherwise the expected "<br>\n" would arrive with
  // CR LF.
  platform::OutputCapture capture_{true};
};

TEST_F(ViewText, LinesSpacesAndEscapes) {
  // With a real line feed present, "&#010;" is no separator and stays in the text. "abc\td" starts
  // its tab at column 3 and so gets five blanks.
  const Case cases[] = {
      {"", "<br>\n"},
      {"one\ntwo", "one<br>\ntwo"},
      {"one\n", "one<br>\n"},
      {"one\r\n\r\ntwo", "one<br>\n<br>\ntwo"},
      {"a&#010;b", "a<br>\nb"},
      {"a&#010;b\nc", "a&#010;b<br>\nc"},
      {"<b>\"x\" & y", "&lt;b&gt;&quot;x&quot; & y"},
      {"a  b", "a&nbsp; b"},
      {" a b", "&nbsp;a b"},
      {"abc\td", "abc&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;d"},
      {"\tx", "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;x"},
  };
  ExpectViews(cases);
}

TEST_F(ViewText, WebAndProgramLinks) {
  const Case cases[] = {
      {"see http://x.org/a?b=1&c=2, then",
       "see <a href=\"http://x.org/a?b=1&c=2,\">http://x.org/a?b=1&c=2,</a> then"},
      {"(https://s.example/p)", "(<a href=\"https://s.example/p\">https://s.example/p</a>)"},
      {"http:// alone", "<a href=\"http://\">http://</a> alone"},
      {"go qrv4.exe?page=QVIndex&uid=5 now",
       "go <a href=\"qrv4.exe?page=QVIndex&uid=5\">qrv4.exe?page=QVIndex&uid=5</a> now"},
      {"run qrv4.exe now", "run qrv4.exe now"},
      {"http://a\"onclick=x", "<a href=\"http://a\">http://a</a>&quot;onclick=x"},
      // Tab stops after a link count the columns the earlier tab added.
      {"\thttp://a\tb",
       "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"http://a\">http://a</a>"
       "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;b"},
  };
  ExpectViews(cases);
}

TEST_F(ViewText, MailAddresses) {
  // In "x @home" the blank ends the run before "@", so no address is left to link.
  const Case cases[] = {
      {"mail bob.smith@example.com now",
       "mail <a href=\"mailto:bob.smith@example.com\">bob.smith@example.com</a> now"},
      {"x @home", "x @home"},
      // Only the first "@" of a line is looked at.
      {"@ a@b.c", "@ a@b.c"},
      {"a@b.c and http://d",
       "<a href=\"mailto:a@b.c\">a@b.c</a> and <a href=\"http://d\">http://d</a>"},
      {"http://u@h/p", "<a href=\"http://u@h/p\">http://u@h/p</a>"},
      // In UTF-8 a byte of a character never hides a letter of the address.
      {"\xE3\x81\x82" "bob@example.com",
       "\xE3\x81\x82<a href=\"mailto:bob@example.com\">bob@example.com</a>"},
  };
  ExpectViews(cases);

  MailFormRoot root;
  // Set only after the table, whose cases need a null host to get "mailto:" anchors.
  SetPageOutputHost(&root);
  EXPECT_EQ(View("to a@b.jp"), "to <a href=\"qrv4.exe?page=MailSend&text=a@b.jp\">a@b.jp</a>");
}

TEST_F(ViewText, ShiftJisCharactersNeverLendTheirSecondByte) {
  // Needs no reset here, since SetUp sets the UTF-8 locale again before each fixture test.
  SetCurrentLocale("ja_JP.sjis");
  const Case cases[] = {
      // The ideographic space 0x81 0x40 holds no "@": the real one links.
      {"abc\x81\x40" "def@x.jp", "abc\x81\x40<a href=\"mailto:def@x.jp\">def@x.jp</a>"},
      // KATAKANA A is 0x83 0x41: its "A" does not start the address.
      {"ab\x83\x41" "cd@x.jp", "ab\x83\x41<a href=\"mailto:cd@x.jp\">cd@x.jp</a>"},
  };
  ExpectViews(cases);
}

TEST(IsLinkChar, ExactlyTheLinkBytes) {
  std::string link;
  // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
  for (int c = 0; c < 256; ++c) {
    if (IsLinkChar(static_cast<unsigned char>(c))) link.push_back(static_cast<char>(c));
  }
  // Bytes are collected in ascending order, so the expected text is sorted by code. An accepted
  // NUL would lengthen the string and fail the comparison.
  EXPECT_EQ(link,
            "#%&+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ\\_abcdefghijklmnopqrstuvwxyz|~");
}

}  // namespace
