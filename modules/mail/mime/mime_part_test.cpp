/*
 * Checks how CMIMEPart reads mail: header lines, content fields, the tree of child parts, body
 * positions, decoding, the search for parts and file names. Apart from the test that calls
 * GetHeaderParameter directly, the tests build a CMailSource from literal text, load a CMIMEPart
 * from it and compare what the getters answer. A part only borrows its source, so each source is a
 * named local declared before the part that reads it. Expected non-ASCII text is UTF-8, the local
 * charset a part starts with, unless a test sets another. Walk, Shape and Decoded turn a tree or a
 * body into values that compare in one step.
 */
#include "modules/mail/mime/mime_part.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The parts in pre-order, one "depth main/sub" entry each.
void Walk(const CMIMEPart& part, std::vector<std::string>& out) {
  // The depth in front keeps the nesting visible in a flat list: a child and a sibling of the same
  // type give different entries.
  out.push_back(std::to_string(part.GetDepth()) + " " + part.GetMainType() + "/" + part.GetSubType());
  for (const auto& child : part.GetChildren()) Walk(*child, out);
}

// Gives the whole tree as one value, so a single comparison checks the count, order, depth and
// types of the parts.
std::vector<std::string> Shape(const CMIMEPart& part) {
  std::vector<std::string> out;
  Walk(part, out);
  return out;
}

// Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot stand in a function that
// returns a string. After a failed decode the test therefore goes on with whatever is in the
// string.
std::string Decoded(const CMIMEPart& part) {
  std::string out;
  EXPECT_TRUE(part.GetDecodedBody(out));
  return out;
}

// Just one blank or TAB after the colon is dropped, so two blanks leave one in the value. A fold,
// with all the blanks and TABs that begin the next line, becomes a single blank.
TEST(MIMEPartTest, ReadsHeaderValues) {
  struct Case {
    // In the folded encoded-word case the first word decodes to "caf" and the byte C3, the second
    // to A9 alone. Neither word is valid UTF-8 at the split, so the bytes have to be joined before
    // they are converted.
    const char* message;
    const char* name;
    const char* value;
  } cases[] = {
      {"Subject:Hello\n\n", "Subject", "Hello"},
      {"Subject: Hello\n\n", "subject", "Hello"},
      {"Subject:  Hello\n\n", "Subject", " Hello"},
      {"Subject:\tHello\n\n", "Subject", "Hello"},
      {"Subject: a\n\tb\n\n", "Subject", "a b"},
      {"Subject: a\n  \t b\nX: 1\n\n", "Subject", "a b"},
      // A stored source keeps the CR of the last line; unfolding takes the
      // line ends inside away.
      {"Subject: Hello\r\n\r\n", "Subject", "Hello\r"},
      {"Subject: a\r\n\tb\r\n\r\n", "Subject", "a b\r"},
      // A character split over two folded words comes together.
      {"Subject: =?utf-8?B?Y2Fmww==?=\r\n =?utf-8?B?qQ==?=\r\n\r\n", "Subject", "caf\xc3\xa9\r"},
      {"Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\n\n", "Subject", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},
      // A line without a colon runs on into the next one.
      {"Garbage\nSubject: x\n\n", "Garbage\nSubject", "x"},
      {"Subject: end without a line end", "Subject", "end without a line end"},
  };
  for (const Case& c : cases) {
    // The source needs a name of its own: Load is deleted for temporaries, because the part keeps
    // pointing into the source after the call.
    CMailSource source{std::string(c.message)};
    CMIMEPart part;
    ASSERT_TRUE(part.Load(source, false)) << c.message;
    std::string value;
    EXPECT_TRUE(part.GetHeader(c.name, value)) << c.message;
    EXPECT_EQ(value, c.value) << c.message;
  }
}

