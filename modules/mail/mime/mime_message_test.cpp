/*
 * Tests composing a message into a string stream and comparing the exact text, line by line where
 * the order matters. Begin brings a message to the point where WriteHeaders may be called; the
 * tests then write headers, bodies and children and look at the stream after each step. Values
 * that differ from run to run, such as boundaries, dates and message ids, are checked by form
 * through the helpers. Other tests call the header, name and id functions without a stream, and
 * the last one loads a composed message back through the reading side.
 */
#include "modules/mail/mime/mime_message.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A line feed at the very end adds no further entry, while a blank line gives an empty one:
// "a\n\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsUpperHex(std::string_view text) {
  // The empty text needs its own check, since a search in it finds no wrong character either.
  return !text.empty() && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// `dashes` dashes, then the time and 8 random digits in upper-case hex.
bool IsBoundaryLine(const std::string& line, size_t dashes) {
  // The digits must start right after the dashes, so a line with one dash too many fails as well:
  // a dash is no hex digit.
  return line.size() > dashes + 8 && line.substr(0, dashes) == std::string(dashes, '-') &&
         IsUpperHex(std::string_view(line).substr(dashes));
}

// The parts of "<YYYYMMDDhhmmss.RRRRRRRR.address.NN>": random digits,
// address and counter; false when the id has another form.
bool SplitMessageId(const std::string& id, std::string& random, std::string& address, int& counter) {
  // "<" and 14 digits put the first dot at index 15, and 8 random digits put the second at 24.
  if (id.size() < 28 || id.front() != '<' || id.back() != '>' || id[15] != '.' || id[24] != '.') return false;
  if (id.substr(1, 14).find_first_not_of("0123456789") != std::string::npos) return false;
  random = id.substr(16, 8);
  // The address may hold dots itself, so the counter is looked for after the last one. With an
  // empty address the last dot is at 25, and the address length comes out as 0.
  size_t last = id.rfind('.');
  if (!IsUpperHex(random) || last < 24) return false;
  address = id.substr(25, last - 25);
  // The count leaves out the dot in front of the counter and the ">" behind it.
  counter = std::stoi(id.substr(last + 1, id.size() - last - 2));
  return true;
}

// A message begun on `out` with the two charsets, its type set.
void Begin(CMIMEMessage& message, std::ostream& out, const char* type, const char* mail = "UTF-8") {
  // Both charsets are set before the type, because SetContentType reads the mail charset. A failed
  // ASSERT in this helper ends the helper and not the test that called it.
  message.SetLocalCharset("UTF-8");
  message.SetMailCharset(mail);
  ASSERT_TRUE(message.BeginWrite(out));
  ASSERT_TRUE(message.SetContentType(type));
  ASSERT_TRUE(message.SetAddress("From", "\"Sender\" <sender@example.test>"));
  ASSERT_TRUE(message.SetAddress("To", "to@example.test"));
}

