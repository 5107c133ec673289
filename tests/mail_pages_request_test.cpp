// The web mail pages as a browser meets them: qrv4.exe run as CGI against a
// temporary instance with the site's pages, a private dovecot and an SMTP
// server that keeps each message, both on loopback. What the pages guard:
// mail texts written escaped, an HTML part only inside the sandboxed frame
// and sent with the sandbox policy, parts downloaded byte for byte, the
// password never written, changes only by POST (a GET marks read only),
// another user's mail and the administration closed, and the error page's
// words for the mail codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "framework/cgi/content_headers.h"
#include "tests/cgi_harness.h"
#include "tests/form_fields.h"
#include "tests/office_test.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

// Holds a tag, an ampersand and double quotes, so one subject shows how the pages treat each of
// these characters wherever they write it.
const char kSubject[] = "<script>alert(1)</script> & \"q\"";
// The form the pages are expected to write: the angle brackets and the quotes become entities,
// while the ampersand stays a bare &. A change that also escapes the ampersand has to change this
// constant with it.
const char kSubjectEscaped[] = "&lt;script&gt;alert(1)&lt;/script&gt; & &quot;q&quot;";
// 28 bytes with control characters, two bytes that are not valid UTF-8 and bare line feeds, so a
// text-mode write or a charset conversion on the way would alter them. It holds no zero byte, so
// it converts whole to std::string, and sizeof kPdf - 1 is its length.
const char kPdf[] = "%PDF-1.4\n\x01\x02 binary \xff\xfe\n%%EOF\n";

// Encodes three bytes at a time into four characters, without line breaks. The bytes "fil" (0x66
// 0x69 0x6C) split into the 6-bit values 25, 38, 37 and 44 and give "Zmls". An empty input gives
// an empty string.
std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to unsigned char matters for bytes from 0x80 up: where char is signed, 0xFF would
    // widen to -1 and its set upper bits would spoil the other characters of the group.
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // A last group of one byte ends in "==", one of two bytes in a single "=". The ten bytes of
    // "file bytes" thus give 16 characters, the last two of them padding.
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// The message of the tests: a text and an HTML alternative (with a script
// and a remote picture), a PDF, a business card and an event.
std::string Message() {
  // The order of the parts fixes the numbers the tests ask for: P=1 is the alternative, with Q=1
  // its text and Q=2 its HTML, P=2 the PDF, P=3 the card and P=4 the event. Adding or moving a
  // part shifts them. The explicit std::string is needed because two character arrays cannot be
  // joined with +.
  return std::string(
             "From: Zed Sender <zed@x.test>\r\n"
             "To: ann@x.test, bob@x.test\r\n"
             "Cc: cay@x.test\r\n"
             "Subject: ") +
         kSubject +
         "\r\n"
         "Message-ID: <orig.1@x.test>\r\n"
         "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"OUT\"\r\n"
         "\r\n"
         "--OUT\r\n"
         "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n"
         "\r\n"
         "--ALT\r\n"
         "Content-Type: text/plain; charset=us-ascii\r\n"
         "\r\n"
         "Plain <b>words</b> here\r\n"
         "--ALT\r\n"
         "Content-Type: text/html; charset=us-ascii\r\n"
         "\r\n"
         "<p>Rich</p><script>parent.hacked=1</script><img src=\"http://127.0.0.1:9/pic.png\">\r\n"
         "--ALT--\r\n"
         "--OUT\r\n"
         "Content-Type: application/pdf; name=\"report <1>.pdf\"\r\n"
         "Content-Disposition: attachment; filename=\"report <1>.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         Base64(kPdf) +
         "\r\n"
         "--OUT\r\n"
         "Content-Type: text/x-vcard; name=\"zed.vcf\"\r\n"
         "\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Sender<i>;Zed\r\nEMAIL;INTERNET:zed@x.test\r\n"
         "END:VCARD\r\n"
         "--OUT\r\n"
         "Content-Type: text/calendar; name=\"meet.vcs\"\r\n"
         "\r\n"
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n"
         "DTSTART:20261203T200000Z\r\nDTEND:20261203T210000Z\r\n"
         "SUMMARY:Plan <b>\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
         "--OUT--\r\n";
}

// One dovecot (ann's mailbox) and one SMTP server for the whole suite.
class MailServers {
 public:
  // Starts both servers under one temporary directory. A constructor has no result to return, so a
  // failure shows in the ports: they stay 0 on each early return, and ready() is then false.
  MailServers() {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/mailpagesXXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return;
    work_ = made;
    // mkdtemp creates the directory with mode 0700. With 0711 a server process running as another
    // user can pass through to the paths below it, though it cannot list the directory.
    chmod(work_.c_str(), 0711);
    const std::string mail = std::string(SOURCE_DIRECTORY) + "/tests/mail/";
    // The script's output carries the port and its exit code tells whether the start worked.
    // "ann:secret" is the mailbox login that SetUp later enters in Ann's account, so the two have
    // to agree.
    const auto [ports, dovecot_code] =
        cgitest::RunProgram("/bin/sh", {mail + "dovecot_server.sh", "start", work_ + "/dovecot",
                                        "ann:secret"},
                            {"PATH=/usr/sbin:/usr/bin:/bin"}, "", work_);
    const auto [smtp, smtp_code] = cgitest::RunProgram(
        "/bin/sh", {mail + "smtp_server.sh", "start", work_ + "/smtp"},
        {"PATH=/usr/sbin:/usr/bin:/bin"}, "", work_);
    // Checked after both starts. If one server came up and the other did not, work_ is set
    // already, so the destructor still stops the one that runs.
    if (dovecot_code != 0 || smtp_code != 0) return;
    // The first number of the output is the POP3 port; whatever follows it is left unread.
    std::istringstream in(ports);
    in >> pop3_port_;
    // atoi stops at the line end after the number, and gives 0 for output without a number, which
    // ready() then reports as not started.
    smtp_port_ = std::atoi(smtp.c_str());
  }
  // An empty work_ means that mkdtemp failed and nothing was started. Otherwise the servers are
  // stopped before their directory goes, so that neither is still writing there while rm runs.
  ~MailServers() {
    if (work_.empty()) return;
    const std::string mail = std::string(SOURCE_DIRECTORY) + "/tests/mail/";
    // The stop command gets the same directory as the start command; the path is the one thing
    // that ties the two calls together.
    cgitest::RunProgram("/bin/sh", {mail + "dovecot_server.sh", "stop", work_ + "/dovecot"},
                        {"PATH=/usr/sbin:/usr/bin:/bin"}, "", work_);
    cgitest::RunProgram("/bin/sh", {mail + "smtp_server.sh", "stop", work_ + "/smtp"},
                        {"PATH=/usr/sbin:/usr/bin:/bin"}, "", work_);
    // The final argument is "/" here and not work_ as in the calls above, since work_ is the
    // directory being removed.
    cgitest::RunProgram("/bin/rm", {"-rf", work_}, {}, "", "/");
  }
  // SetUp asserts this first, so a machine without one of the servers fails with a plain message
  // instead of with odd page contents.
  bool ready() const { return pop3_port_ > 0 && smtp_port_ > 0; }
  int pop3_port() const { return pop3_port_; }
  int smtp_port() const { return smtp_port_; }
  // Puts a message into ann's maildir as a delivery would.
  void Deliver(const std::string& bytes) {
    // The counter is static, so it runs on through the tests of the suite, which share one
    // mailbox. The process id in front keeps names of different test runs apart: process 700
    // writes 700.1, 700.2 and so on.
    static int count = 0;
    const std::string path =
        work_ + "/dovecot/mail/ann/new/" + std::to_string(getpid()) + "." + std::to_string(++count);
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the next request can ask the server for mail.
    std::ofstream(path, std::ios::binary) << bytes;
    // The mode of a new file depends on the umask; 0666 lets a server process that runs as another
    // user read it.
    chmod(path.c_str(), 0666);
  }
  // The raw bytes of the last message the SMTP server kept, "" when none;
  // with "envelope" its envelope (the sender, then each recipient, a line
  // each).
  std::string LastSent(const char* kind = "eml") const {
    // Counts down, so the first file that opens has the highest number from 0099 to 0001. The
    // servers are shared by the suite, so a message of an earlier test is returned when the
    // current one sent nothing. Callers therefore check that the send succeeded before they look.
    for (int n = 99; n > 0; --n) {
      // The longest name in use, "/0099.envelope", takes 14 characters and the terminating zero,
      // so 24 bytes leave room.
      char name[24];
      std::snprintf(name, sizeof name, "/%04d.%s", n, kind);
      std::ifstream in(work_ + "/smtp" + name, std::ios::binary);
      if (!in) continue;
      std::ostringstream bytes;
      bytes << in.rdbuf();
      return bytes.str();
    }
    return "";
  }

 private:
  // Empty until the directory exists; the destructor reads that as nothing to clean up.
  std::string work_;
  int pop3_port_ = 0;
  int smtp_port_ = 0;
};