// The spellings differ on purpose, "subject" in the message and "received" or "RECEIVED" in the
// calls, to show that lookup ignores case while the list keeps each name as it was written.
TEST(MIMEPartTest, KeepsEveryHeaderOfANameAndReadsTheFirst) {
  CMailSource source{std::string(
      "Received: from b\r\nsubject: s\r\nReceived: from a\r\nX-Z: z\r\nDate: d\r\n\r\nbody\r\n")};
  CMIMEPart part;
  ASSERT_TRUE(part.Load(source, false));
  std::string value;
  ASSERT_TRUE(part.GetHeader("received", value));
  EXPECT_EQ(value, "from b\r");
  std::vector<std::string> order;
  for (const auto& header : part.GetHeaders()) order.push_back(header.name + "=" + header.value);
  // Sorting by upper-cased bytes puts "subject" between "Received" and "X-Z"; by raw bytes the
  // small "s" would come after "X". The two Received headers keep their message order, "from b"
  // first.
  EXPECT_EQ(order, (std::vector<std::string>{"Date=d\r", "Received=from b\r", "Received=from a\r",
                                             "subject=s\r", "X-Z=z\r"}));
  EXPECT_FALSE(part.GetHeader("Cc", value));
  // The first call finds no Cc header and adds an empty one, and the second, spelled "CC", must
  // reach that same header. The value is then "c" plus "d"; a second header would have left it at
  // "c".
  part.GetHeaderRef("Cc") = "c";
  part.GetHeaderRef("CC") += "d";
  EXPECT_TRUE(part.GetHeader("cc", value));
  EXPECT_EQ(value, "cd");
  // One call has to remove both Received headers. If it took only the first, the lookup below
  // would find "from a".
  part.RemoveHeader("RECEIVED");
  EXPECT_FALSE(part.GetHeader("Received", value));
}

// The charset comes out as the parameter text stands, so "utf-8 (x)" keeps its comment. An
// unclosed quote leaves the charset empty but does not fail the load, unlike a type without "/", a
// multipart type without a boundary or an empty header name.
TEST(MIMEPartTest, InterpretsContentHeaders) {
  struct Case {
    const char* headers;
    bool loads;
    const char* main_type;
    const char* subtype;
    // False for "text/plain ; charset=utf-8": the blank before the semicolon stays in the subtype,
    // and IsType compares without trimming.
    bool plain;
    const char* charset;
    // The kEncoding codes: 1 is the default when no header sets one, 2 base64, 3 quoted-printable
    // and 0 everything else. "base64 " with a blank after it gives 0 because the whole text must
    // match, yet the CR of a stored line does no harm.
    int32_t encoding;
  } cases[] = {
      {"Content-Type: TEXT/Plain\n", true, "TEXT", "Plain", true, "", 1},
      {"Content-Type: text/plain ; charset=utf-8\n", true, "text", "plain ", false, "utf-8", 1},
      {"Content-Type: text/plain; charset=\"iso-8859-1\"\r\n", true, "text", "plain", true, "iso-8859-1", 1},
      {"Content-Type: text/plain; CHARSET=utf-8 (x)\n", true, "text", "plain", true, "utf-8 (x)", 1},
      {"Content-Transfer-Encoding: BASE64\r\n", true, "text", "plain", true, "", 2},
      {"Content-Transfer-Encoding: quoted-printable\n", true, "text", "plain", true, "", 3},
      {"Content-Transfer-Encoding: base64 \n", true, "text", "plain", true, "", 0},
      {"Content-Transfer-Encoding: 8bit\n", true, "text", "plain", true, "", 0},
      {"Content-Type: text\n", false, "", "", false, "", 0},
      {"Content-Type: multipart/mixed\n", false, "", "", false, "", 0},
      {"Content-Type: text/plain; charset=\"open\n", true, "text", "plain", true, "", 1},
      {": no name\n", false, "", "", false, "", 0},
  };
  for (const Case& c : cases) {
    CMailSource source{std::string(c.headers) + "\nbody\n"};
    CMIMEPart part;
    ASSERT_EQ(part.Load(source, false), c.loads) << c.headers;
    // The remaining columns are only fillers in the cases that must fail, so they are not
    // compared.
    if (!c.loads) continue;
    EXPECT_EQ(part.GetMainType(), c.main_type) << c.headers;
    EXPECT_EQ(part.GetSubType(), c.subtype) << c.headers;
    EXPECT_EQ(part.IsType("text", "plain"), c.plain) << c.headers;
    EXPECT_EQ(part.GetCharset(), c.charset) << c.headers;
    EXPECT_EQ(part.GetTransferEncoding(), c.encoding) << c.headers;
  }
}