TEST(MIMEComposeTest, ChoosesTheTransferEncodingOfTheCharset) {
  struct Case {
    const char* mail;
    const char* content_type;
    const char* encoding;
    int32_t code;
  } cases[] = {
      {"iso-8859-1", "text/plain; charset=\"iso-8859-1\"", "quoted-printable", 3},
      {"iso-2022-jp", "text/plain; charset=\"iso-2022-jp\"", "7bit", 1},
      {"US-ASCII", "text/plain; charset=\"US-ASCII\"", "7bit", 1},
      {"UTF-8", "text/plain; charset=\"UTF-8\"", "8bit", 0},
      {"euc-kr", "text/plain; charset=\"euc-kr\"", "8bit", 0},
  };
  // A bare part is enough here: SetContentType adds both headers without BeginWrite. "text/plain"
  // comes without a charset, so the mail charset is appended and also decides the transfer
  // encoding.
  for (const Case& c : cases) {
    CMIMEPart part;
    part.SetMailCharset(c.mail);
    ASSERT_TRUE(part.SetContentType("text/plain"));
    std::string value;
    ASSERT_TRUE(part.GetHeader("Content-Type", value));
    EXPECT_EQ(value, c.content_type);
    ASSERT_TRUE(part.GetHeader("Content-Transfer-Encoding", value));
    EXPECT_EQ(value, c.encoding);
    EXPECT_EQ(part.GetTransferEncoding(), c.code);
    EXPECT_EQ(part.GetCharset(), c.mail);
  }
  CMIMEPart given;
  // A charset given in the type is kept as written, without quotes being added.
  ASSERT_TRUE(given.SetContentType("text/html; charset=koi8-r"));
  std::string value;
  ASSERT_TRUE(given.GetHeader("Content-Type", value));
  EXPECT_EQ(value, "text/html; charset=koi8-r");
  CMIMEPart image;
  ASSERT_TRUE(image.SetContentType("image/png"));
  // An image type brings no transfer encoding of its own; the caller has to set one.
  EXPECT_FALSE(image.GetHeader("Content-Transfer-Encoding", value));
  EXPECT_FALSE(image.SetContentType("nonsense"));
}

TEST(MIMEComposeTest, BoundariesGrowADashPerDepth) {
  std::ostringstream out;
  CMIMEMessage message;
  Begin(message, out, "multipart/mixed");
  ASSERT_TRUE(message.WriteHeaders());
  // The message's headers must be out before a child can be added, hence the WriteHeaders call
  // above.
  CMIMEPart* child = message.AddChildPart();
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(child->SetContentType("multipart/alternative"));
  // "--" of the boundary line, then the depth's dashes and twelve.
  EXPECT_TRUE(IsBoundaryLine(message.GetBoundaryLine(), 14)) << message.GetBoundaryLine();
  // The child is one level deeper and so has 2 + 12 + 1 = 15 dashes, which keeps its boundary
  // lines apart from the parent's.
  EXPECT_TRUE(IsBoundaryLine(child->GetBoundaryLine(), 15)) << child->GetBoundaryLine();
  EXPECT_EQ(message.GetTransferEncoding(), CMIMEPart::kEncoding7Bit);
  // A given boundary stays.
  CMIMEPart given;
  ASSERT_TRUE(given.SetContentType("multipart/mixed; boundary=\"xyz\""));
  EXPECT_EQ(given.GetBoundaryLine(), "--xyz");
}