// Set for the time between SetUpTestSuite and TearDownTestSuite and null outside it. The fixture
// owns the object, and the tests borrow it.
MailServers* servers = nullptr;

// Ann has an account on the test servers and has received the message;
// Ben is another user of the office.
class MailPagesTest : public cgitest::OfficeTest {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the cost of starting two
  // servers is paid once. What a test delivers or sends stays on the servers for the tests after
  // it.
  static void SetUpTestSuite() { servers = new MailServers; }
  static void TearDownTestSuite() {
    delete servers;
    // Cleared after the delete, so the pointer does not go on naming a destroyed object.
    servers = nullptr;
  }

  // The order is fixed by what each step needs: the users before the administrator's sign-in, the
  // server entry before the account that names its id, the account before Receive, and the
  // delivery before it too. Fatal assertions stop at the first step that fails, because the later
  // ones would then only give misleading errors.
  void SetUp() override {
    ASSERT_TRUE(servers->ready()) << "no dovecot or SMTP server";
    instance_.InstallCatalogs();
    instance_.SetAdminPassword("admin pw");
    // Returns the user's number and fills the last argument with the cookies that the requests
    // below pass to act as this user.
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    ben_id_ = AddSignedInUser("ben", "Ben", "pw-ben", &ben_);
    // Built from Ann's cookies, so admin_ is Ann with the administrator's sign-in added. ann_
    // itself stays an ordinary user, which the test of closed pages relies on.
    admin_ = SignInAdministrator(ann_, "QVMailAdmin");

    // Saving the entry makes the page contact the servers: the same request with a dead port is
    // answered with error 1111 in a later test. The ports therefore have to be those of the
    // running servers.
    const Response server = Post(
        "page=QVMailAdmin&rw=Office&Do=AddServer&Name=Test&SMTP=127.0.0.1&SMTPPort=" +
            std::to_string(servers->smtp_port()) + "&POP3=127.0.0.1&POP3Port=" +
            std::to_string(servers->pop3_port()) + "&ServerType=0",
        admin_);
    // A change that succeeds answers with a redirect, while a refusal brings an error page, so 302
    // is the sign that the entry was stored.
    ASSERT_EQ(server.status, 302) << server.raw;
    const std::string servers_page = Get("page=QVMailAdmin", admin_).body;
    const size_t entry = servers_page.find("name=\"ID\" value=\"");
    ASSERT_NE(entry, std::string::npos) << servers_page;
    // The text searched for is 17 characters long: 9 for name="ID", a space, and 7 for value=".
    // atoi then reads the digits and stops at the closing quote.
    server_id_ = std::to_string(std::atoi(servers_page.c_str() + entry + 17));
    // The password is tried against the mail server before it is stored; a wrong one gives error
    // 11102 in the settings test. It has to match the login given to dovecot_server.sh.
    const Response account = Post("page=QVMailSettings&rw=Office&Do=Account&MailServerID=" +
                                      server_id_ + "&Name=ann&Password=secret&Code=&Mail=ann%40x.test",
                                  ann_);
    ASSERT_EQ(account.status, 302) << account.raw;
    servers->Deliver(Message());
    const Response received = Post("page=QVMail&Do=Receive", ann_);
    ASSERT_EQ(received.status, 302) << received.raw;
    // Kept in the fixture because it shows the list before any test opens the mail. The check of
    // the unread mark needs that state, which a list fetched later may no longer have.
    list_ = Get("page=QVMail", ann_);
    const size_t at = list_.body.find("page=QVMailRead&amp;EID=");
    ASSERT_NE(at, std::string::npos) << list_.body;
    // The link text "page=QVMailRead&amp;EID=" is 24 characters long with its &amp; written out,
    // and the id starts right after it.
    eid_ = std::to_string(std::atoi(list_.body.c_str() + at + 24));
  }

  // Ann receives what was delivered; the id of the mail of that subject in
  // her list, "" when it is not there.
  std::string ReceiveAndFind(const std::string& subject) {
    // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and so cannot
    // be used in a function that returns a string.
    EXPECT_EQ(Post("page=QVMail&Do=Receive", ann_).status, 302);
    const std::string list = Get("page=QVMail", ann_).body;
    // Matches the whole subject between the end of the link's tag and its closing tag, so "outer"
    // does not match a longer subject containing it. The subject has to be given as the page
    // writes it, with markup escaped.
    const size_t at = list.find("\"><bdi>" + subject + "</bdi></a>");
    if (at == std::string::npos) {
      // Records the failure with the list for reading, then returns normally. Callers add
      // ASSERT_NE against "" to stop before they build requests from an empty id.
      ADD_FAILURE() << subject << " is not listed: " << list;
      return "";
    }
    // Searches backwards from the subject, which finds the id in that subject's own link and not
    // in the row after it. The 4 is the length of "EID=".
    return std::to_string(std::atoi(list.c_str() + list.rfind("EID=", at) + 4));
  }

  int32_t ann_id_ = 0;
  int32_t ben_id_ = 0;
  // Cookie strings, passed as they stand with each request. An empty string in their place makes
  // the request one of a visitor who is not signed in.
  std::string ann_, ben_, admin_;
  Response list_;
  // Kept as decimal text, since it is pasted into queries and into the expected links.
  std::string eid_;
  std::string server_id_;
};

// Compares the list fetched by SetUp with one fetched after the mail was opened. The GET of the
// read page in between is the step that changes the state, so the order of the requests is part of
// the test.
TEST_F(MailPagesTest, TheListShowsTheMailEscapedAndUnreadUntilItIsRead) {
  EXPECT_TRUE(Contains(list_.body, kSubjectEscaped)) << list_.body;
  EXPECT_FALSE(Contains(list_.body, "<script>alert")) << list_.body;
  EXPECT_TRUE(Contains(list_.body, "class=\"unread\"")) << list_.body;
  EXPECT_TRUE(Contains(list_.body, "Zed Sender"));

  const Response read = Get("page=QVMailRead&EID=" + eid_, ann_);
  ASSERT_EQ(read.status, 200) << read.raw;
  EXPECT_TRUE(Contains(read.body, kSubjectEscaped));
  EXPECT_FALSE(Contains(read.body, "<script>"));
  EXPECT_FALSE(Contains(read.body, "parent.hacked")) << "the HTML part stays out of the page";
  EXPECT_TRUE(Contains(read.body, "Plain &lt;b&gt;words&lt;/b&gt; here")) << read.body;
  // An empty sandbox attribute applies every restriction of the frame: its contents run no script
  // and are treated as a foreign origin.
  EXPECT_TRUE(Contains(read.body, "<iframe sandbox=\"\""));
  // P=1 and Q=2 name the HTML part inside the alternative, and the empty Images value is the
  // default in which remote pictures stay off. The separators are &amp; because the link stands in
  // an attribute.
  EXPECT_TRUE(Contains(read.body, "src=\"qrv4.exe?page=QVMailContents&amp;ct=1&amp;EID=" + eid_ +
                                      "&amp;Inner=&amp;P=1&amp;Q=2&amp;Images=\""))
      << read.body;
  // Q=0 marks a part that is not inside another one, here the PDF as second part of the mail.
  // Download=1 asks for it as an attachment.
  EXPECT_TRUE(Contains(read.body, "href=\"qrv4.exe?page=QVMailContents&amp;ct=1&amp;EID=" + eid_ +
                                      "&amp;Inner=&amp;P=2&amp;Q=0&amp;Download=1\""));
  EXPECT_TRUE(Contains(read.body, "report &lt;1&gt;.pdf"));
  EXPECT_TRUE(Contains(read.body, "Sender&lt;i&gt;")) << "the card's values escaped";
  EXPECT_TRUE(Contains(read.body, "page=QVMailAddress&amp;EID=" + eid_ + "&amp;P=3"));
  EXPECT_TRUE(Contains(read.body, "page=QVMailEvent&amp;EID=" + eid_ + "&amp;P=4"));
  EXPECT_TRUE(Contains(read.body, "id=\"show-images\""));
  // A new list is fetched on purpose; list_ was stored before the mail was opened and still has
  // the mark.
  EXPECT_FALSE(Contains(Get("page=QVMail", ann_).body, "class=\"unread\""))
      << "opening the mail marked it read";
  // The search is posted and answered by the list itself.
  const Response found = Post("page=QVMail&Do=Search&Text=Zed", ann_);
  ASSERT_EQ(found.status, 200) << found.raw;
  EXPECT_TRUE(Contains(found.body, kSubjectEscaped)) << found.body;
  // A search without a hit is an ordinary list page with an element of its own for the empty
  // result, not an error.
  EXPECT_TRUE(Contains(Post("page=QVMail&Do=Search&Text=nowhere", ann_).body, "id=\"no-mails\""));
}