TEST(MIMEPartTest, TakesHeaderParameters) {
  struct Case {
    const char* value;
    const char* parameter;  // nullptr: the main value
    bool found;
    const char* out;
  } cases[] = {
      {"text/plain; charset=x", nullptr, true, "text/plain"},
      {"text/plain ; charset=x", nullptr, true, "text/plain "},
      {"text/plain; charset=x ; name=y", "charset", true, "x "},
      {"text/plain; Name=\"a;b\"", "name", true, "a;b"},
      {"text/plain; name=\"open", "name", false, ""},
      {"text/plain", "name", false, ""},
      {"attachment; filename=\"f.txt\"", "filename", true, "f.txt"},
  };
  for (const Case& c : cases) {
    std::string out;
    // Stays without a value when the case has nullptr, which asks for the main value instead of a
    // parameter. Building a string_view from a null pointer would be undefined, hence the check
    // before the assignment.
    std::optional<std::string_view> parameter;
    if (c.parameter != nullptr) parameter = c.parameter;
    EXPECT_EQ(GetHeaderParameter(c.value, parameter, out), c.found) << c.value;
    // The output is compared only on success, since GetHeaderParameter promises nothing about it
    // when it answers false.
    if (c.found) {
      EXPECT_EQ(out, c.out) << c.value;
    }
  }
}

TEST(MIMEPartTest, NamesAPartByItsFileNameElseItsName) {
  CMailSource source{std::string(
      "Content-Type: application/pdf; name=\"n.pdf\"\n"
      "Content-Disposition: attachment; filename=\"f.pdf\"\n\n")};
  CMIMEPart part;
  ASSERT_TRUE(part.Load(source, false));
  // A starting text that no header contains shows whether GetFileName wrote to the string. It must
  // be replaced here and left alone in the unnamed case below.
  std::string name = "unchanged";
  ASSERT_TRUE(part.GetFileName(name));
  EXPECT_EQ(name, "f.pdf");
  CMailSource plain{std::string("Content-Type: text/plain\n\n")};
  CMIMEPart unnamed;
  ASSERT_TRUE(unnamed.Load(plain, false));
  name = "unchanged";
  EXPECT_FALSE(unnamed.GetFileName(name));
  EXPECT_EQ(name, "unchanged");
}

// Text that must not become a part stands at three places: before the first delimiter, after the
// closing line of the inner multipart, and after the closing line of the message.
TEST(MIMEPartTest, ReadsTheTreeOfAMultipartMessage) {
  CMailSource source{std::string(
      "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
      "preamble\n"
      "--b\n"
      "Content-Type: multipart/alternative; boundary=\"a\"\n\n"
      "--a\n"
      "Content-Type: text/plain\n\nplain\n"
      "--a\n"
      "Content-Type: text/html\n\n<p>html</p>\n"
      "--a--\n"
      "epilogue of a\n"
      "--bXYZ\n"  // further letters after the boundary still make a boundary line
      "Content-Type: message/rfc822\n\n"
      "Content-Type: multipart/mixed; boundary=\"inner\"\n\n--inner\n\nx\n--inner--\n"
      "--b--\n"
      "Content-Type: text/plain\n\nafter the end\n")};
  CMIMEPart message;
  ASSERT_TRUE(message.Load(source, false));
  // The message/rfc822 part is a leaf although its body holds a complete multipart message,
  // because only the multipart main type has its children read.
  EXPECT_EQ(Shape(message), (std::vector<std::string>{"0 multipart/mixed", "1 multipart/alternative",
                                                      "2 text/plain", "2 text/html",
                                                      "1 message/rfc822"}));
  const CMIMEPart& plain = *message.GetChildren()[0]->GetChildren()[0];
  EXPECT_EQ(plain.GetDelimiter(), "--a");
  // A part ends just before its delimiter line, its line end included.
  EXPECT_EQ(plain.SeekBody(), "plain\n");
  EXPECT_EQ(Decoded(plain), "plain\n");
  // Bodies are views of the source, never copies.
  EXPECT_EQ(plain.SeekBody().data(), source.bytes().data() + source.bytes().find("plain\n--a"));
  // The message ends after its closing boundary line.
  EXPECT_EQ(message.GetBodySize(), static_cast<int64_t>(source.bytes().find("Content-Type: text/plain\n\nafter") -
                                                        message.GetBodyStart()));
  // Compares addresses, not content: the answer must be the part in the tree itself, found one
  // level down inside multipart/alternative.
  EXPECT_EQ(message.FindTextPart(), &plain);
}