TEST(MIMEComposeTest, WritesTheMessageHeadersInTheirOrder) {
  std::ostringstream out;
  CMIMEMessage message;
  Begin(message, out, "text/plain");
  ASSERT_TRUE(message.SetTimeZoneOffset(540));
  // 721 and -721 lie one minute beyond the accepted range, and the 540 set before must survive
  // both.
  EXPECT_FALSE(message.SetTimeZoneOffset(721));
  EXPECT_FALSE(message.SetTimeZoneOffset(-721));
  EXPECT_EQ(message.GetTimeZoneOffset(), 540);
  // The comma inside the quotes belongs to the name, so this list holds two addresses and not
  // three.
  ASSERT_TRUE(message.SetAddressList("To", "\"Doe, Jo\" <jo@example.test>, kim@example.test"));
  // The header is stored as "CC" and still found and written as "Cc", so the lookup ignores case.
  ASSERT_TRUE(message.SetAddressList("CC", "cc@example.test"));
  ASSERT_TRUE(message.SetAddressList("Bcc", "hidden@example.test"));
  ASSERT_TRUE(message.SetAddressList("Reply-To", ""));
  ASSERT_TRUE(message.SetHeaderEncoded("X-Mailer", "m"));
  ASSERT_TRUE(message.WriteHeaders());
  std::vector<std::string> lines = Lines(out.str());
  // The exact count proves that neither the Bcc address nor the empty Reply-To list leaves a line:
  // one Date, one From, three for To, seven more headers and the blank line make 13.
  ASSERT_EQ(lines.size(), 13u) << out.str();
  EXPECT_EQ(lines[0].rfind("Date: ", 0), 0u) << lines[0];
  // The date itself changes from run to run, so its length is compared with a sample and the zone
  // is checked apart: 540 minutes are 9 hours, "+0900".
  EXPECT_EQ(lines[0].size(), std::string("Date: Fri, 18 Dec 2026 11:06:13 +0900").size()) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), " +0900") << lines[0];
  EXPECT_EQ(lines[1], "From: \"Sender\" <sender@example.test>");
  // The first To was set by Begin; the list is added to it.
  EXPECT_EQ(lines[2], "To: to@example.test,");
  EXPECT_EQ(lines[3], " \"Doe, Jo\" <jo@example.test>,");
  EXPECT_EQ(lines[4], " kim@example.test");
  EXPECT_EQ(lines[5], "Subject: ");
  EXPECT_EQ(lines[6], "Cc: cc@example.test");
  std::string random;
  std::string address;
  int counter = 0;
  ASSERT_EQ(lines[7].rfind("Message-ID: ", 0), 0u);
  EXPECT_TRUE(SplitMessageId(lines[7].substr(12), random, address, counter)) << lines[7];
  EXPECT_EQ(address, "sender@example.test");
  EXPECT_EQ(lines[8], "MIME-Version: 1.0");
  EXPECT_EQ(lines[9], "Content-Type: text/plain; charset=\"UTF-8\"");
  EXPECT_EQ(lines[10], "Content-Transfer-Encoding: 8bit");
  EXPECT_EQ(lines[11], "X-Mailer: m");
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(message.GetWriteState(), 2);
  // The first call moved the message to state 2, and headers are written in state 1 alone.
  EXPECT_FALSE(message.WriteHeaders());
}

TEST(MIMEComposeTest, WritesGivenDateAndIdAndOffsetZeroAsMinus) {
  std::ostringstream out;
  CMIMEMessage message;
  Begin(message, out, "text/plain");
  ASSERT_TRUE(message.SetHeaderEncoded("Subject", "s"));
  ASSERT_TRUE(message.SetHeaderEncoded("Message-Id", "<given@x>"));
  ASSERT_TRUE(message.WriteHeaders());
  std::vector<std::string> lines = Lines(out.str());
  // No offset was set, so it is 0, which is written with a minus sign.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 5), "-0000");
  EXPECT_EQ(lines[3], "Subject: s");
  // Date, From, To and Subject take one line each and there is no Cc, so the id is at index 4. It
  // was given as "Message-Id" and comes out under the writer's own spelling.
  EXPECT_EQ(lines[4], "Message-ID: <given@x>");
}

TEST(MIMEComposeTest, WithoutFromOrToNothingIsWritten) {
  for (const char* missing : {"From", "To"}) {
    std::ostringstream out;
    CMIMEMessage message;
    Begin(message, out, "text/plain");
    message.RemoveHeader(missing);
    EXPECT_FALSE(message.WriteHeaders());
    // Not even the Date line may appear, although it comes before From and To.
    EXPECT_EQ(out.str(), "");
  }
}

TEST(MIMEComposeTest, ASecondTransferEncodingIsNotWrittenButUsed) {
  std::ostringstream out;
  CMIMEMessage message;
  Begin(message, out, "text/plain");
  // SetContentType has already stored "8bit" for UTF-8, so this is the second encoding the message
  // is given.
  ASSERT_TRUE(message.SetTransferEncoding("quoted-printable"));
  ASSERT_TRUE(message.WriteHeaders());
  ASSERT_TRUE(message.WriteBody("caf\xc3\xa9=", false));
  ASSERT_TRUE(message.EndWrite());
  EXPECT_NE(out.str().find("Content-Transfer-Encoding: 8bit\n"), std::string::npos);
  EXPECT_EQ(out.str().find("Content-Transfer-Encoding: quoted"), std::string::npos);
  // The first pair of line feeds ends the last header and the header block, the last pair is what
  // WriteBody adds after the text. The accented letter is two bytes in UTF-8 and gives two
  // escapes; "=" has to be escaped itself.
  EXPECT_NE(out.str().find("\n\ncaf=C3=A9=3D\n\n"), std::string::npos) << out.str();
}