TEST_F(MailPagesTest, PartsAreSentWithTheirPolicyAndBytes) {
  // The body is looked for as a piece of the answer, while a case with a disposition must also
  // match the PDF's bytes exactly. An empty policy or disposition skips that check.
  struct Case {
    std::string query;
    std::string type;
    std::string policy;  // "" for no policy line expected
    std::string body;
    std::string disposition;
  } cases[] = {
      {"P=1&Q=2", "text/html", "sandbox; default-src 'none'; style-src 'unsafe-inline'",
       "parent.hacked", ""},
      {"P=1&Q=2&Images=1", "text/html", "img-src data: http: https:", "<p>Rich</p>", ""},
      {"P=1&Q=1", "text/plain", "", "Plain <b>words</b> here", ""},
      {"P=2&Download=1", "application/pdf", "", kPdf, "attachment; filename=\"report <1>.pdf\"; filename*=UTF-8''report%20%3C1%3E.pdf"},
  };
  // The read page names each part's size in bytes, as a download brings it.
  const std::string read = Get("page=QVMailRead&EID=" + eid_, ann_).body;
  // The size counts the decoded bytes, 28 for the PDF, and not the 40 characters of its Base64
  // form in the message. The 1 taken off is the terminating zero of the array.
  EXPECT_TRUE(Contains(read, "<span class=\"mail-part-size\">" + std::to_string(sizeof kPdf - 1) + " bytes</span>"))
      << read;
  // The part's own header goes out whether or not the link carries "ct".
  std::vector<std::pair<Case, std::string>> asked;
  // Each of the four cases is asked for twice, with and without "ct", which makes eight requests.
  for (const Case& c : cases) {
    asked.emplace_back(c, "&ct=1");
    asked.emplace_back(c, "");
  }
  for (const auto& [c, ct] : asked) {
    const Response part = Get("page=QVMailContents" + ct + "&EID=" + eid_ + "&" + c.query, ann_);
    SCOPED_TRACE(ct);
    ASSERT_EQ(part.status, 200) << c.query << part.raw;
    // The essence is the media type without parameters such as charset, so the comparison holds
    // whatever charset the page adds. rfind with position 0 tests for a prefix: the first policy
    // line has to begin with "sandbox".
    if (ContentTypeEssence(part.Header("Content-Type")) == "text/html") {
      EXPECT_EQ(part.Header("Content-Security-Policy").rfind("sandbox", 0), 0u) << part.raw;
    }
    EXPECT_TRUE(Contains(part.Header("Content-Type"), c.type)) << c.query << part.raw;
    if (!c.policy.empty()) {
      bool found = false;
      // The header may be sent more than once, and a browser enforces each such policy, so the
      // expected words may stand in any of the lines.
      for (const std::string& line : part.Headers("Content-Security-Policy")) {
        found = found || Contains(line, c.policy);
      }
      EXPECT_TRUE(found) << c.query << part.raw;
    }
    EXPECT_TRUE(Contains(part.body, c.body)) << c.query << part.body;
    // The length of the part as it goes out, so a cut download shows.
    EXPECT_EQ(part.Header("Content-Length"), std::to_string(part.body.size())) << c.query;
    if (!c.disposition.empty()) {
      EXPECT_TRUE(Contains(part.Header("Content-Disposition"), c.disposition)) << part.raw;
      // Only the PDF case has a disposition, which is why the comparison with kPdf can stand here.
      // Equality finds a changed line feed or a lost byte that a search for a piece could miss.
      EXPECT_EQ(part.body, kPdf);
    }
  }
  // Without Images=1 no policy line may mention img-src. Pictures then fall under default-src
  // 'none', which the first case expects, and the browser loads none.
  bool remote_images = false;
  const Response plain = Get("page=QVMailContents&ct=1&EID=" + eid_ + "&P=1&Q=2", ann_);
  for (const std::string& line : plain.Headers("Content-Security-Policy")) {
    remote_images = remote_images || Contains(line, "img-src");
  }
  EXPECT_FALSE(remote_images) << "pictures stay off until asked for";
}

TEST_F(MailPagesTest, OtherUsersAndStrangersReachNoMail) {
  // The rows cover a mail of another user, a part of it, a visitor without cookies, a part number
  // the mail does not have, an unknown mail, an event page without a part and the administration.
  // A foreign mail and a missing one give the same 501, so the answer does not tell whether the id
  // exists.
  const struct {
    std::string query;
    std::string cookies;
    std::string expect;  // an error code, or "login" for the sign-in form
  } cases[] = {
      {"page=QVMailRead&EID=" + eid_, ben_, "501"},
      {"page=QVMailContents&ct=1&EID=" + eid_ + "&P=2", ben_, "501"},
      {"page=QVMailRead&EID=" + eid_, "", "login"},
      {"page=QVMailContents&ct=1&EID=" + eid_ + "&P=9", ann_, "501"},
      {"page=QVMailRead&EID=999999", ann_, "501"},
      {"page=QVMailEvent&EID=" + eid_, ann_, "501"},
      {"page=QVMailAdmin", ann_, "admin"},
  };
  for (const auto& c : cases) {
    const Response response = Get(c.query, c.cookies);
    if (c.expect == "login") {
      // Recognised by the password field of the sign-in form, as the row has no error code to
      // compare.
      EXPECT_TRUE(Contains(response.body, "name=\"Password\"")) << c.query << response.body;
      EXPECT_FALSE(Contains(response.body, kSubjectEscaped));
    } else if (c.expect == "admin") {
      // Ann is signed in as a user but not as administrator, so she gets the administrator's
      // sign-in form and not the page.
      EXPECT_TRUE(Contains(response.body, "name=\"_System\" value=\"Admin\"")) << response.body;
    } else {
      EXPECT_EQ(ErrorCode(response), c.expect) << c.query << response.body;
      // An error code alone would not show that the part was held back, so the body is searched
      // for the PDF's first characters too.
      EXPECT_FALSE(Contains(response.body, "%PDF"));
    }
  }
}

TEST_F(MailPagesTest, SettingsNeverWriteThePasswordAndAWrongOneIsRefused) {
  const Response settings = Get("page=QVMailSettings", ann_);
  ASSERT_EQ(settings.status, 200) << settings.raw;
  // "secret" is the password SetUp stored in the account, so finding it anywhere on the page would
  // mean that the form is filled with it.
  EXPECT_FALSE(Contains(settings.body, "secret")) << settings.body;
  EXPECT_TRUE(Contains(settings.body, "name=\"rw\" value=\"Office\""));
  EXPECT_TRUE(Contains(settings.body, "value=\"ann@x.test\""));
  // The administrator's view of Ann's account is a second form for the same password, so it gets
  // the same check.
  const Response admin = Get("page=QVMailAdmin&UID=" + std::to_string(ann_id_), admin_);
  ASSERT_EQ(admin.status, 200) << admin.raw;
  EXPECT_FALSE(Contains(admin.body, "secret"));
  EXPECT_TRUE(Contains(admin.body, "id=\"user-account-form\""));

  // Differs from the request in SetUp in the password alone, so the refusal can only come from the
  // mail server's answer to the login.
  const Response wrong = Post("page=QVMailSettings&rw=Office&Do=Account&MailServerID=" +
                                  server_id_ + "&Name=ann&Password=wrong&Code=&Mail=ann%40x.test",
                              ann_);
  EXPECT_EQ(ErrorCode(wrong), "11102") << wrong.body;
  EXPECT_TRUE(Contains(wrong.body, "refused the login name or the password")) << wrong.body;
  // A GET of a settings change changes nothing.
  Get("page=QVMailSettings&Do=AddSignature&Name=Sneaky&Data=x", ann_);
  // Fetches the settings again, because the answer to the GET itself would not show whether a
  // signature had been stored.
  EXPECT_FALSE(Contains(Get("page=QVMailSettings", ann_).body, "Sneaky"));

  // The name decodes to <s> and the text to "-- Ann". The markup in the name is what the check of
  // the escaped form below needs.
  ASSERT_EQ(Post("page=QVMailSettings&Do=AddSignature&Name=%3Cs%3E&Data=--+Ann", ann_).status,
            302);
  const Response signed_page = Get("page=QVMailSettings", ann_);
  EXPECT_TRUE(Contains(signed_page.body, "value=\"&lt;s&gt;\"")) << signed_page.body;
}