TEST(MIMEPartTest, ASinglePartReachesToTheEnd) {
  // No multipart encloses this message, so it has no delimiter, and a body line that begins with
  // "--" is ordinary text.
  CMailSource source{std::string("Subject: x\r\n\r\nline 1\r\n--not a delimiter\r\nline 2")};
  CMIMEPart part;
  ASSERT_TRUE(part.Load(source, false));
  EXPECT_EQ(part.SeekBody(), "line 1\r\n--not a delimiter\r\nline 2");
  // Every line gets its LF; a body that ends in LF gets one more.
  EXPECT_EQ(Decoded(part), "line 1\r\n--not a delimiter\r\nline 2\n");
  CMailSource ended{std::string("Subject: x\n\nabc\n")};
  CMIMEPart again;
  ASSERT_TRUE(again.Load(ended, false));
  EXPECT_EQ(Decoded(again), "abc\n\n");
  // Decoding again gives the same.
  EXPECT_EQ(Decoded(again), "abc\n\n");
}

TEST(MIMEPartTest, AHeaderWithoutAnEmptyLineHasAnEmptyBody) {
  CMailSource source{std::string("Subject: x\nFrom: y\n")};
  CMIMEPart part;
  ASSERT_TRUE(part.Load(source, false));
  // The body counts as read, with its start at the very end of the source. That sets it apart from
  // an unread body, whose start is -1.
  EXPECT_EQ(part.GetBodyStart(), source.size());
  EXPECT_EQ(part.GetBodySize(), 0);
  // Decoding an empty body that was read succeeds and still gives one LF, the one added after the
  // last line.
  EXPECT_EQ(Decoded(part), "\n");
}

// The multipart flag comes from the headers, so it is set even though no child was read. A start
// of -1 makes GetDecodedBody answer false instead of giving an empty text.
TEST(MIMEPartTest, HeaderOnlyLeavesTheBodyUnread) {
  CMailSource source{std::string("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\n")};
  CMIMEPart part;
  ASSERT_TRUE(part.Load(source, true));
  EXPECT_TRUE(part.IsMultipart());
  EXPECT_TRUE(part.GetChildren().empty());
  EXPECT_EQ(part.GetBodyStart(), -1);
  EXPECT_EQ(part.SeekBody(), "");
  std::string out;
  EXPECT_FALSE(part.GetDecodedBody(out));
}

TEST(MIMEPartTest, APartWithoutHeadersIsLatinOneQuotedPrintable) {
  // Both line ends are tried because the empty line that stands for the missing headers can be
  // "\n" or "\r\n", and a reader that looks for LF alone would take the second for a header line.
  for (const char* end : {"\n", "\r\n"}) {
    std::string e = end;
    CMailSource source{"Content-Type: multipart/mixed; boundary=b" + e + e + "--b" + e + e +
                       "caf=E9" + e + "--b" + e + "Content-Type: text/html" + e + e + "x" + e + "--b--" + e};
    CMIMEPart message;
    ASSERT_TRUE(message.Load(source, false)) << (e.size() == 2 ? "CR LF" : "LF");
    ASSERT_EQ(message.GetChildren().size(), 2u);
    const CMIMEPart& part = *message.GetChildren()[0];
    EXPECT_TRUE(part.IsType("text", "plain"));
    EXPECT_EQ(part.GetCharset(), "iso-8859-1");
    EXPECT_EQ(part.GetTransferEncoding(), CMIMEPart::kEncodingQuotedPrintable);
    // E9 is e-acute in iso-8859-1 and becomes C3 A9 in UTF-8. With CR LF the CR belongs to the
    // line's text and comes through in front of the LF.
    EXPECT_EQ(Decoded(part), "caf\xc3\xa9" + std::string(e.size() == 2 ? "\r" : "") + "\n");
  }
  // When its first body line is empty as well, the multipart ends there.
  CMailSource source{std::string("Content-Type: multipart/mixed; boundary=b\n\n--b\n\n\nlost\n"
                                 "--b\nContent-Type: text/html\n\nx\n--b--\n")};
  CMIMEPart message;
  ASSERT_TRUE(message.Load(source, false));
  // The count is 0, not 1: reading stops at the part without headers, so the text/html part behind
  // it is not reached either.
  EXPECT_TRUE(message.GetChildren().empty());
}