TEST(MIMEComposeTest, WritesTextLinesForSmtp) {
  struct Case {
    const char* mail;
    std::string text;
    std::string body;
  } cases[] = {
      {"UTF-8", ".\r\n..x\r\nend", "..\n...x\nend\n\n"},
      {"UTF-8", "a\n", "a\n\n\n"},
      {"UTF-8", "", "\n\n"},
      {"iso-8859-1", "caf\xc3\xa9 = 1\n.", "caf=E9 =3D 1\n..\n\n"},
      {"iso-2022-jp", "\xe3\x83\x86\n", "\x1b$B%F\x1b(B\n\n\n"},
  };
  // In SMTP a line with a single dot ends the message, so a line that starts with a dot gets a
  // second one: "..x" becomes "...x". CR LF becomes a line feed, and two line feeds follow the
  // text even when it is empty. The text is converted to the mail charset before it is encoded, so
  // the accented letter is the one byte E9 in iso-8859-1.
  for (const Case& c : cases) {
    std::ostringstream out;
    CMIMEMessage message;
    Begin(message, out, "text/plain", c.mail);
    ASSERT_TRUE(message.WriteHeaders());
    size_t headers = out.str().size();
    ASSERT_TRUE(message.WriteBody(c.text, false));
    EXPECT_EQ(out.str().substr(headers), c.body) << c.mail << " " << c.text;
    EXPECT_TRUE(message.EndWrite());
    EXPECT_EQ(out.str().substr(headers), c.body) << "EndWrite of a single part adds nothing";
  }
}

TEST(MIMEComposeTest, WritesBase64InLinesOf76) {
  struct Case {
    size_t bytes;
    std::vector<size_t> line_lengths;
  } cases[] = {
      {57, {76, 0, 0}},
      {58, {76, 4, 0}},
      {0, {0, 0}},
      {114, {76, 76, 0, 0}},
  };
  // 57 bytes fill a line of 76 characters, since 3 bytes make 4 characters. The 58th byte starts a
  // line of its own, padded to 4. Two empty lines follow the data, and with no bytes they are all
  // there is.
  for (const Case& c : cases) {
    std::ostringstream out;
    CMIMEMessage message;
    Begin(message, out, "image/png");
    ASSERT_TRUE(message.SetTransferEncoding("base64"));
    ASSERT_TRUE(message.WriteHeaders());
    size_t headers = out.str().size();
    ASSERT_TRUE(message.WriteBody(std::string(c.bytes, 'x'), false));
    std::vector<size_t> lengths;
    for (const std::string& line : Lines(out.str().substr(headers))) lengths.push_back(line.size());
    EXPECT_EQ(lengths, c.line_lengths) << c.bytes;
  }
}

TEST(MIMEComposeTest, CallsInTheWrongStateFailAndWriteNothing) {
  std::ostringstream out;
  CMIMEMessage message;
  // Before BeginWrite the message is not in state 1, so both calls are refused.
  EXPECT_FALSE(message.WriteHeaders());
  EXPECT_FALSE(message.EndWrite());
  Begin(message, out, "multipart/mixed");
  EXPECT_FALSE(message.BeginWrite(out));
  // Children need the message's headers written first; the text part below fails for the same
  // reason.
  EXPECT_EQ(message.AddChildPart(), nullptr);
  EXPECT_FALSE(message.AddTextPart("x"));
  EXPECT_FALSE(message.EndWrite());
  // Five refused calls and the setup in Begin must have left the stream empty.
  EXPECT_EQ(out.str(), "");
  ASSERT_TRUE(message.WriteHeaders());
  // A multipart part has no body of its own.
  EXPECT_FALSE(message.WriteBody("x", false));
  EXPECT_FALSE(message.EndWrite());  // no child yet
  CMIMEPart* child = message.AddChildPart();
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->WriteBody("x", false));  // headers first
  EXPECT_FALSE(message.EndWrite());            // the child has not ended
  ASSERT_TRUE(child->SetContentType("text/plain"));
  ASSERT_TRUE(child->WriteHeaders());
  ASSERT_TRUE(child->WriteBody("x", false));
  // A body is written once, and below a part is likewise ended once.
  EXPECT_FALSE(child->WriteBody("x", false));
  ASSERT_TRUE(child->EndWrite());
  EXPECT_FALSE(child->EndWrite());
  ASSERT_TRUE(message.EndWrite());
  // The message ends with its boundary line, two more dashes and a line feed, which are the 3
  // characters added to the length.
  EXPECT_EQ(out.str().substr(out.str().size() - message.GetBoundaryLine().size() - 3),
            message.GetBoundaryLine() + "--\n");
}