TEST_F(MailPagesTest, AReplyIsFilledInSentAndListedWithTheLimits) {
  const Response form = Get("page=QVMailCompose&Mode=replyall&EID=" + eid_, ann_);
  ASSERT_EQ(form.status, 200) << form.raw;
  EXPECT_TRUE(Contains(form.body, "value=\"Re: &lt;script&gt;")) << form.body;
  EXPECT_TRUE(Contains(form.body, "zed@x.test"));
  // The original's Message-ID travels in this form field. The composer keeps no other tie to the
  // mail in the request below, and the header In-Reply-To of the sent message is made from it.
  EXPECT_TRUE(Contains(form.body, "name=\"References\" value=\"&lt;orig.1@x.test&gt;\""));
  EXPECT_TRUE(Contains(form.body, "&gt; Plain &lt;b&gt;words")) << "the quoted text";

  // Attaching answers with the composer again, now with a checkbox for the stored file. The id in
  // that checkbox is what a later Send has to name, as the file's bytes are not posted a second
  // time.
  const Response attached = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVMailCompose"}, {"Do", "Attach"}, {"To", "zed@x.test"}, {"Subject", "Re: x"}},
      {{"File", "notes <1>.txt", "text/plain", "file bytes"}}, ann_));
  ASSERT_EQ(attached.status, 200) << attached.raw;
  const std::string box = "name=\"File\" type=\"checkbox\" value=\"";
  const size_t at = attached.body.find(box);
  ASSERT_NE(at, std::string::npos) << attached.body;
  // atoi reads the digits from the end of the matched text up to the closing quote.
  const std::string file_id = std::to_string(std::atoi(attached.body.c_str() + at + box.size()));
  EXPECT_TRUE(Contains(attached.body, "&lt;1&gt;.txt")) << attached.body;

  // Sent files are kept with the copy, as the setting asks.
  ASSERT_EQ(Post("page=QVMailSettings&Do=Sending&SaveFiles=1", ann_).status, 302);
  ASSERT_TRUE(Contains(Get("page=QVMailSettings", ann_).body, "name=\"SaveFiles\" type=\"checkbox\" value=\"1\" checked"))
      << Get("page=QVMailSettings", ann_).body;
  const Response sent = Post("page=QVMailCompose&Do=Send&To=zed%40x.test&Subject=Re%3A+hi"
                             "&Data=Thanks&References=%3Corig.1%40x.test%3E&File=" + file_id,
                             ann_);
  // Send answers with the result page itself and not with a redirect, so the status alone does not
  // show success; the error code has to be empty as well.
  ASSERT_EQ(sent.status, 200) << sent.raw;
  EXPECT_EQ(ErrorCode(sent), "") << sent.body;
  EXPECT_TRUE(Contains(sent.body, "id=\"mail-result\"")) << sent.body;
  // 512 KB is the default, as no limit has been saved in this test.
  EXPECT_TRUE(Contains(sent.body, "id=\"send-limit\">512 KB")) << sent.body;
  const std::string eml = servers->LastSent();
  EXPECT_TRUE(Contains(eml, "In-Reply-To: <orig.1@x.test>")) << eml;
  EXPECT_TRUE(Contains(eml, "Subject: Re: hi"));
  // Twelve characters stand for the first nine bytes, "file byte". They do not depend on the
  // padding or on how the mailer breaks its lines at the end.
  EXPECT_TRUE(Contains(eml, Base64("file bytes").substr(0, 12))) << eml;
  const std::string sent_list = Get("page=QVMail&FID=Sent", ann_).body;
  EXPECT_TRUE(Contains(sent_list, "Re: hi"));
  // The sent copy's attachment downloads with its bytes.
  const size_t copy_at = sent_list.find("page=QVMailRead&amp;EID=");
  ASSERT_NE(copy_at, std::string::npos) << sent_list;
  const std::string copy = std::to_string(std::atoi(sent_list.c_str() + copy_at + 24));
  const std::string copy_page = Get("page=QVMailRead&EID=" + copy, ann_).body;
  // Files kept with a sent copy are addressed with F and an entry number, unlike the parts of a
  // received mail, which use P and Q.
  const std::string link = "page=QVMailContents&amp;ct=1&amp;EID=" + copy + "&amp;F=";
  const size_t file_at = copy_page.find(link);
  ASSERT_NE(file_at, std::string::npos) << copy_page;
  const std::string entry = std::to_string(std::atoi(copy_page.c_str() + file_at + link.size()));
  const Response kept = Get("page=QVMailContents&ct=1&EID=" + copy + "&F=" + entry + "&Download=1", ann_);
  EXPECT_EQ(kept.body, "file bytes") << kept.raw;
  EXPECT_FALSE(Contains(kept.Header("Content-Type"), "text/html")) << kept.raw;
  // The file was attached as "notes <1>.txt"; the space comes back as an underscore while the
  // angle brackets stay.
  EXPECT_TRUE(Contains(kept.Header("Content-Disposition"), "attachment; filename=\"notes_<1>.txt\""))
      << kept.raw;
  EXPECT_EQ(ErrorCode(Get("page=QVMailContents&ct=1&EID=" + copy + "&F=" + entry, ben_)), "501")
      << "another user reaches no copy";

  // No To, CC or other recipient field is posted, which leads to the same code 14703 as an address
  // that is not valid. The words on the page tell the two apart.
  const Response nobody = Post("page=QVMailCompose&Do=Send&Subject=x&Data=y", ann_);
  EXPECT_EQ(ErrorCode(nobody), "14703") << nobody.body;
  EXPECT_TRUE(Contains(nobody.body, "Give at least one recipient"));
  // A list with one address that is none names that one.
  const Response bad =
      Post("page=QVMailCompose&Do=Send&Subject=x&Data=y&To=lee%40x.test%2C+lee.x.test", ann_);
  EXPECT_EQ(ErrorCode(bad), "14703") << bad.body;
  EXPECT_TRUE(Contains(bad.body, "Refused address: <strong>lee.x.test</strong>")) << bad.body;
  // The composer comes back with what was sent, the refused list too.
  const std::vector<cgitest::FormField> refilled = cgitest::FormFields(bad.body, "To");
  // The field returns as typed, with the valid address beside the refused one, so the user
  // corrects one entry and does not type the list again.
  EXPECT_EQ(cgitest::FieldValue(refilled, "To"), "lee@x.test, lee.x.test") << bad.body;
  EXPECT_EQ(cgitest::FieldValue(refilled, "Subject"), "x");
  EXPECT_EQ(cgitest::FieldValue(refilled, "Data"), "y");
  EXPECT_TRUE(Contains(bad.body, "id=\"files-again\""));
}

// A distribution list of a card with two addresses, a card without one and
// a user reaches every address once, from the composer the list opened; a
// list pasted with semicolons is refused and the page names the entry.
TEST_F(MailPagesTest, AListIsMailedAndARefusedRecipientNamed) {
  // Sent with Ben's own cookies, since it is his user entry that gets the name and the address.
  // Without it the list would have no address to show for him.
  ASSERT_EQ(Post("page=QVAddressUser&rw=Office&ID=" + std::to_string(ben_id_) +
                     "&Name=Ben+Baker&Mail=ben%40x.test",
                 ben_)
                .status,
            302);
  const Response two = Post("page=QVAddressPersonEdit&LastYomi=Yamada&FirstYomi=Taro&NoCompany=1"
                            "&Mail=taro%40x.test+%3Ct2%40y.test%3E", ann_);
  const Response none = Post("page=QVAddressPersonEdit&LastYomi=Nomail&FirstYomi=Nina&NoCompany=1",
                             ann_);
  const Response made = Post("page=QVAddressLists&Do=Add&FolderName=Team", ann_);
  // The new folder's number is known only from the redirect that answers the request.
  const std::string folder = cgitest::NumberAfter(made.Header("Location"), "FolderID=");
  ASSERT_FALSE(folder.empty()) << made.raw;
  // A member is posted as its id and a suffix: _0 for the two cards and _2 for the user.
  ASSERT_EQ(Post("page=QVAddressList&Do=Members&FolderID=" + folder + "&MembersData=" +
                     cgitest::LastId(two.Header("Location")) + "_0&MembersData=" +
                     cgitest::LastId(none.Header("Location")) + "_0&MembersData=" +
                     std::to_string(ben_id_) + "_2",
                 ann_)
                .status,
            302);
  // The list page hands its recipients on and redirects; the composer picks them up in the next
  // request through AddressDraft=1, so these two requests belong together.
  ASSERT_EQ(Post("page=QVAddressList&Do=Mail&Field=To&FolderID=" + folder, ann_).status, 302);
  const std::string form = Get("page=QVMailCompose&AddressDraft=1", ann_).body;
  const std::string field = "name=\"To\" type=\"text\" value=\"";
  const size_t at = form.find(field);
  ASSERT_NE(at, std::string::npos) << form;
  // The next quote ends the value, because quotes inside it are written as &quot;.
  std::string to = form.substr(at + field.size(), form.find('"', at + field.size()) - at - field.size());
  // Three entries from three members: Ben has one address, Taro appears once for each of his two,
  // and the card without an address adds nothing.
  EXPECT_EQ(to, "&quot;Ben Baker&quot; &lt;ben@x.test&gt;, &quot;Taro Yamada&quot; &lt;taro@x.test&gt;, "
                "&quot;Taro Yamada&quot; &lt;t2@y.test&gt;");
  // What the browser sends back of the field.
  for (const auto& [entity, byte] : {std::pair<std::string, std::string>{"&quot;", "%22"},
                                     {"&lt;", "%3C"}, {"&gt;", "%3E"}, {" ", "+"}, {",", "%2C"}}) {
    // Goes on behind the text just put in, so a replacement is not searched again. The entities
    // end up as percent codes and a space as a plus sign, as in "%22Ben+Baker%22".
    for (size_t i = to.find(entity); i != std::string::npos; i = to.find(entity, i + byte.size())) {
      to.replace(i, entity.size(), byte);
    }
  }
  const Response sent = Post("page=QVMailCompose&Do=Send&Subject=Team&Data=Hello&To=" + to, ann_);
  ASSERT_EQ(ErrorCode(sent), "") << sent.body;
  // The envelope has the sender on its first line and then a line for each recipient, so a doubled
  // or missing delivery shows even where the headers look right.
  EXPECT_EQ(servers->LastSent("envelope"), "ann@x.test\nben@x.test\ntaro@x.test\nt2@y.test\n");
  // The header is folded after each comma, with a line end and one space before the next address.
  EXPECT_TRUE(Contains(servers->LastSent(), "To: \"Ben Baker\" <ben@x.test>,\r\n \"Taro Yamada\" "
                                            "<taro@x.test>,\r\n \"Taro Yamada\" <t2@y.test>\r\n"))
      << servers->LastSent();

  // The CC field decodes to two addresses separated and ended by semicolons. These do not separate
  // recipients here, so the whole field counts as one refused entry. The valid address in To does
  // not save the mail.
  const Response pasted = Post("page=QVMailCompose&Do=Send&Subject=x&Data=y&To=ok%40x.test"
                               "&CC=%22Taro%22+%3Ca%40x.test%3E%3B%22Ben%22+%3Cb%40x.test%3E%3B", ann_);
  EXPECT_EQ(ErrorCode(pasted), "14703") << pasted.body;
  EXPECT_TRUE(Contains(pasted.body, "<dt>Refused recipient</dt><dd>&quot;Taro&quot; &lt;a@x.test&gt;;"
                                    "&quot;Ben&quot; &lt;b@x.test&gt;;</dd>\r\n<dt>In the field</dt><dd>CC</dd>"))
      << pasted.body;
}