// A missing or early closing line is no error, so Load answers true for all of these bodies and
// only the number of children differs.
TEST(MIMEPartTest, ReadingStopsAtTheClosingBoundaryOrTheEnd) {
  struct Case {
    const char* body;
    // "--b" followed by an empty line gives no child when the source ends there, but one empty
    // child when the closing line follows.
    size_t children;
  } cases[] = {
      {"--b--\n--b\n\nx\n", 0},
      {"--b\nContent-Type: text/plain\n\nx\n--b--", 1},
      {"--b\nContent-Type: text/plain\n\nx\n", 1},  // no closing line
      {"--b\n", 0},
      {"--b", 0},
      {"--b\n\n", 0},
      {"--b\n\n--b--\n", 1},  // an empty part without headers
  };
  for (const Case& c : cases) {
    CMailSource source{"Content-Type: multipart/mixed; boundary=b\n\n" + std::string(c.body)};
    CMIMEPart message;
    ASSERT_TRUE(message.Load(source, false)) << c.body;
    EXPECT_EQ(message.GetChildren().size(), c.children) << c.body;
  }
  // The closing line without a line end ends the body before it.
  CMailSource source{std::string("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--")};
  CMIMEPart message;
  ASSERT_TRUE(message.Load(source, false));
  EXPECT_EQ(message.GetChildren()[0]->SeekBody(), "x\n");
}

TEST(MIMEPartTest, AChildThatFailsFailsTheMessageAndTheEarlierOnesStay) {
  // The second child is a multipart type without a boundary, which cannot be taken and makes the
  // whole load answer false.
  CMailSource source{std::string(
      "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nok\n"
      "--b\nContent-Type: multipart/mixed\n\nx\n--b--\n")};
  CMIMEPart message;
  EXPECT_FALSE(message.Load(source, false));
  // The count is 1 because the child that failed is not added to the tree.
  EXPECT_EQ(message.GetChildren().size(), 1u);
}

// Forty multipart entities, one inside the other at depths 0 to 39, go past the limit of 32, so
// the reader has to stop descending before the innermost text.
TEST(MIMEPartTest, DeepNestingIsReadAsLeaves) {
  std::string message;
  const int levels = 40;
  for (int i = 0; i < levels; ++i) {
    message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\n\n--b" +
               std::to_string(i) + "\n";
  }
  message += "Content-Type: text/plain\n\ndeep\n";
  // Closes the levels from the inside out, as nested multiparts require, so that each closing line
  // matches the innermost level still open.
  for (int i = levels - 1; i >= 0; --i) message += "--b" + std::to_string(i) + "--\n";
  CMailSource source{message};
  CMIMEPart part;
  ASSERT_TRUE(part.Load(source, false));
  const CMIMEPart* deepest = &part;
  while (!deepest->GetChildren().empty()) deepest = deepest->GetChildren()[0].get();
  // Depths 0 to 32 are read as multiparts, and the child of the last one, at depth 33, is the
  // first leaf. It still says it is multipart, as that comes from its Content-Type.
  EXPECT_EQ(deepest->GetDepth(), CMIMEPart::kMaxMultipartDepth + 1);
  EXPECT_TRUE(deepest->IsMultipart());
  // Its body runs to its delimiter, holding what it did not read.
  EXPECT_NE(deepest->SeekBody().find("deep\n"), std::string_view::npos);
  std::string_view body = deepest->SeekBody();
  // The leaf ends at the delimiter of its parent, "--b32", so its own closing line "--b33--",
  // eight bytes with the LF, is the last thing in its body.
  EXPECT_EQ(body.substr(body.size() - 8), "--b33--\n");
}