TEST(MIMEComposeTest, EncodesHeadersAndDisplayNames) {
  struct Case {
    const char* mail;
    const char* address;
    bool accepted;
    const char* written;
  } cases[] = {
      {"UTF-8", "\"\xe5\x90\x8d\xe5\x89\x8d\" <a@example.test>", true, "=?UTF-8?B?5ZCN5YmN?= <a@example.test>"},
      {"iso-2022-jp", "\"\xe5\x90\x8d\xe5\x89\x8d\" <a@example.test>", true,
       "=?iso-2022-jp?B?GyRCTD5BMBsoQg==?= <a@example.test>"},
      {"UTF-8", "\"Plain Name\" <a@example.test>", true, "\"Plain Name\" <a@example.test>"},
      {"UTF-8", "\"open <a@example.test>", false, ""},
      {"UTF-8", "\"N\" <a b@example.test>", false, ""},
      {"UTF-8", "no-at-sign", false, ""},
  };
  // The two characters of the name are 6 bytes in UTF-8 and give 8 base64 characters. In
  // iso-2022-jp they are 4 bytes between two escape sequences of 3, so 10 bytes give 16 characters
  // with padding. The address after the quoted name stays as it is.
  for (const Case& c : cases) {
    CMIMEMessage message;
    message.SetMailCharset(c.mail);
    EXPECT_EQ(message.SetAddress("From", c.address), c.accepted) << c.address;
    std::string value;
    // A refused address must not leave an empty header behind.
    EXPECT_EQ(message.GetHeader("From", value), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(value, c.written);
    }
  }
  CMIMEMessage message;
  message.SetMailCharset("iso-2022-jp");
  ASSERT_TRUE(message.SetHeaderEncoded("Subject", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"));
  std::string value;
  ASSERT_TRUE(message.GetHeader("Subject", value));
  EXPECT_EQ(value, "=?iso-2022-jp?B?GyRCRnxLXDhsGyhC?=");
  // A value that needs a charset nobody knows is refused, but a
  // Content-Type keeps its quoted text.
  message.SetMailCharset("x-no-such");
  EXPECT_FALSE(message.SetHeaderEncoded("Subject", "caf\xc3\xa9"));
  EXPECT_TRUE(message.SetHeaderEncoded("Content-Type", "text/plain; name=\"caf\xc3\xa9\""));
  EXPECT_FALSE(message.SetHeaderEncoded("", "x"));
}

TEST(MIMEComposeTest, CallersValuesCannotBreakALine) {
  std::ostringstream out;
  CMIMEMessage message;
  message.SetLocalCharset("UTF-8");
  message.SetMailCharset("UTF-8");
  ASSERT_TRUE(message.BeginWrite(out));
  ASSERT_TRUE(message.SetContentType("multipart/mixed"));
  // From here on, a line break is put into each kind of value a caller can pass: display name,
  // subject, header name, content type and file name.
  ASSERT_TRUE(message.SetAddress("From", "\"A\r\nBcc: x@evil.test\" <a@example.test>"));
  ASSERT_TRUE(message.AddAddress("To", "\"T\nX-Injected: 1\" <t@example.test>"));
  ASSERT_TRUE(message.SetHeaderEncoded("Subject", "hi\r\nX-Injected: 2\x7f\x01" "end"));
  ASSERT_TRUE(message.SetHeaderEncoded("X-Name\nX-Injected", "3"));
  ASSERT_TRUE(message.WriteHeaders());
  ASSERT_TRUE(message.AddAttachmentData("data", "text/plain\r\nX-Injected: 4",
                                        "a\"b\\c\r\nX-Injected: 5.txt"));
  ASSERT_TRUE(message.EndWrite());
  std::string text = out.str();
  // The blanked text may still appear within a line; what must not happen is that it starts one,
  // because it would then read as a header.
  for (const std::string& line : Lines(text)) {
    EXPECT_NE(line.rfind("X-Injected", 0), 0u) << line;
    EXPECT_NE(line.rfind("Bcc", 0), 0u) << line;
  }
  // Each control byte becomes one blank, so CR LF gives two and the bytes 7F and 01 give two more.
  EXPECT_NE(text.find("Subject: hi  X-Injected: 2  end\n"), std::string::npos) << text;
  // The double quote and the backslash are dropped, not blanked, which joins a, b and c.
  EXPECT_NE(text.find("filename=\"abc  X-Injected: 5.txt\""), std::string::npos) << text;
  // Only the writer's own folds break the headers: ",\n " and ";\n ".
  EXPECT_NE(text.find(";\n name=\"abc  X-Injected: 5.txt\""), std::string::npos) << text;

  std::string id;
  CMIMEMessage::MakeMessageId(id, "A <a@example.test>\r\nX: y");
  EXPECT_EQ(id.find('\n'), std::string::npos);
  EXPECT_EQ(id.find('\r'), std::string::npos);
}

TEST(MIMEComposeTest, MakesDistinctMessageIds) {
  std::string first;
  std::string second;
  CMIMEMessage::MakeMessageId(first, "\"Name\" <a@example.test>");
  // This value fails the address check, yet an id is still made, with nothing between the dots
  // around the address.
  CMIMEMessage::MakeMessageId(second, "bad address");
  std::string random[2];
  std::string address[2];
  int counter[2] = {0, 0};
  ASSERT_TRUE(SplitMessageId(first, random[0], address[0], counter[0])) << first;
  ASSERT_TRUE(SplitMessageId(second, random[1], address[1], counter[1])) << second;
  EXPECT_EQ(address[0], "a@example.test");
  EXPECT_EQ(address[1], "");
  // Holds because the two ids are made one right after the other, with no other id taken from the
  // process counter between them.
  EXPECT_EQ(counter[1], counter[0] + 1);
  // Two equal values of 32 random bits are possible in principle, at odds of one in 2^32.
  EXPECT_NE(random[0], random[1]);
}

TEST(MIMEComposeTest, FitsAttachmentNamesIntoTheHeaderText) {
  struct Case {
    std::string name;
    size_t limit;
    const char* charset;
    std::string fitted;
  } cases[] = {
      {"a\"b\\c.txt", 100, "UTF-8", "abc.txt"},
      {std::string(300, 'n') + ".pdf", 20, "UTF-8", std::string(16, 'n') + ".pdf"},
      // Not inside a character: "日" is three bytes.
      {"\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5.txt", 11, "UTF-8", "\xe6\x97\xa5\xe6\x97\xa5.txt"},
      {"\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5.txt", 9, "UTF-8", "\xe6\x97\xa5.txt"},
      // Shift_JIS: the second byte of a character may look like ASCII.
      {"\x83\x65\x83\x58\x83\x67.txt", 7, "Shift_JIS", "\x83\x65.txt"},
      {"\x83\x65\x83\x58\x83\x67.txt", 8, "Shift_JIS", "\x83\x65\x83\x58.txt"},
      // An extension too long to be one is cut like the rest.
      {"a." + std::string(40, 'e'), 10, "UTF-8", "a." + std::string(8, 'e')},
      {"nodot" + std::string(20, 'x'), 8, "x-unknown", "nodotxxx"},
  };
  // The extension is taken off the limit first. With 11 and ".txt", 7 bytes remain and two 3-byte
  // characters use 6 of them; with 9, 5 bytes remain for one. In Shift_JIS a limit of 7 leaves 3
  // bytes, room for one 2-byte character. The tail of 41 bytes with its dot is over 32, so that
  // name is simply cut at 10.
  for (const Case& c : cases) {
    EXPECT_EQ(FitAttachmentName(c.name, c.limit, c.charset), c.fitted) << c.name;
  }
  // A message shortens a long name to fit the 256-byte header texts.
  std::ostringstream out;
  CMIMEMessage message;
  Begin(message, out, "multipart/mixed");
  ASSERT_TRUE(message.WriteHeaders());
  ASSERT_TRUE(message.AddAttachmentData("x", "application/octet-stream", std::string(400, 'n') + ".zip"));
  std::string value;
  // The type is 24 bytes long, so the name gets 256 - 1 - 10 - 24 = 221 bytes: 217 letters and
  // ".zip".
  ASSERT_TRUE(message.GetChildren()[0]->GetHeader("Content-Disposition", value));
  // The Content-Type text, the longer one, fills the field: 24 + 10 + 221.
  EXPECT_EQ(value, "attachment;\n filename=\"" + std::string(217, 'n') + ".zip\"");
  // A type of 65 bytes is one over the limit and is refused before a child is made.
  EXPECT_FALSE(message.AddAttachmentData("x", std::string(65, 't'), "a"));
}

TEST(MIMEComposeTest, AComposedMessageReadsBack) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string binary(1 << 20, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  std::ostringstream out;
  CMIMEMessage message;
  Begin(message, out, "multipart/mixed", "iso-2022-jp");
  ASSERT_TRUE(message.SetHeaderEncoded("Subject", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"));
  ASSERT_TRUE(message.WriteHeaders());
  ASSERT_TRUE(message.AddTextPart("\xe6\x97\xa5\xe6\x9c\xac\n.dot\nend"));
  ASSERT_TRUE(message.AddAttachmentData(binary, "application/octet-stream", "random.bin"));
  ASSERT_TRUE(message.AddAttachmentData("", "text/plain", "\xe5\x90\x8d.txt"));
  ASSERT_TRUE(message.EndWrite());

  // The source takes its own copy of the text. It is declared before the part that reads it and so
  // is destroyed after it, as the part keeps positions into these bytes.
  CMailSource source{out.str()};
  CMIMEPart read;
  ASSERT_TRUE(read.Load(source, false));
  std::string value;
  ASSERT_TRUE(read.GetHeader("Subject", value));
  // Written in iso-2022-jp, the subject comes back in UTF-8.
  EXPECT_EQ(value, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
  ASSERT_EQ(read.GetChildren().size(), 3u);
  std::string text;
  ASSERT_TRUE(read.GetChildren()[0]->GetDecodedBody(text));
  // The dot stays doubled: undoing it is the receiving server's work.
  EXPECT_EQ(text, "\xe6\x97\xa5\xe6\x9c\xac\n..dot\nend\n\n");
  std::string bytes;
  ASSERT_TRUE(read.GetChildren()[1]->GetDecodedBody(bytes));
  // The line breaks within the base64 text and after it must not show up in the decoded bytes.
  EXPECT_EQ(bytes, binary);
  std::string name;
  ASSERT_TRUE(read.GetChildren()[2]->GetFileName(name));
  EXPECT_EQ(name, "\xe5\x90\x8d.txt");
  ASSERT_TRUE(read.GetChildren()[2]->GetDecodedBody(bytes));
  // An attachment without bytes still has line feeds in its body, and they must decode to nothing.
  EXPECT_EQ(bytes, "");
}

}  // namespace