// "Save as draft" keeps what was typed and the chosen file; the draft opens
// back into the composer, and sending it takes it out of the drafts.
TEST_F(MailPagesTest, ADraftIsSavedOpenedAgainAndSent) {
  Request attach = cgitest::MultipartPost({{"page", "QVMailCompose"}, {"Do", "Attach"}},
                                          {{"File", "notes.txt", "text/plain", "draft bytes"}}, ann_);
  const Response attached = instance_.Run(attach);
  const std::string box = "name=\"File\" type=\"checkbox\" value=\"";
  const size_t at = attached.body.find(box);
  ASSERT_NE(at, std::string::npos) << attached.body;
  const std::string file_id = std::to_string(std::atoi(attached.body.c_str() + at + box.size()));

  // Sends the two lines with a bare line feed between them. The page that reopens the draft shows
  // a CR LF there, as the expected textarea below has it.
  const Response saved = Post("page=QVMailCompose&Do=SaveDraft&To=zed%40x.test&CC=cay%40x.test"
                              "&Subject=Plan+%3Cb%3E&Data=Line+one%0ALine+two&File=" + file_id, ann_);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_TRUE(Contains(saved.body, "id=\"draft-saved\"")) << saved.body;
  const std::string field = "name=\"UnsentID\" value=\"";
  const size_t kept = saved.body.find(field);
  ASSERT_NE(kept, std::string::npos) << saved.body;
  // The answer carries the id of the stored draft in the form, so that a later save or send can
  // name the draft it belongs to.
  const std::string unsent_id = std::to_string(std::atoi(saved.body.c_str() + kept + field.size()));
  EXPECT_TRUE(Contains(Get("page=QVMailCompose", ann_).body, "UnsentID=" + unsent_id + "\"><bdi>Plan &lt;b&gt;</bdi></a>"))
      << "listed among the drafts";

  const Response opened = Get("page=QVMailCompose&UnsentID=" + unsent_id, ann_);
  EXPECT_TRUE(Contains(opened.body, "name=\"To\" type=\"text\" value=\"zed@x.test\"")) << opened.body;
  EXPECT_TRUE(Contains(opened.body, "name=\"CC\" type=\"text\" value=\"cay@x.test\""));
  EXPECT_TRUE(Contains(opened.body, "value=\"Plan &lt;b&gt;\""));
  EXPECT_TRUE(Contains(opened.body, ">Line one\r\nLine two</textarea>"));
  // The file has to come back ticked: an unticked box is not posted by a browser, and the mail
  // would go out without it.
  EXPECT_TRUE(Contains(opened.body, box + file_id + "\" checked><label for=\"file-" + file_id + "\"><bdi>notes.txt"));
  EXPECT_TRUE(Contains(opened.body, "name=\"UnsentID\" value=\"" + unsent_id + "\""));

  // UnsentID names the draft this mail came from; it is what lets Send take that draft off the
  // list.
  const Response sent = Post("page=QVMailCompose&Do=Send&To=zed%40x.test&Subject=Plan&Data=x&UnsentID=" +
                             unsent_id + "&File=" + file_id, ann_);
  EXPECT_EQ(ErrorCode(sent), "") << sent.body;
  EXPECT_TRUE(Contains(servers->LastSent(), Base64("draft bytes").substr(0, 12)));
  // The closing quote in the search text ends the id. Without it, draft 5 would also be found in a
  // link to draft 57.
  EXPECT_FALSE(Contains(Get("page=QVMailCompose", ann_).body, "UnsentID=" + unsent_id + "\""))
      << "the sent draft is no longer listed";
}

// Every page shows the limits that Send and Receive enforce: the defaults
// while the office's fields are empty, then what the administrator saved.
TEST_F(MailPagesTest, ThePagesShowTheLimitsInForce) {
  // Fetches the page anew at each call, so the same queries can be compared before and after the
  // administrator's change.
  auto shown = [&](const std::string& page, const std::string& cookies) { return Get(page, cookies).body; };
  EXPECT_TRUE(Contains(shown("page=QVMail", ann_), "Largest mail sent</dt><dd>512 KB")) << shown("page=QVMail", ann_);
  EXPECT_TRUE(Contains(shown("page=QVMail", ann_), "Largest mail received</dt><dd>1024 KB"));
  EXPECT_TRUE(Contains(shown("page=QVMailCompose", ann_), "Largest mail sent: 512 KB"));
  // The administrator's form shows the default as its value too, so the number there is the one in
  // force even though nothing was saved.
  EXPECT_TRUE(Contains(shown("page=QVMailAdmin", admin_), "name=\"SendLimit\" type=\"number\" min=\"0\" value=\"512\""));
  EXPECT_TRUE(Contains(shown("page=QVMailSettings", ann_), "Quota</dt><dd>no limit"));

  // The send and receive limits are in KB and the user's quota is in MB. A 0 is a value of its
  // own, not a return to the default: the receive limit of 0 reads "no limit" below, not 1024 KB.
  ASSERT_EQ(Post("page=QVMailAdmin&rw=Office&Do=Limits&UserLimit=20&ReceiveLimit=0&SendLimit=300", admin_).status,
            302);
  EXPECT_TRUE(Contains(shown("page=QVMail", ann_), "Largest mail sent</dt><dd>300 KB"));
  EXPECT_TRUE(Contains(shown("page=QVMail", ann_), "Largest mail received</dt><dd>no limit"));
  EXPECT_TRUE(Contains(shown("page=QVMailSettings", ann_), "Quota</dt><dd>20 MB"));
}

