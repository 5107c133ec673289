// The words of an HTML mail: what a reply quotes and the search finds.
#include "modules/mail/mime/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs HTML with the exact text expected, and all of them end in a line end even where
// the source has none. In the references row &nbsp; becomes the bytes C2 A0 and stays beside an
// ordinary blank, so it does not count as part of a run of blanks, while &unknown; and a lone &
// stay as written.
TEST(HtmlTextTest, TheWordsOfHtml) {
  struct Case {
    const char* what;
    std::string html;
    std::string text;
  } cases[] = {
      {"paragraphs and breaks end lines", "<p>One<br>two</p><p>Three</p>", "One\ntwo\nThree\n"},
      {"source line ends and runs of blanks are one blank", "<div>a\r\n   b\tc</div>", "a b c\n"},
      {"head, title, style, script and comments are left out",
       "<html><head><title>T</title><style>p{}</style></head><body><!-- x --><script>alert(1)</script>Body</body>",
       "Body\n"},
      {"references", "&lt;b&gt; &amp; &quot;q&quot; &#26085;&#x672C; &nbsp;&unknown; &", "<b> & \"q\" 日本 \xc2\xa0&unknown; &\n"},
      {"table cells keep apart, rows end lines", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       "a b\nc\n"},
      {"two breaks make an empty line, never more", "a<br><br><br><br>b", "a\n\nb\n"},
      {"a tag left open ends the text", "words <b", "words\n"},
      {"UTF-8 passes whole", "<p>日本語 café ①</p>", "日本語 café ①\n"},
      {"preformatted lines stay lines", "<pre>a\nb</pre>", "a\nb\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.what;
}

TEST(HtmlTextTest, TheCharsetAMetaTagNames) {
  EXPECT_EQ(HtmlDeclaredCharset("<meta charset=\"Shift_JIS\">"), "Shift_JIS");
  EXPECT_EQ(HtmlDeclaredCharset("<META http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">"),
            "euc-jp");
  // The value stands without quotes here, so the slash that closes the tag must not be read into
  // the name.
  EXPECT_EQ(HtmlDeclaredCharset("<meta charset=utf-8/>"), "utf-8");
  // The words charset=no after the tag are ordinary text and must not count.
  EXPECT_EQ(HtmlDeclaredCharset("<meta name=\"x\"><p>charset=no</p>"), "");
}

}  // namespace