// In the first case "=3D" becomes "=", and the "=" at the line end joins the next line, so
// "a=3Db=" and "c" give "a=bc".
TEST(MIMEPartTest, DecodesQuotedPrintable) {
  struct Case {
    const char* headers;
    const char* body;
    const char* decoded;
  } cases[] = {
      {"", "a=3Db=\nc\n--b--\n", "a=bc\n"},
      // The soft line break with the CR of a stored source.
      {"", "a=3Db=\r\nc\r\n--b--\r\n", "a=bc\r\n"},
      {"", "a=\r\n\r\nb\r\n--b--\r\n", "a\r\nb\r\n"},
      // A character split by a soft line break converts whole.
      {"; charset=utf-8", "caf=C3=\r\n=A9\r\n--b--\r\n", "caf\xc3\xa9\r\n"},
      {"; charset=iso-8859-1", "caf=E9 =\nx\n--b--\n", "caf\xc3\xa9 x\n"},
      // An unknown charset passes the bytes as they are.
      {"; charset=x-unknown", "caf=E9\n--b--\n", "caf\xe9\n"},
  };
  for (const Case& c : cases) {
    // The body is put into a multipart so that it ends at a delimiter line. A body that reaches
    // the end of the source would get one more LF, and the expected texts would differ.
    CMailSource source{"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain" +
                       std::string(c.headers) + "\nContent-Transfer-Encoding: quoted-printable\n\n" +
                       c.body};
    CMIMEPart message;
    ASSERT_TRUE(message.Load(source, false)) << c.body;
    ASSERT_EQ(message.GetChildren().size(), 1u) << c.body;
    EXPECT_EQ(Decoded(*message.GetChildren()[0]), c.decoded) << c.body;
  }
}