// The composer weighs a file against the send limit when it is attached,
// with the text and the files already attached, so that Send never refuses
// a mail the form let grow; a refused file leaves the form as it was. A
// text file goes out naming the charset its bytes are in.
TEST_F(MailPagesTest, AnAttachmentIsWeighedWhenAttachedAndTextNamesItsCharset) {
  // 2 KB keeps the test files small while leaving room for one of them with the text.
  ASSERT_EQ(Post("page=QVMailAdmin&rw=Office&Do=Limits&UserLimit=0&ReceiveLimit=0&SendLimit=2", admin_).status,
            302);
  auto attach = [&](const std::string& name, const std::string& bytes, const std::string& kept) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"page", "QVMailCompose"}, {"Do", "Attach"}, {"To", "zed@x.test"},
        {"Subject", "Notes <kept>"}, {"Data", "short text"}};
    // The kept id is posted as the ticked checkbox would post it. Without it the request would be
    // weighed as if no file had been attached before.
    if (!kept.empty()) fields.push_back({"File", kept});
    return instance_.Run(cgitest::MultipartPost(fields, {{"File", name, "text/plain", bytes}}, ann_));
  };
  // 16 bytes in UTF-8, including the line feed. The literal is split before the "e" because a
  // hexadecimal escape takes all the hex digits that follow it, and the letter would be read as
  // part of the \x9F.
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e, \xE6\x97\xA5\xE6\x9C\xAC\n";
  // 1016 bytes in all, under the limit of 2 KB. The non-ASCII characters at the start are what the
  // charset in the sent header is checked against.
  const Response first = attach("greeting.txt", utf8 + std::string(1000, 'a'), "");
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_FALSE(Contains(first.body, "id=\"attach-too-large\"")) << first.body;
  const std::string box = "name=\"File\" type=\"checkbox\" value=\"";
  const size_t at = first.body.find(box);
  ASSERT_NE(at, std::string::npos) << first.body;
  const std::string file_id = std::to_string(std::atoi(first.body.c_str() + at + box.size()));

  // 1000 bytes more would fit alone, not beside the first file and the text.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"more.txt", std::string(1100, 'b')},
                                    {"huge.bin", std::string(10 * 1024, 'c')}}) {
    // With the first file's 1016 bytes, the 1100 of more.txt make 2116, over 2 KB before the text
    // is counted. The 10240 bytes of huge.bin are too many on their own.
    const Response refused = attach(name, bytes, file_id);
    SCOPED_TRACE(name);
    EXPECT_EQ(refused.status, 200);
    // The refusal is a notice inside the composer, not an error page, so status and error code are
    // those of a normal answer and the typed fields survive.
    EXPECT_EQ(ErrorCode(refused), "");
    EXPECT_TRUE(Contains(refused.body, "id=\"attach-too-large\"")) << refused.body;
    EXPECT_TRUE(Contains(refused.body, "largest mail sent: 2 KB")) << refused.body;
    EXPECT_TRUE(Contains(refused.body, "value=\"Notes &lt;kept&gt;\""));
    // Searches the whole page, so the notice itself may not contain the refused file's name
    // either.
    EXPECT_FALSE(Contains(refused.body, name)) << "not among the files";
  }

  // Sends the first file after both refusals, which shows that its id remained usable.
  const Response sent = Post("page=QVMailCompose&Do=Send&To=zed%40x.test&Subject=s&Data=short+text&File=" +
                                 file_id, ann_);
  EXPECT_EQ(ErrorCode(sent), "") << sent.body;
  const std::string eml = servers->LastSent();
  // A long header is folded before the name; the line end there may be stored as CR LF or as LF,
  // and both are accepted.
  EXPECT_TRUE(Contains(eml, "Content-Type: text/plain; charset=\"UTF-8\";\r\n name=\"greeting.txt\"") ||
              Contains(eml, "Content-Type: text/plain; charset=\"UTF-8\";\n name=\"greeting.txt\""))
      << eml;
}

TEST_F(MailPagesTest, AForwardSendsTheAttachmentsWholeOrAsChosenFiles) {
  const Response form = Get("page=QVMailCompose&Mode=forward&EID=" + eid_, ann_);
  EXPECT_TRUE(Contains(form.body, "value=\"Fwd: &lt;script&gt;")) << form.body;
  // The form names the original mail by its id, which stands for its attachments as a whole.
  // Choosing among them takes the ForwardFiles step below.
  EXPECT_TRUE(Contains(form.body, "name=\"Forward\" value=\"" + eid_ + "\""));
  EXPECT_TRUE(Contains(form.body, "application/pdf <bdi>report &lt;1&gt;.pdf</bdi>"));
  // The text begins with the original's header block.
  const size_t text = form.body.find("name=\"Data\"");
  ASSERT_NE(text, std::string::npos);
  // Cuts off everything before the text field, because the subject also stands in a field further
  // up and could satisfy the checks by itself.
  const std::string block = form.body.substr(text);
  // (The page goes out in text mode: its line ends are CR LF.)
  EXPECT_TRUE(Contains(block, ">-------- Original message --------\r\n"
                              "From: Zed Sender &lt;zed@x.test&gt;\r\n"
                              "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\n"
                              "Subject: &lt;script&gt;"))
      << block.substr(0, 400);
  EXPECT_TRUE(Contains(block, "To: ann@x.test, bob@x.test\r\nCC: cay@x.test\r\n\r\nPlain")) << block.substr(0, 400);

  const Response chosen = Post("page=QVMailCompose&Do=ForwardFiles&Forward=" + eid_, ann_);
  ASSERT_EQ(chosen.status, 200) << chosen.raw;
  // Forward is emptied once the attachments have become files of their own; with both in the form
  // they would be named twice.
  EXPECT_TRUE(Contains(chosen.body, "name=\"Forward\" value=\"\"")) << chosen.body;
  std::vector<std::string> ids;
  const std::string box = "name=\"File\" type=\"checkbox\" value=\"";
  for (size_t at = chosen.body.find(box); at != std::string::npos; at = chosen.body.find(box, at + 1)) {
    ids.push_back(std::to_string(std::atoi(chosen.body.c_str() + at + box.size())));
  }
  // The text and the HTML alternative are the mail's body and not files, so three of the message's
  // parts remain.
  ASSERT_EQ(ids.size(), 3u) << "the PDF, the card and the event";
  // Only the PDF goes on.
  const Response sent = Post("page=QVMailCompose&Do=Send&To=zed%40x.test&Subject=Fwd&Data=x&File=" +
                                 ids[0], ann_);
  // ids[0] is the PDF because the boxes follow the order of the parts in the message; the checks
  // of the sent bytes confirm it.
  EXPECT_EQ(ErrorCode(sent), "") << sent.body;
  const std::string eml = servers->LastSent();
  // The 28 bytes encode to 40 characters, which fit on one line of a mail, so the unbroken text
  // can be searched for.
  EXPECT_TRUE(Contains(eml, Base64(kPdf))) << eml;
  EXPECT_FALSE(Contains(eml, "BEGIN:VCARD"));
}

