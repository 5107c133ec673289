// "Mail" and "SentMail" records: the computed members, the body kept as
// "Data", the rewrite of LF sources, and the header block "Contents" sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/mail/mail_records.h"
#include "modules/mail/mail_test_support.h"
#include "modules/mail/mime/mail_contents.h"
#include "modules/mail/mime/mime_part.h"
#include "platform/files/output_capture.h"
#include "store/values/value_list.h"

namespace {

// A source with bare LF throughout, which triggers the rewrite. It has no Reply-To, and its From
// header carries a name that the stored From field lacks, so the test can tell the two apart.
constexpr const char* kPlainLf =
    "From: Bob <bob@x.test>\nTo: ann@x.test\nSubject: Hi\n"
    "Content-Type: text/plain; charset=us-ascii\n\nHello\nWorld\n";

// A CR LF source with three child parts that are each sent differently: HTML, an image with a name
// but no disposition, and an SVG attachment. Its Reply-To differs from From, so a wrong fallback
// would show.
constexpr const char* kMixed =
    "From: bob@x.test\r\nTo: ann@x.test\r\nSubject: Parts\r\nReply-To: desk@x.test\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>hi</p>\r\n"
    "--b1\r\nContent-Type: image/png; name=\"dot.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "iVBORw0KGgo=\r\n"
    "--b1\r\nContent-Type: image/svg+xml\r\nContent-Disposition: attachment; "
    "filename=\"x.svg\"\r\n\r\n<svg onload=\"alert(1)\"/>\r\n"
    "--b1--\r\n";

using Strings = std::vector<std::string>;

class MailRecordsTest : public MailTest {
 protected:
  // The header lines of a response (up to the empty line) and its body.
  static void Split(const std::string& response, Strings& header, std::string& body) {
    const size_t end = response.find("\n\n");
    // A fatal assertion only leaves this function, which must return void for it; the caller goes
    // on with an empty header list.
    ASSERT_NE(end, std::string::npos) << response;
    size_t start = 0;
    while (start < end) {
      const size_t line_end = response.find('\n', start);
      header.push_back(response.substr(start, std::min(line_end, end) - start));
      // The last header line ends at the first LF of the pair, so start becomes end + 1 and the
      // loop stops.
      start = line_end + 1;
    }
    body = response.substr(end + 2);
  }
};

// The records are made without a source, so these members must answer from stored fields alone.
TEST_F(MailRecordsTest, ComputedMembers) {
  struct SizeCase {
    const char* size;
    int32_t kb;
  };
  // The sizes lie on both sides of a step: 1024 gives 1023 / 1024 + 1 = 1, 1025 gives 2, and
  // 1048577 gives 1048576 / 1024 + 1 = 1025.
  for (const SizeCase& c : {SizeCase{"0", 1}, {"1", 1}, {"1024", 1}, {"1025", 2}, {"1048577", 1025}}) {
    EXPECT_EQ(NewMail(nullptr, {{"Size", c.size}})->GetProperty("SizeKB").AsInt(), c.kb) << c.size;
  }
  // A missing Size must stay Null, unlike a stored 0, which gives 1.
  EXPECT_EQ(NewMail(nullptr)->GetProperty("SizeKB").GetType(), CValue::kNull);

  struct SubjectCase {
    const char* subject;
    const char* reply;
    const char* forward;
  };
  // An existing prefix keeps its own case, and each prefix is checked only against itself: "RE:
  // Plan" is left alone for a reply but gains "Fwd: " for a forward.
  for (const SubjectCase& c : {SubjectCase{"RE: Plan", "RE: Plan", "Fwd: RE: Plan"},
                               {"Report", "Re: Report", "Fwd: Report"},
                               {"", "Re: ", "Fwd: "},
                               {"fwd: x", "Re: fwd: x", "fwd: x"}}) {
    CMail* mail = NewMail(nullptr, {{"Subject", c.subject}});
    EXPECT_EQ(std::string(mail->GetProperty("ReplySubject").AsText()), c.reply) << c.subject;
    EXPECT_EQ(std::string(mail->GetProperty("ReplaySubject").AsText()), c.reply) << c.subject;
    EXPECT_EQ(std::string(mail->GetProperty("ForwardSubject").AsText()), c.forward) << c.subject;
  }

  // Ann is ann@x.test; whole items compare, by address and ignoring case.
  struct CcCase {
    const char* to;
    const char* cc;
    const char* own;
    const char* reply_cc;
  };
  // The rows cover removal from the middle, a list that ends up empty, a match on the address
  // inside angle brackets, an address that is the tail of another, a comma inside a quoted name,
  // and a user without an address, who removes nothing.
  for (const CcCase& c : {CcCase{"a@x.test, ann@x.test", "b@x.test", "ann@x.test", "a@x.test, b@x.test"},
                          {"ann@x.test", "", "ann@x.test", ""},
                          {"Ann <ANN@x.test>, c@x.test", "", "ann@x.test", "c@x.test"},
                          {"pal@x.test", "al@x.test", "al@x.test", "pal@x.test"},
                          {"\"Doe, Al\" <al@x.test>, d@x.test", "", "al@x.test", "d@x.test"},
                          {"a@x.test", "b@x.test", "", "a@x.test, b@x.test"}}) {
    // ReplyCc reads the user's address when it is asked, so it has to be set before the property
    // is read.
    root_->GetCurrentUser()->SetPropertyText("Mail", c.own);
    CMail* mail = NewMail(nullptr, {{"To", c.to}, {"Cc", c.cc}});
    EXPECT_EQ(std::string(mail->GetProperty("ReplyCc").AsText()), c.reply_cc) << c.to << " | " << c.cc;
  }

  struct TypeCase {
    const char* ct;
    bool attached;
  };
  // The row in capitals fixes that only two spellings count as mixed.
  for (const TypeCase& c : {TypeCase{"multipart/mixed; boundary=x", true},
                            {"Multipart/Mixed; boundary=x", true},
                            {"MULTIPART/MIXED; boundary=x", false},
                            {"text/plain", false}}) {
    const CValue& value = NewMail(nullptr, {{"CT", c.ct}})->GetProperty("FileAttached");
    // CValue::True has the integer type, so the type alone tells yes from no.
    EXPECT_EQ(value.GetType(), c.attached ? CValue::kInt : CValue::kNull) << c.ct;
  }

  CMail* mail = NewMail(nullptr, {{"From", "\"Bob B\" <Bob@X.test>"}, {"Read", "1"}});
  EXPECT_EQ(std::string(mail->GetProperty("FromName").AsText()), "Bob B");
  // The stored address has capitals and the expected one has none: GetProperty does not lower it,
  // so ParseMailAddressParts must.
  EXPECT_EQ(std::string(mail->GetProperty("FromMail").AsText()), "bob@x.test");
  EXPECT_EQ(mail->GetProperty("Unread").GetType(), CValue::kNull);
  EXPECT_EQ(mail->GetProperty("OrgName").GetType(), CValue::kNull);
  // A record that never got a Read field is unread.
  EXPECT_EQ(NewMail(nullptr)->GetProperty("Unread").AsInt(), 1);
}

// Follows one body through its first reading, the rewrite of the file and a later request without
// the file, then checks sources that must not be rewritten or are missing.
TEST_F(MailRecordsTest, DataIsKeptAndAnLfSourceIsRewrittenOnce) {
  CMail* mail = NewMail(kPlainLf, {{"From", "bob@x.test"}});
  const std::string path = SourcePath(mail->GetId());
  // The body's lines as stored (CR LF); a body that runs to the end of
  // the source ends in one more line end.
  EXPECT_EQ(std::string(mail->GetProperty("Data").AsText()), "Hello\r\nWorld\r\n\n");
  // The extra line end makes a third, empty line, which is quoted as well.
  EXPECT_EQ(std::string(mail->GetProperty("ReplyContents").AsText()), "> Hello\r\n> World\r\n> \n");
  const std::string rewritten = ScratchDir::ReadAll(path);
  // In a converted file the empty line after the headers is CR LF CR LF, so two LFs in a row would
  // mean that a bare one was left.
  EXPECT_EQ(rewritten.find("\n\n"), std::string::npos);
  EXPECT_EQ(rewritten,
            "From: Bob <bob@x.test>\r\nTo: ann@x.test\r\nSubject: Hi\r\n"
            "Content-Type: text/plain; charset=us-ascii\r\n\r\nHello\r\nWorld\r\n");
  EXPECT_EQ(std::string(mail->GetProperty("ReplyTo").AsText()), "bob@x.test") << "From";
  EXPECT_EQ(std::string(mail->GetProperty("CharSet").AsText()), "us-ascii");
  // Copied out now, because the record is looked up by this id after the restart.
  const int32_t id = mail->GetId();

  // The next request reads the kept text, with the source gone.
  Start(ann_);
  // Must succeed, or the reading below could have come from the file and would prove nothing about
  // the kept text.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  auto* again = dynamic_cast<CMail*>(
      GetObjectCollection(root_->GetObject("Personal")->GetObject("Mails"))->Get(id));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(again->GetProperty("Data").AsText()), "Hello\r\nWorld\r\n\n");

  // A CR LF source is left as it is; a missing one is an empty message.
  const std::string crlf = "Subject: x\r\n\r\nline\nnext\n";
  CMail* kept = NewMail(crlf.c_str());
  EXPECT_EQ(std::string(kept->GetProperty("Data").AsText()), "line\nnext\n\n");
  EXPECT_EQ(ScratchDir::ReadAll(SourcePath(kept->GetId())), crlf);
  CMail* missing = NewMail(nullptr, {{"From", "f@x.test"}});
  EXPECT_EQ(missing->GetProperty("Data").GetType(), CValue::kNull);
  EXPECT_EQ(std::string(missing->GetProperty("ReplyTo").AsText()), "f@x.test");
  // Works without a file because LoadSource builds the part object over the empty message.
  EXPECT_EQ(missing->GetCount(), 0);

  // Without a Prefix the source cannot be found.
  CMail* lost = NewMail(nullptr);
  // Cleared before anything is loaded: a mail already parsed would return early from LoadSource
  // and not throw.
  lost->SetPropertyText("Prefix", "");
  // "Type" is answered by the part object, so asking for it forces the load.
  EXPECT_EQ(ErrorOf([&] { lost->GetProperty("Type"); }), 101);
  EXPECT_EQ(lost->GetProperty("Prefix").AsText(), std::string()) << "never stored";
}