// The byte E9 becomes C3 A9 only in the text/plain part sent as 8bit. In the HTML part and in the
// base64 part it stays E9, and base64 output also gets no LF added.
TEST(MIMEPartTest, ConvertsOnlyTextPlainAndNotBase64) {
  struct Case {
    const char* type;
    const char* encoding;
    const char* body;
    const char* decoded;
  } cases[] = {
      {"text/plain; charset=iso-8859-1", "8bit", "caf\xe9\n", "caf\xc3\xa9\n\n"},
      {"text/html; charset=iso-8859-1", "8bit", "caf\xe9\n", "caf\xe9\n\n"},
      {"text/plain; charset=iso-8859-1", "base64", "Y2Fm6Q==\n", "caf\xe9"},
      {"text/plain; charset=shift_jis", "7bit", "\x83\x65\x83\x58\x83\x67", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\n"},
      {"text/plain; charset=iso-2022-jp", "7bit", "\x1b$B%F%9%H\x1b(B\n\x1b$B%F\x1b(B",
       "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\n\xe3\x83\x86\n"},
      // Invalid UTF-8 becomes U+FFFD; a zero byte does not cut the line.
      {"text/plain; charset=utf-8", "8bit", "a\xff" "b\n", "a\xef\xbf\xbd" "b\n\n"},
  };
  for (const Case& c : cases) {
    CMailSource source{"Content-Type: " + std::string(c.type) + "\nContent-Transfer-Encoding: " +
                       c.encoding + "\n\n" + c.body};
    CMIMEPart part;
    ASSERT_TRUE(part.Load(source, false)) << c.type;
    std::string out;
    ASSERT_TRUE(part.GetDecodedBody(out));
    EXPECT_EQ(out, c.decoded) << c.type << " " << c.encoding;
  }
  // The length is given because a zero byte would end a C string, which is also why this case
  // cannot stand in the table of const char* above.
  CMailSource source{"Content-Type: text/plain; charset=utf-8\n\n" + std::string("a\0b\n", 4)};
  CMIMEPart part;
  ASSERT_TRUE(part.Load(source, false));
  EXPECT_EQ(Decoded(part), std::string("a\0b\n\n", 5));
}

TEST(MIMEPartTest, DecodesBase64WhateverTheLineLength) {
  std::string bytes;
  // Since 7 is odd, each full run of 256 values of i gives every byte value once, and i / 256
  // shifts the pattern from one run to the next, so a misplaced block would show.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  // The same bytes wrapped at 78 characters, at 1 character, and in one
  // line of 4000 characters, with CR LF and a blank line at the end.
  std::string encoded = "Y2Fm";  // overwritten below
  {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    encoded.clear();
    for (size_t i = 0; i < bytes.size(); i += 3) {
      // Packs three bytes into 24 bits. The cast to uint8_t matters where char is signed: a byte
      // from 0x80 up would otherwise widen to a negative number and spoil the bits above it.
      uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
      if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
      // Takes six bits at a time from the top. The first bytes 0, 7 and 14 make 0x00070E, which
      // splits into 0, 0, 28 and 14 and gives "AAcO".
      encoded += kAlphabet[(group >> 18) & 63];
      encoded += kAlphabet[(group >> 12) & 63];
      // 3000 bytes divide evenly into 1000 groups, hence 4000 characters and no "=" at the end.
      // The padding branches matter only if the byte count is changed.
      encoded += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
      encoded += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
  }
  for (size_t width : {78u, 1u, 4000u}) {
    std::string body;
    // 78 is not a multiple of 4, so lines break inside a group of four characters, and at width 1
    // every group spans four lines. The decoder must carry the unfinished group over line ends.
    for (size_t i = 0; i < encoded.size(); i += width) body += encoded.substr(i, width) + "\r\n";
    CMailSource source{"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                       "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                       body + "\r\n--b--\r\n"};
    CMIMEPart message;
    ASSERT_TRUE(message.Load(source, false)) << width;
    ASSERT_EQ(message.GetChildren().size(), 1u);
    EXPECT_EQ(Decoded(*message.GetChildren()[0]), bytes) << width;
    // Decodes the same part a second time, now into a stream, to show that both outlets give the
    // same bytes and that the first decoding left nothing behind.
    std::ostringstream stream;
    EXPECT_TRUE(message.GetChildren()[0]->WriteDecodedBody(stream));
    EXPECT_EQ(stream.str(), bytes) << width;
  }
}

TEST(MIMEPartTest, FindsPartsByType) {
  CMailSource source{std::string(
      "Content-Type: multipart/mixed; boundary=m\n\n"
      "--m\nContent-Type: multipart/alternative; boundary=a\n\n"
      "--a\nContent-Type: TEXT/PLAIN\n\n1\n--a\nContent-Type: text/html\n\n2\n--a--\n"
      "--m\nContent-Type: multipart/related; boundary=r\n\n"
      "--r\nContent-Type: text/plain\n\nhidden\n--r--\n"
      "--m\nContent-Type: text/plain\n\n3\n"
      "--m\nContent-Type: image/png\n\n4\n--m--\n")};
  CMIMEPart message;
  ASSERT_TRUE(message.Load(source, false));
  std::vector<CMIMEPart*> list;
  // Children of multipart/alternative are searched but those of multipart/related are not, so
  // "hidden" is missing from the two hits. TEXT/PLAIN matches because case is ignored.
  EXPECT_EQ(message.FindParts(list, "text", std::string_view("plain")), 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Decoded(*list[0]), "1\n");
  EXPECT_EQ(Decoded(*list[1]), "3\n");
  list.clear();
  // Without a subtype any text part matches, which adds the text/html part to the two plain ones.
  EXPECT_EQ(message.FindParts(list, "text", std::nullopt), 3);
  list.clear();
  // The search begins with the part it is called on, so the message finds itself.
  EXPECT_EQ(message.FindPartsByType(list, "multipart/mixed"), 1);
  EXPECT_EQ(list[0], &message);
  // The list still holds the message from the call before, but the answer counts only the parts
  // added by this one. A type without "/" matches nothing, although an image part exists.
  EXPECT_EQ(message.FindPartsByType(list, "image"), 0);
  list.clear();
  EXPECT_EQ(message.FindPartsByType(list, "Image/PNG"), 1);
  CMailSource html{std::string("Content-Type: text/html\n\nx\n")};
  CMIMEPart page;
  ASSERT_TRUE(page.Load(html, false));
  EXPECT_EQ(page.FindTextPart(), nullptr);
}

// Names as current mail programs write them: the extended form with its
// charset and language, continuations in and out of order, both forms side
// by side, encoded words, and parts with no name at all.
TEST(MIMEPartTest, ReadsNamesInEveryFormMailProgramsWrite) {
  // In the out-of-order case the pieces are joined by number, not position: 0 gives E5 9B, 1 gives
  // B3 and 2 gives ".pdf". The first character is split between two pieces, so conversion has to
  // wait until they are joined.
  struct Case {
    const char* local;  // the charset names are read into
    const char* headers;
    const char* name;  // nullptr: no file name
    const char* save_name;
  } cases[] = {
      {"UTF-8", "Content-Disposition: attachment; filename*=utf-8''%E5%9B%B3.pdf\n", "\xE5\x9B\xB3.pdf",
       "\xE5\x9B\xB3.pdf"},
      // The language is dropped; the charset is converted from.
      {"UTF-8", "Content-Disposition: attachment; filename*=iso-8859-1'fr'caf%E9.txt\n", "caf\xC3\xA9.txt",
       nullptr},
      {"Shift_JIS", "Content-Disposition: attachment; filename*=UTF-8''%E5%9B%B3.pdf\n", "\x90\x7D.pdf",
       nullptr},
      // Continuations, encoded and plain, folded over lines and out of order.
      {"UTF-8",
       "Content-Disposition: attachment;\n filename*1*=%B3;\n filename*0*=UTF-8'ja'%E5%9B;\n"
       " filename*2=\".pdf\"\n",
       "\xE5\x9B\xB3.pdf", nullptr},
      // Plain continuations; a gap ends the name.
      {"UTF-8", "Content-Disposition: attachment; filename*0=\"long \"; filename*1=name.txt; filename*3=x\n",
       "long name.txt", nullptr},
      // Both forms: the extended one wins, whichever comes first.
      {"UTF-8", "Content-Disposition: attachment; filename=\"zu.pdf\"; filename*=utf-8''%E5%9B%B3.pdf\n",
       "\xE5\x9B\xB3.pdf", nullptr},
      {"UTF-8", "Content-Disposition: attachment; filename*=utf-8''%E5%9B%B3.pdf; filename=\"zu.pdf\"\n",
       "\xE5\x9B\xB3.pdf", nullptr},
      // The Content-Type's name, extended, when the disposition has none;
      // "name" is not found inside "filename".
      {"UTF-8", "Content-Type: application/pdf; name*=utf-8''%E5%9B%B3.pdf\n", "\xE5\x9B\xB3.pdf", nullptr},
      {"UTF-8", "Content-Type: application/pdf; x-filename=\"no.pdf\"\n", nullptr, "attachment.pdf"},
      // Encoded words, in and out of quotes.
      {"UTF-8", "Content-Disposition: attachment; filename=\"=?utf-8?B?5Zuz?=.pdf\"\n", "\xE5\x9B\xB3.pdf",
       nullptr},
      {"UTF-8", "Content-Type: application/pdf;\n name==?ISO-2022-JP?B?GyRCP14bKEI=?=.pdf\n",
       "\xE5\x9B\xB3.pdf", nullptr},
      // A bad escape and an unknown charset keep their bytes.
      {"UTF-8", "Content-Disposition: attachment; filename*=x-unknown''a%zz%41\n", "a%zzA", nullptr},
      // No name: one from the type, never empty.
      {"UTF-8", "Content-Type: application/pdf\n", nullptr, "attachment.pdf"},
      {"UTF-8", "Content-Type: image/JPEG\nContent-Disposition: inline\n", nullptr, "attachment.jpg"},
      {"UTF-8", "Content-Type: application/x-unheard-of\n", nullptr, "attachment"},
  };
  for (const Case& c : cases) {
    CMailSource source{std::string(c.headers) + "\nbody\n"};
    CMIMEPart part;
    // Must come before Load, because names are converted while the headers are being read; a
    // charset set later would not change them.
    part.SetLocalCharset(c.local);
    ASSERT_TRUE(part.Load(source, false)) << c.headers;
    std::string name;
    EXPECT_EQ(part.GetFileName(name), c.name != nullptr) << c.headers;
    if (c.name != nullptr) {
      EXPECT_EQ(name, c.name) << c.headers;
    }
    // A null save_name means that the part is saved under its file name. Only the cases without a
    // file name must spell out the name made from the type.
    const char* save = c.save_name != nullptr ? c.save_name : c.name;
    EXPECT_EQ(part.GetSaveName(), save) << c.headers;
  }
}

TEST(MIMEPartTest, ChildrenDecodeHeaderWordsIntoTheMessagesCharset) {
  CMailSource source{std::string(
      "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/octet-stream\n"
      "Content-Disposition: attachment; filename=\"=?utf-8?B?Y2Fmw6kudHh0?=\"\n\nx\n--b--\n")};
  CMIMEPart message;
  // Set on the message alone. The child has to take it over when it is made during Load, so that
  // C3 A9 in the encoded word comes out as the single byte E9.
  message.SetLocalCharset("iso-8859-1");
  ASSERT_TRUE(message.Load(source, false));
  std::string name;
  ASSERT_TRUE(message.GetChildren()[0]->GetFileName(name));
  EXPECT_EQ(name, "caf\xe9.txt");
}

}  // namespace