TEST_F(MailPagesTest, AnAttachedMessageOpensAsAMailOfItsOwn) {
  // The attached message is the second part, hence P=2 in the request that opens it. Its subject
  // holds markup to check that an inner mail is escaped like an outer one.
  servers->Deliver(
      "From: fwd@x.test\r\nTo: ann@x.test\r\nSubject: outer\r\nMessage-ID: <outer.1@x.test>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/plain\r\n\r\nSee below\r\n"
      "--B\r\nContent-Type: message/rfc822\r\n\r\n"
      "From: deep@x.test\r\nSubject: <i>inner</i>\r\n\r\nInner words\r\n--B--\r\n");
  const std::string outer = ReceiveAndFind("outer");
  ASSERT_NE(outer, "");
  const Response read = Get("page=QVMailRead&EID=" + outer, ann_);
  EXPECT_TRUE(Contains(read.body, "value=\"Open\"")) << read.body;
  const Response opened = Post("page=QVMailRead&Do=Open&EID=" + outer + "&P=2&Q=0", ann_);
  ASSERT_EQ(opened.status, 302) << opened.raw;
  // Opening makes a record that is addressed by the outer mail's id together with a number, here
  // 1, the first one opened.
  EXPECT_TRUE(Contains(opened.Header("Location"), "EID=" + outer + "&Inner=1"));
  const Response inner = Get("page=QVMailRead&EID=" + outer + "&Inner=1", ann_);
  EXPECT_TRUE(Contains(inner.body, "&lt;i&gt;inner&lt;/i&gt;")) << inner.body;
  EXPECT_TRUE(Contains(inner.body, "Inner words"));
  // The attached message is far smaller than 1 KB, so the size shown is rounded up and does not
  // read 0.
  EXPECT_TRUE(Contains(inner.body, "<dt>Size</dt><dd>1 KB</dd>")) << "the attached message's size";
  // Opened twice, it is still the one record.
  ASSERT_EQ(Post("page=QVMailRead&Do=Open&EID=" + outer + "&P=2&Q=0", ann_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVMailRead&EID=" + outer + "&Inner=1", ann_).body, "Inner words"));
  // A GET opens nothing.
  EXPECT_EQ(ErrorCode(Get("page=QVMailRead&EID=" + eid_ + "&Inner=1", ann_)), "501");
}

// A mail of HTML alone (here Shift_JIS, named only by its <meta> tag)
// shows only its sandboxed frame; a reply quotes its words as text.
TEST_F(MailPagesTest, AnHtmlOnlyMailShowsOnlyItsFrame) {
  // The Content-Type has no charset, so the four bytes at the start of the paragraph are readable
  // only through the <meta> tag. The last of them, 0x7B, is a brace in ASCII, which a wrong
  // charset would show.
  servers->Deliver(
      "From: html@x.test\r\nTo: ann@x.test\r\nSubject: htmlonly\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/html\r\n\r\n"
      "<html><head><meta charset=\"Shift_JIS\"><style>p{color:red}</style></head>"
      "<body><p>\x93\xfa\x96\x7b <b>words</b></p><p>Second&amp;line</p></body></html>\r\n");
  const std::string id = ReceiveAndFind("htmlonly");
  ASSERT_NE(id, "");
  const Response read = Get("page=QVMailRead&EID=" + id, ann_);
  EXPECT_FALSE(Contains(read.body, "id=\"mail-text\"")) << read.body;
  EXPECT_FALSE(Contains(read.body, "&lt;p&gt;")) << "no source shown";
  EXPECT_TRUE(Contains(read.body, "<iframe sandbox=\"\"")) << read.body;
  const Response reply = Get("page=QVMailCompose&Mode=reply&EID=" + id, ann_);
  EXPECT_TRUE(Contains(reply.body, "日本 words")) << reply.body;
  // The &amp; of the HTML is decoded to a plain ampersand in the quoted text, and the pages write
  // that without escaping it again.
  EXPECT_TRUE(Contains(reply.body, "&gt; Second&line")) << reply.body;
  // The contents of the style element are not words of the mail and have to be dropped along with
  // its tags.
  EXPECT_FALSE(Contains(reply.body, "color:red"));
}

TEST_F(MailPagesTest, CardsAndEventsFillTheirForms) {
  const Response card = Get("page=QVMailAddress&EID=" + eid_ + "&P=3&Q=0", ann_);
  ASSERT_EQ(card.status, 200) << card.raw;
  // The mail page fills in the address book's own form, so submitting it goes to the page that
  // adds a person and not back to the mail.
  EXPECT_TRUE(Contains(card.body, "name=\"page\" value=\"QVAddressPersonEdit\""));
  EXPECT_TRUE(Contains(card.body, "value=\"Sender&lt;i&gt;\"")) << card.body;
  EXPECT_TRUE(Contains(card.body, "value=\"zed@x.test\""));

  const Response event = Get("page=QVMailEvent&EID=" + eid_ + "&P=4", ann_);
  ASSERT_EQ(event.status, 200) << event.raw;
  EXPECT_TRUE(Contains(event.body, "name=\"page\" value=\"QVCalendarEntry\""));
  EXPECT_TRUE(Contains(event.body, "value=\"Plan &lt;b&gt;\"")) << event.body;
  // The entry is meant for the calendar of the user reading the mail, so the form carries Ann's
  // own number.
  EXPECT_TRUE(Contains(event.body, "name=\"UID\" value=\"" + std::to_string(ann_id_) + "\""));
  // The event starts at 20:00 UTC on 3 December. A shift of four hours or more to the east would
  // move it past midnight and show day 4.
  EXPECT_TRUE(Contains(event.body, "name=\"SetDate.Day\" min=\"1\" max=\"31\" value=\"3\""))
      << event.body;
}

// A card of every field the address book has goes through the mail page's
// form into a person card and its company with nothing left behind; a mail
// that is a card or a calendar alone offers what such an attachment does.
TEST_F(MailPagesTest, EveryFieldOfACardReachesTheAddressBook) {
  // Each kind of line appears in a home and a work form where the card format has both, so that a
  // value landing in the wrong half of the form is noticed. The \\n in NOTE reaches the card as a
  // backslash and an n, the card's way to write a line break.
  servers->Deliver(
      "From: Kim <kim@x.test>\r\nTo: ann@x.test\r\nSubject: fullcard\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/plain\r\n\r\nMy card.\r\n"
      "--B\r\nContent-Type: text/x-vcard; name=\"kim.vcf\"\r\n\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Kimura;Aoi\r\nTITLE:Buyer\r\n"
      "ORG:Nagi Trading;Sales;East\r\n"
      "TEL;WORK;VOICE:03-1111-2222\r\nTEL;WORK;FAX:03-1111-3333\r\n"
      "TEL;HOME:045-222-3333\r\nTEL;CELL:090-4444-5555\r\n"
      "EMAIL;INTERNET:aoi@home.test\r\nEMAIL;WORK:aoi@nagi.test\r\nURL;WORK:https://nagi.test/\r\n"
      "ADR;WORK:;;1-2 Kanda;Chiyoda;Tokyo;101-0047;Japan\r\n"
      "ADR;HOME:;Apt 5;3-4 Minato;Yokohama;Kanagawa;220-0012;Japan\r\n"
      "NOTE:Met at the fair\\nLikes tea\r\nEND:VCARD\r\n--B--\r\n");
  const std::string id = ReceiveAndFind("fullcard");
  ASSERT_NE(id, "");
  const Response form = Get("page=QVMailAddress&EID=" + id + "&P=2&Q=0", ann_);
  ASSERT_EQ(form.status, 200) << form.raw;
  std::vector<cgitest::FormField> fields = cgitest::FormFields(form.body, "LastYomi");
  // Shows how the values are joined. The home and mobile numbers share one field with a comma
  // between them, and the organisation's units are joined by a space. The home street comes before
  // its extended part. The company form takes region, city and street in one field without
  // separators, giving "TokyoChiyoda1-2 Kanda".
  const struct {
    const char* field;
    const char* value;
  } expected[] = {
      {"LastYomi", "Kimura"}, {"FirstYomi", "Aoi"}, {"Post", "Buyer"},
      {"Tel", "045-222-3333, 090-4444-5555"}, {"Mail", "aoi@home.test"},
      {"PersonZip", "220-0012"}, {"PersonAddress", "3-4 Minato Apt 5"},
      {"PersonCity", "Yokohama"}, {"PersonState", "Kanagawa"}, {"PersonCountry", "Japan"},
      {"Memo", "Met at the fair\nLikes tea"}, {"CompanyYomi", "Nagi Trading"},
      {"CompanySection", "Sales East"}, {"CompanyTel", "03-1111-2222"},
      {"CompanyFax", "03-1111-3333"}, {"CompanyZip", "101-0047"},
      {"CompanyAddress", "TokyoChiyoda1-2 Kanda"}, {"CompanyCountry", "Japan"},
      {"CompanyURL", "https://nagi.test/"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(cgitest::FieldValue(fields, e.field), e.value) << e.field;
  }
  // Posts the form's fields as they were read from the page, so a value that the form leaves out
  // is lost here just as it would be in a browser.
  const Response added = Post(cgitest::FormBody(fields), ann_);
  ASSERT_EQ(added.status, 302) << added.raw;
  const std::string location = added.Header("Location");
  ASSERT_TRUE(Contains(location, "page=QVAddressPerson&ID=")) << location;
  // The redirect may carry a path in front; the query that Get expects starts at "page=".
  const Response card = Get(location.substr(location.find("page=")), ann_);
  for (const char* shown : {"Buyer", "045-222-3333, 090-4444-5555", "aoi@home.test", "220-0012",
                            "3-4 Minato Apt 5", "Yokohama", "Kanagawa", "Likes tea",
                            "Nagi Trading"}) {
    EXPECT_TRUE(Contains(card.body, shown)) << shown << card.body;
  }
  const size_t at = card.body.find("page=QVAddressCompany&amp;CID=");
  ASSERT_NE(at, std::string::npos) << card.body;
  // The company's id is known only from the link on the person's page, which also proves that the
  // two records were joined.
  const std::string cid =
      std::to_string(std::atoi(card.body.c_str() + at + std::strlen("page=QVAddressCompany&amp;CID=")));
  // The work values are looked for on the company's page, because they are stored there and not
  // with the person.
  const Response company = Get("page=QVAddressCompany&CID=" + cid, ann_);
  for (const char* shown : {"Sales East", "03-1111-2222", "03-1111-3333", "101-0047",
                            "TokyoChiyoda1-2 Kanda", "https://nagi.test/"}) {
    EXPECT_TRUE(Contains(company.body, shown)) << shown << company.body;
  }
}

TEST_F(MailPagesTest, AMailThatIsACalendarOrACardAloneOffersItsActions) {
  servers->Deliver(
      "From: Zed <zed@x.test>\r\nTo: ann@x.test\r\nSubject: calalone\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/calendar; charset=us-ascii\r\n\r\n"
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n"
      "DTSTART:20261207T090000Z\r\nDTEND:20261207T100000Z\r\n"
      "SUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  servers->Deliver(
      "From: Zed <zed@x.test>\r\nTo: ann@x.test\r\nSubject: cardalone\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/x-vcard\r\n\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Alone;Una\r\nTEL;HOME:03-9\r\nEND:VCARD\r\n");
  const std::string calendar = ReceiveAndFind("calalone");
  // Both mails were delivered before the first call, so that Receive may already have taken this
  // one. A Receive that finds nothing new still redirects, and the mail is then found in the list.
  const std::string card = ReceiveAndFind("cardalone");
  ASSERT_NE(calendar, "");
  ASSERT_NE(card, "");

  const Response read = Get("page=QVMailRead&EID=" + calendar, ann_);
  // P=0 addresses the body of a mail that has no parts, so the same event page serves it as serves
  // an attachment.
  EXPECT_TRUE(Contains(read.body, "page=QVMailEvent&amp;EID=" + calendar + "&amp;P=0")) << read.body;
  EXPECT_FALSE(Contains(read.body, "id=\"mail-text\"")) << "not shown as raw text";
  const Response event = Get("page=QVMailEvent&EID=" + calendar + "&P=0", ann_);
  ASSERT_EQ(event.status, 200) << event.raw;
  EXPECT_TRUE(Contains(event.body, "value=\"Review\"")) << event.body;
  EXPECT_TRUE(Contains(event.body, "name=\"SetDate.Day\" min=\"1\" max=\"31\" value=\"7\""));

  const Response shown = Get("page=QVMailRead&EID=" + card, ann_);
  EXPECT_TRUE(Contains(shown.body, "page=QVMailAddress&amp;EID=" + card + "&amp;P=0")) << shown.body;
  EXPECT_FALSE(Contains(shown.body, "id=\"mail-text\""));
  const Response form = Get("page=QVMailAddress&EID=" + card + "&P=0&Q=0", ann_);
  ASSERT_EQ(form.status, 200) << form.raw;
  const std::vector<cgitest::FormField> fields = cgitest::FormFields(form.body, "LastYomi");
  EXPECT_EQ(cgitest::FieldValue(fields, "LastYomi"), "Alone");
  EXPECT_EQ(cgitest::FieldValue(fields, "Tel"), "03-9");
}

// The mail's row of the table of names with bidirectional controls (the
// others are in the folder pages' test): list, page and download.
TEST_F(MailPagesTest, BidirectionalControlsInMailNamesAreShownAndNeverSent) {
  // Both names are encoded words in which =E2=80=AE is the right-to-left override U+202E and an
  // underscore stands for a space. A viewer that obeyed the control would show the file name with
  // its end reversed, hiding that it is an .exe.
  servers->Deliver(
      "From: Zed <zed@x.test>\r\nTo: ann@x.test\r\n"
      "Subject: =?UTF-8?Q?bidi_Pay_=E2=80=AEnow?=\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/plain\r\n\r\nSee the bill.\r\n"
      "--B\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"=?UTF-8?Q?invoice=E2=80=AEfdp.exe?=\"\r\n\r\nMZ\r\n"
      "--B--\r\n");
  // The page replaces the control by a visible label, so the letters after it keep the order in
  // which they are stored.
  const std::string mark = "<span class=\"bidi-mark\" title=\"U+202E\">RLO</span>";
  const std::string shown_subject = "<bdi>bidi Pay " + mark + "now</bdi>";
  ASSERT_EQ(Post("page=QVMail&Do=Receive", ann_).status, 302);
  const std::string list = Get("page=QVMail", ann_).body;
  const size_t at = list.find(shown_subject);
  ASSERT_NE(at, std::string::npos) << list;
  // As in ReceiveAndFind, the nearest "EID=" before the subject belongs to the same row.
  const std::string id = std::to_string(std::atoi(list.c_str() + list.rfind("EID=", at) + 4));
  const std::string page = Get("page=QVMailRead&EID=" + id, ann_).body;
  EXPECT_TRUE(Contains(page, shown_subject)) << page;
  EXPECT_TRUE(Contains(page, "<bdi>invoice" + mark + "fdp.exe</bdi>")) << page;
  const Response download =
      Get("page=QVMailContents&ct=1&EID=" + id + "&Inner=&P=2&Q=0&Download=1", ann_);
  const std::string disposition = download.Header("Content-Disposition");
  // For the download the control is taken out and not labelled: "invoice", the control and
  // "fdp.exe" become "invoicefdp.exe".
  EXPECT_TRUE(Contains(disposition, "filename=\"invoicefdp.exe\"")) << download.raw;
  // The header also carries a percent-encoded form of the name, where the control would appear as
  // these three bytes.
  EXPECT_FALSE(Contains(disposition, "%E2%80%AE")) << disposition;
}

TEST_F(MailPagesTest, ThePopupAsksTheServerForNewMail) {
  // SetUp has received the delivered mail already, so the server has nothing new until the next
  // delivery.
  EXPECT_TRUE(Contains(Get("page=MailCheck", ann_).body, "No new mail.")) << "all mail was taken";
  servers->Deliver("From: z@x.test\r\nTo: ann@x.test\r\nSubject: later\r\n\r\nx\r\n");
  const Response one = Get("page=MailCheck", ann_);
  EXPECT_TRUE(Contains(one.body, "<strong>1</strong>")) << one.body;
  EXPECT_TRUE(Contains(Get("page=MailCheck", "").body, "name=\"Password\"")) << "signed in only";
}

TEST_F(MailPagesTest, TheErrorPageWordsTheMailCodes) {
  // The page sets the error from the query's Code and then includes the error page, so the words
  // for a code can be read without causing the failure itself.
  instance_.WritePage("MailFail", "'$ErrorContext = WebMail\n'$System.Error = $Code\n"
                                  "<!--#include file=\"QVError.html\" -->\n");
  const struct {
    const char* code;
    const char* words;
  } cases[] = {
      {"1111", "cannot be reached"},
      {"11102", "refused the login name"},
      {"14704", "larger than the office lets you send"},
      {"14706", "storage is full"},
      {"2", "ran out of memory"},
      {"501", "part, server or signature"},
  };
  for (const auto& c : cases) {
    const Response page = Get(std::string("page=MailFail&Code=") + c.code, ann_);
    EXPECT_TRUE(Contains(page.body, c.words)) << c.code << page.body;
  }
}

// A mail server that cannot be reached is the operator's to hear of: the
// page words it, and the error log has one line naming the code.
TEST_F(MailPagesTest, AMailServerThatFailsLeavesALogLine) {
  // A port nobody listens on: one below the test servers' lowest.
  const int dead = std::min(servers->smtp_port(), servers->pop3_port()) - 1;
  // Removes what SetUp may have logged, so the count below concerns this one request. A file that
  // does not exist makes remove fail, which does no harm here.
  std::remove((instance_.directory() + "qrv4v2/data/error.log").c_str());
  const Response server = Post(
      "page=QVMailAdmin&rw=Office&Do=AddServer&Name=Dead&SMTP=127.0.0.1&SMTPPort=" +
          std::to_string(dead) + "&POP3=127.0.0.1&POP3Port=" + std::to_string(dead) +
          "&ServerType=0",
      admin_);
  // The connection is tried while the entry is being added, so the failure appears at once and not
  // at the first receive.
  EXPECT_EQ(ErrorCode(server), "1111") << server.body;
  EXPECT_TRUE(Contains(server.body, "cannot be reached")) << server.body;
  const std::string log = instance_.ReadFile("qrv4v2/data/error.log");
  // The bracket before and the space after the number tie the match to the code's place in the
  // line, so the same digits elsewhere, as in a port, are not counted.
  EXPECT_EQ(cgitest::CountOf(log, "] error 1111 "), 1u) << log;
  EXPECT_TRUE(Contains(log, "account=ann page=QVMailAdmin")) << log;
}

// A mail server that is down is named as such: on the page by its own code
// (not the login's), with 502, and in the error log's line by the cause,
// with the host and the port it was asked at.
TEST_F(MailPagesTest, AMailServerDownIsNamedWithItsCause) {
  const int dead = std::min(servers->smtp_port(), servers->pop3_port()) - 1;
  // The entry's id as a number, for writing to the stored entry directly. The administration page
  // could not be used for this, as it refuses a server that does not answer.
  const int32_t entry = std::atoi(server_id_.c_str());
  // The full text expected in the log: the address and port that were tried, then the system's
  // error by name and in words.
  const std::string cause =
      "connect 127.0.0.1:" + std::to_string(dead) + ": ECONNREFUSED (Connection refused)";
  // POP3 and IMAP share the field POP3Port, and ServerType decides which protocol is spoken there.
  // Both failures have the receiving code 1101, while sending has its own, 1112.
  const struct {
    const char* server;
    const char* port_field;
    const char* server_type;
    const char* request;
    const char* code;
  } cases[] = {
      {"POP3", "POP3Port", "0", "page=QVMail&Do=Receive", "1101"},
      {"IMAP", "POP3Port", "1", "page=QVMail&Do=Receive", "1101"},
      {"SMTP", "SMTPPort", "0", "page=QVMailCompose&Do=Send&To=zed%40x.test&Subject=s&Data=x",
       "1112"},
  };
  for (const auto& c : cases) {
    // One side is made a std::string so that the texts are compared; two character pointers would
    // compare their addresses.
    const std::string live = c.port_field == std::string("SMTPPort")
                                 ? std::to_string(servers->smtp_port())
                                 : std::to_string(servers->pop3_port());
    instance_.SetProperty("office.odb", entry, "ServerType", c.server_type);
    // Only the port under test is made dead, so the failure can come from no other connection.
    instance_.SetProperty("office.odb", entry, c.port_field, std::to_string(dead));
    // The same line as the case before would only be counted.
    std::remove((instance_.directory() + "qrv4v2/data/error.log").c_str());
    // The repeat file has to go as well as the log, or the second case, whose line has the same
    // code and cause, could be taken for a repetition of the first.
    std::remove((instance_.directory() + "qrv4v2/data/error.log.repeat").c_str());
    const Response page = Post(c.request, ann_);
    EXPECT_EQ(page.status, 502) << c.server << page.raw;
    EXPECT_EQ(ErrorCode(page), c.code) << c.server << page.body;
    EXPECT_FALSE(Contains(page.body, "login to the receiving server failed")) << c.server;
    const std::string log = instance_.ReadFile("qrv4v2/data/error.log");
    EXPECT_EQ(cgitest::CountOf(log, std::string("] error ") + c.code + " "), 1u) << c.server << log;
    EXPECT_TRUE(Contains(log, cause)) << c.server << log;
    // Puts the working port back before the next case, so that the cases do not depend on each
    // other.
    instance_.SetProperty("office.odb", entry, c.port_field, live);
  }
  instance_.SetProperty("office.odb", entry, "ServerType", "0");
}

}  // namespace
