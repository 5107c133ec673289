/*
 * Checks the header lines built for stored content and the file name forms, without writing any
 * output. The first two tests pass a declared type, name, save flag and policy to
 * ContentHeaderLines and look up single lines in the result, while the last calls
 * ContentDispositionValue directly.
 */
#include "framework/cgi/content_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the first line of that name, compared by exact case. The "(none)" text stands for an
// absent line, which lets the tables below expect absence like any other value.
std::string Line(const CHeaderLineList& lines, const std::string& name) {
  for (const auto& [line_name, value] : lines) {
    if (line_name == name) return value;
  }
  return "(none)";
}

// Each case has no file name, no save request and no policy, so the declared type alone decides
// the outcome. "html" and the empty type fail for want of a "main/sub" form, and the type with a
// line break for its control bytes. "text/csv" shows the middle group: its type is kept, but it is
// not among those shown inline.
TEST(ContentHeadersTest, NoStoredTypeRunsAsADocument) {
  struct Case {
    const char* declared;
    const char* sent;
    const char* disposition;
  } cases[] = {
      {"text/html", "application/octet-stream", "attachment"},
      {"TEXT/HTML; charset=UTF-8", "application/octet-stream", "attachment"},
      {"application/xhtml+xml", "application/octet-stream", "attachment"},
      {"image/svg+xml", "application/octet-stream", "attachment"},
      {"text/xml", "application/octet-stream", "attachment"},
      {"application/javascript", "application/octet-stream", "attachment"},
      {"multipart/x-mixed-replace; boundary=x", "application/octet-stream", "attachment"},
      {"html", "application/octet-stream", "attachment"},
      {"", "application/octet-stream", "attachment"},
      {"text/plain\r\nX-A: b", "application/octet-stream", "attachment"},
      {"image/png", "image/png", "(none)"},
      {"image/jpeg", "image/jpeg", "(none)"},
      {"application/pdf", "application/pdf", "(none)"},
      {"text/plain; charset=ISO-2022-JP", "text/plain; charset=ISO-2022-JP", "(none)"},
      {"text/csv", "text/csv", "attachment"},
      {"application/msword", "application/msword", "attachment"},
  };
  for (const Case& c : cases) {
    const CHeaderLineList lines = ContentHeaderLines({c.declared, "", false, ""});
    SCOPED_TRACE(c.declared);
    EXPECT_EQ(lines.back().first, "Content-Type");
    EXPECT_EQ(lines.back().second, c.sent);
    EXPECT_EQ(Line(lines, "Content-Disposition"), c.disposition);
    EXPECT_EQ(Line(lines, "X-Content-Type-Options"), "nosniff");
    const std::string policy = Line(lines, "Content-Security-Policy");
    // The policy follows the type that is sent, not the one declared, so a replaced type gets the
    // stored content policy like an image does.
    EXPECT_EQ(policy, std::string(c.sent) == "application/pdf" ? "frame-ancestors 'self'"
                                                               : std::string(kStoredContentPolicy));
  }
}

// The sandbox prefix has two effects here: the HTML type survives and the answer stays inline,
// which without a file name means no disposition line.
TEST(ContentHeadersTest, ASandboxedDocumentKeepsItsTypeAndTheCallersPolicy) {
  const CHeaderLineList shown =
      ContentHeaderLines({"text/html; charset=utf-8", "", false, "sandbox; default-src 'none'"});
  EXPECT_EQ(shown.back().second, "text/html; charset=utf-8");
  EXPECT_EQ(Line(shown, "Content-Security-Policy"), "sandbox; default-src 'none'; frame-ancestors 'self'");
  EXPECT_EQ(Line(shown, "Content-Disposition"), "(none)");
  // A policy that is no sandbox lets nothing through.
  EXPECT_EQ(ContentHeaderLines({"text/html", "", false, "default-src 'none'"}).back().second,
            "application/octet-stream");
  // Asked to save, anything is an attachment.
  EXPECT_EQ(Line(ContentHeaderLines({"image/png", "a.png", true, ""}), "Content-Disposition"),
            "attachment; filename=\"a.png\"");
  // The same image without the save request still gets a disposition line, because it has a name
  // to carry.
  EXPECT_EQ(Line(ContentHeaderLines({"image/png", "a.png", false, ""}), "Content-Disposition"),
            "inline; filename=\"a.png\"");
}

// Two Japanese characters of three bytes each give six underscores beside the encoded form. The
// bytes ED A0 80 encode a surrogate, so that name has no second form. A name made up only of a
// bidirectional control becomes empty and leaves the bare disposition. The "invoice" literal is
// split because a hex escape would take in the "f" and "d" after it.
TEST(ContentHeadersTest, FileNamesFollowRfc6266) {
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"report.html", "attachment; filename=\"report.html\""},
      {"a b.txt", "attachment; filename=\"a b.txt\"; filename*=UTF-8''a%20b.txt"},
      {"\xe6\x97\xa5\xe6\x9c\xac.pdf",
       "attachment; filename=\"______.pdf\"; filename*=UTF-8''%E6%97%A5%E6%9C%AC.pdf"},
      {"q\"\\;\r\n.txt", "attachment; filename=\"q__;__.txt\"; filename*=UTF-8''q%22%5C%3B%0D%0A.txt"},
      // Bytes that are no UTF-8 get the stand-in alone.
      {"\x93\xfa.txt", "attachment; filename=\"__.txt\""},
      {"\xed\xa0\x80.txt", "attachment; filename=\"___.txt\""},
      {"", "attachment"},
      // Controls that would reorder the name are not sent, in either form.
      {"invoice\xe2\x80\xae" "fdp.exe", "attachment; filename=\"invoicefdp.exe\""},
      {"\xe2\x81\xa7\xe6\x97\xa5\xe2\x81\xa9.pdf",
       "attachment; filename=\"___.pdf\"; filename*=UTF-8''%E6%97%A5.pdf"},
      {"\xe2\x80\xab", "attachment"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContentDispositionValue("attachment", c.name), c.value) << c.name;
  }
}

}  // namespace