// Checks the exact header lines and their order for each kind of part, how a header already
// written changes a second call, and the file names given to downloads.
TEST_F(MailRecordsTest, ContentsHeaders) {
  CMail* mail = NewMail(kMixed);
  EXPECT_EQ(std::string(mail->GetProperty("ReplyTo").AsText()), "desk@x.test");
  ASSERT_EQ(mail->GetCount(), 3);
  struct Case {
    int32_t position;
    // The value of the request parameter "Images", set before the part is asked for its contents.
    const char* images;
    // The first entry is the policy line; the others are expected after X-Frame-Options, as the
    // list built below shows.
    Strings header;
    const char* type;
    const char* body;
  };
  const std::string kSandbox =
      "Content-Security-Policy: sandbox; default-src 'none'; style-src 'unsafe-inline'";
  // Kept apart from the sandbox text because img-src goes between the two when images are allowed.
  // Without it, default-src 'none' covers images as well.
  const std::string kAncestors = "; frame-ancestors 'self'";
  const std::string kStored = "Content-Security-Policy: " + std::string(kStoredContentPolicy);
  const char* kHtml = "text/html; charset=utf-8";
  for (const Case& c :
       {Case{0, "0", {kSandbox + kAncestors}, kHtml, "<p>hi</p>\r\n"},
        {0, "1", {kSandbox + "; img-src data: http: https:" + kAncestors}, kHtml, "<p>hi</p>\r\n"},
        {1, "0", {kStored, "Content-Disposition: inline; filename=\"dot.png\""}, "image/png",
         "\x89PNG\r\n\x1a\n"},
        {2, "0", {kStored, "Content-Disposition: attachment; filename=\"x.svg\""},
         "application/octet-stream",
         "<svg onload=\"alert(1)\"/>\r\n"}}) {
    // Whether a header was written is kept in the program object, so each case starts with a new
    // one.
    CCgiApplication program;
    SetProgramObject(&program);
    ClearRequest();
    Param("Images", c.images);
    platform::OutputCapture capture(true);
    CValueList none;
    mail->Get(c.position)->Invoke("Contents", &none);
    Strings header;
    std::string body;
    Split(capture.Take(), header, body);
    Strings want = {"X-Content-Type-Options: nosniff", c.header[0], "X-Frame-Options: SAMEORIGIN"};
    want.insert(want.end(), c.header.begin() + 1, c.header.end());
    // The body is measured as a C string, so a case body must not contain a zero byte.
    want.push_back("Content-Length: " + std::to_string(std::string(c.body).size()));
    want.push_back(std::string("Content-Type: ") + c.type);
    EXPECT_EQ(header, want) << c.position;
    EXPECT_EQ(body, c.body) << c.position;
    EXPECT_EQ(program.IsHeaderWritten(), 1);

    // After a content header, only the body follows; after a page
    // header, nothing does.
    platform::OutputCapture second(true);
    mail->Get(c.position)->Invoke("Contents", &none);
    EXPECT_EQ(second.Take(), c.body);
    CCgiApplication page;
    SetProgramObject(&page);
    page.WriteHtmlHeader();
    // Starts after the page header is written, so an empty capture means the part itself added
    // nothing.
    platform::OutputCapture third(true);
    mail->Get(c.position)->Invoke("Contents", &none);
    EXPECT_EQ(third.Take(), "") << c.position;
  }
  // The programs above were local to the loop; the pointer has to return to the fixture's own
  // object before anything uses it.
  SetProgramObject(&program_);

  // A download gets an ASCII stand-in name and the whole name in UTF-8.
  CMIMEPart pdf;
  pdf.ParseContentType("application/pdf");
  // The quote, CR and LF in the name would break the header line. Each becomes an underscore in
  // the plain name and a percent code in the UTF-8 one.
  pdf.ParseContentDisposition("attachment; filename=a\"b\r\nc.pdf");
  EXPECT_EQ(MailContentsType(pdf), "application/pdf");
  const CHeaderLineList lines = ContentHeaderLines(MailContentsHeader(pdf, false, true));
  ASSERT_EQ(lines.size(), 5u);
  // Index 3 follows the nosniff, policy and frame lines, the same place as in the responses above.
  EXPECT_EQ(lines[3].first, "Content-Disposition");
  EXPECT_EQ(lines[3].second, "attachment; filename=\"a_b__c.pdf\"; filename*=UTF-8''a%22b%0D%0Ac.pdf");
  // A download of a part without a name is named after its type.
  CMIMEPart nameless;
  nameless.ParseContentType("application/pdf");
  const CHeaderLineList unnamed = ContentHeaderLines(MailContentsHeader(nameless, false, true));
  ASSERT_EQ(unnamed.size(), 5u);
  EXPECT_EQ(unnamed[3].second, "attachment; filename=\"attachment.pdf\"");
  // A JIS text keeps the charset it declares.
  CMIMEPart jis;
  jis.ParseContentType("text/plain; charset=ISO-2022-JP");
  EXPECT_EQ(MailContentsType(jis), "text/plain; charset=ISO-2022-JP");

  // "Contents" of the mail itself sends the first part of the type.
  ClearRequest();
  CCgiApplication program;
  SetProgramObject(&program);
  platform::OutputCapture capture(true);
  CValueList html;
  // Names the type to look for; without an argument the mail would look for text/plain, which this
  // source does not have.
  html.Add(Value("text/html"));
  mail->Invoke("Contents", &html);
  Strings header;
  std::string body;
  Split(capture.Take(), header, body);
  // ClearRequest removed the "Images" parameter, so the policy comes without img-src.
  EXPECT_EQ(header[1], kSandbox + kAncestors);
  EXPECT_EQ(body, "<p>hi</p>\r\n");
  SetProgramObject(&program_);
}

// Creates the record by its class name, which also checks that "SentMail" is registered for
// CSentMail.
TEST_F(MailRecordsTest, SentMailMembers) {
  CScriptObject* list =
      GetChildObject(root_->GetObject("Personal"), "Sent", kInterfaceObjectCollection, "List");
  CScriptObject* sent = CreateObjectIn("SentMail", list);
  ASSERT_NE(dynamic_cast<CSentMail*>(sent), nullptr);
  sent->SetPropertyText("From", "Ann A <ann@x.test>");
  sent->SetPropertyInt("Size", 2049);
  // 2049 gives 2048 / 1024 + 1 = 3.
  EXPECT_EQ(sent->GetProperty("SizeKB").AsInt(), 3);
  EXPECT_EQ(std::string(sent->GetProperty("FromName").AsText()), "Ann A");
  EXPECT_EQ(std::string(sent->GetProperty("FromMail").AsText()), "ann@x.test");
  sent->SetPropertyText("From", "ann@x.test");
  // Without a display name, FromName falls back to the address.
  EXPECT_EQ(std::string(sent->GetProperty("FromName").AsText()), "ann@x.test");
}

}  // namespace
