// A mail server that refuses, at each step of SMTP, POP3 and IMAP4, through
// qrv4.exe as a web server runs it: the error page names the server's own
// reply (its code, where the protocol has codes, and its text), and one line
// of the error log carries the same reply. The peers are the test's own,
// scripted line by line; the server entries and accounts are made through
// qrv4-invoke.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/line_peer.h"
#include "tests/office_test.h"

namespace {

// Which command a peer refuses, and with what; an empty prefix refuses
// nothing. Set between requests, read on the peer's thread.
class Refusal {
 public:
  void Set(std::string prefix, std::string reply) {
    std::lock_guard lock(mutex_);
    prefix_ = std::move(prefix);
    reply_ = std::move(reply);
  }
  // The refusing reply when `command` is the refused one, else "".
  std::string For(const std::string& command) const {
    std::lock_guard lock(mutex_);
    return !prefix_.empty() && command.starts_with(prefix_) ? reply_ : "";
  }

 private:
  mutable std::mutex mutex_;
  std::string prefix_;
  std::string reply_;
};

constexpr char kSmtpGreeting[] = "220 peer ready\r\n";
constexpr char kPop3Greeting[] = "+OK ready\r\n";
constexpr char kImapGreeting[] = "* OK [CAPABILITY IMAP4rev1] ready\r\n";

cgitest::LinePeer::Reply SmtpAnswer(const Refusal& refusal, const std::string& line) {
  if (line.starts_with("QUIT")) return {"221 bye\r\n", false, true};
  if (std::string refused = refusal.For(line); !refused.empty()) return {refused};
  if (line.starts_with("DATA")) {
    cgitest::LinePeer::Reply reply{"354 go on\r\n", true};
    if (std::string refused = refusal.For("."); !refused.empty()) reply.after_message = refused;
    return reply;
  }
  return {"250 ok\r\n"};
}

// One message on offer.
cgitest::LinePeer::Reply Pop3Answer(const Refusal& refusal, const std::string& line) {
  if (line.starts_with("QUIT")) return {"+OK bye\r\n", false, true};
  if (std::string refused = refusal.For(line); !refused.empty()) return {refused};
  if (line.starts_with("STAT")) return {"+OK 1 100\r\n"};
  if (line.starts_with("UIDL")) return {"+OK\r\n1 a\r\n.\r\n"};
  if (line.starts_with("LIST")) return {"+OK\r\n1 100\r\n.\r\n"};
  return {"+OK\r\n"};
}

// One unseen message, UID 7; every reply under the command's own tag.
cgitest::LinePeer::Reply ImapAnswer(const Refusal& refusal, const std::string& line) {
  const std::string tag = line.substr(0, line.find(' '));
  const std::string command = line.substr(tag.size() + 1);
  if (command.starts_with("LOGOUT")) return {"* BYE\r\n" + tag + " OK done\r\n", false, true};
  if (std::string refused = refusal.For(command); !refused.empty()) return {tag + " " + refused};
  std::string untagged;
  if (command.starts_with("SELECT")) untagged = "* 1 EXISTS\r\n* OK [UIDVALIDITY 5] ok\r\n";
  if (command.starts_with("STATUS")) untagged = "* STATUS INBOX (UNSEEN 1)\r\n";
  if (command.starts_with("UID SEARCH")) untagged = "* SEARCH 7\r\n";
  if (command.starts_with("UID FETCH")) untagged = "* 1 FETCH (UID 7 RFC822.SIZE 100)\r\n";
  return {untagged + tag + " OK done\r\n"};
}

class MailRefusalRequestTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    ann_ = AddSignedInUser("ann", "Ann", "pw", &ann_cookie_);
    bob_ = AddSignedInUser("bob", "Bob", "pw", &bob_cookie_);
    // Ann receives over POP3, Bob over IMAP4; both send to the one SMTP peer.
    for (const auto& [user, type, port] :
         {std::tuple{ann_, "0", pop3_.port()}, std::tuple{bob_, "1", imap_.port()}}) {
      const std::string server =
          Invoke({"--admin", "--post", "Mail", "AddMailServer", "Name=server" + std::string(type),
                  "SMTP=127.0.0.1", "POP3=127.0.0.1", "SMTPPort=" + std::to_string(smtp_.port()),
                  "POP3Port=" + std::to_string(port), std::string("ServerType=") + type,
                  "rw=Office"});
      ASSERT_FALSE(server.empty());
      ASSERT_EQ(Invoke({"--user", std::to_string(user), "--post", "Mail", "SetUserAccount",
                        "MailServerID=" + server.substr(0, server.find('\n')), "Name=mailbox",
                        "Password=secret", "Code=", "Mail=someone@x.test", "rw=Office"}),
                "");
    }
  }

  std::string Invoke(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--instance", instance_.directory()});
    return cgitest::RunProgram(INVOKE_PROGRAM, arguments, {"PATH=/usr/bin:/bin"}, "",
                               instance_.directory())
        .first;
  }

  Refusal smtp_refusal_, pop3_refusal_, imap_refusal_;
  cgitest::LinePeer smtp_{kSmtpGreeting, [this](const std::string& line) {
                            return SmtpAnswer(smtp_refusal_, line);
                          }};
  cgitest::LinePeer pop3_{kPop3Greeting, [this](const std::string& line) {
                            return Pop3Answer(pop3_refusal_, line);
                          }};
  cgitest::LinePeer imap_{kImapGreeting, [this](const std::string& line) {
                            return ImapAnswer(imap_refusal_, line);
                          }};
  int32_t ann_ = 0;
  int32_t bob_ = 0;
  std::string ann_cookie_, bob_cookie_;
};

// The text between the first `open` after `from` and the next `close`.
std::string Between(const std::string& text, const std::string& from, const std::string& open,
                    const std::string& close) {
  size_t at = text.find(from);
  if (at == std::string::npos) return "";
  at = text.find(open, at);
  if (at == std::string::npos) return "";
  at += open.size();
  const size_t end = text.find(close, at);
  return end == std::string::npos ? "" : text.substr(at, end - at);
}

TEST_F(MailRefusalRequestTest, EveryRefusalShowsAndLogsTheServersOwnReply) {
  enum Protocol { kSmtp, kPop3, kImap };
  const struct {
    const char* step;
    Protocol protocol;
    const char* greeting;  // null: the peer's usual one
    const char* command;   // the refused command's beginning; "." the end of the data
    const char* refusal;   // what the server answers it
    const char* code;      // the code the page and the log name, "" for none
    const char* text;      // the reply's text as they show it
  } kCases[] = {
      {"SMTP greeting", kSmtp, "554 5.3.2 no mail taken here\r\n", "", "", "554",
       "5.3.2 no mail taken here"},
      {"SMTP HELO", kSmtp, nullptr, "HELO", "501 5.5.2 HELO wants a name\r\n", "501",
       "5.5.2 HELO wants a name"},
      {"SMTP MAIL FROM", kSmtp, nullptr, "MAIL FROM", "553 5.7.1 sender not allowed\r\n", "553",
       "5.7.1 sender not allowed"},
      {"SMTP RCPT TO", kSmtp, nullptr, "RCPT TO",
       "550-5.1.1 no such mailbox\r\n550 5.1.1 ask its owner\r\n", "550",
       "5.1.1 no such mailbox 5.1.1 ask its owner"},
      {"SMTP DATA", kSmtp, nullptr, "DATA", "451 4.3.0 try again later\r\n", "451",
       "4.3.0 try again later"},
      {"SMTP end of data", kSmtp, nullptr, ".", "552 5.3.4 message too big\r\n", "552",
       "5.3.4 message too big"},
      {"POP3 greeting", kPop3, "-ERR [SYS/TEMP] too busy\r\n", "", "", "",
       "-ERR [SYS/TEMP] too busy"},
      {"POP3 USER", kPop3, nullptr, "USER", "-ERR no such user\r\n", "", "-ERR no such user"},
      {"POP3 PASS", kPop3, nullptr, "PASS", "-ERR [AUTH] wrong password\r\n", "",
       "-ERR [AUTH] wrong password"},
      {"POP3 STAT", kPop3, nullptr, "STAT", "-ERR [IN-USE] mailbox locked\r\n", "",
       "-ERR [IN-USE] mailbox locked"},
      {"POP3 UIDL", kPop3, nullptr, "UIDL", "-ERR no unique ids here\r\n", "",
       "-ERR no unique ids here"},
      {"POP3 LIST", kPop3, nullptr, "LIST", "-ERR no sizes here\r\n", "", "-ERR no sizes here"},
      {"IMAP greeting", kImap, "* BYE too many connections\r\n", "", "", "",
       "* BYE too many connections"},
      {"IMAP LOGIN", kImap, nullptr, "LOGIN", "NO [AUTHENTICATIONFAILED] Invalid credentials\r\n",
       "", "NO [AUTHENTICATIONFAILED] Invalid credentials"},
      {"IMAP SELECT", kImap, nullptr, "SELECT", "NO [NONEXISTENT] no such mailbox\r\n", "",
       "NO [NONEXISTENT] no such mailbox"},
      {"IMAP SEARCH", kImap, nullptr, "UID SEARCH", "BAD search refused\r\n", "",
       "BAD search refused"},
      {"IMAP FETCH", kImap, nullptr, "UID FETCH", "NO [UNAVAILABLE] sizes unavailable\r\n", "",
       "NO [UNAVAILABLE] sizes unavailable"},
  };
  const std::string log_path = instance_.directory() + "qrv4v2/data/error.log";
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.step);
    Refusal& refusal = test.protocol == kSmtp   ? smtp_refusal_
                       : test.protocol == kPop3 ? pop3_refusal_
                                                : imap_refusal_;
    cgitest::LinePeer& peer = test.protocol == kSmtp   ? smtp_
                              : test.protocol == kPop3 ? pop3_
                                                       : imap_;
    const char* usual = test.protocol == kSmtp   ? kSmtpGreeting
                        : test.protocol == kPop3 ? kPop3Greeting
                                                 : kImapGreeting;
    peer.set_greeting(test.greeting != nullptr ? test.greeting : usual);
    refusal.Set(test.command, test.refusal);
    std::filesystem::remove(log_path);

    const cgitest::Response response =
        test.protocol == kSmtp
            ? instance_.Post("page=QVMailCompose&To=lee%40x.test&Subject=Hi&Data=Thanks&Do=Send",
                             ann_cookie_)
            : instance_.Post("page=QVMail&Do=Receive",
                             test.protocol == kPop3 ? ann_cookie_ : bob_cookie_);
    peer.set_greeting(usual);
    refusal.Set("", "");

    EXPECT_NE(cgitest::ErrorCode(response), "") << response.raw;
    const std::string reply = Between(response.body, "id=\"mail-server-reply\"", "", "</dl>");
    ASSERT_NE(reply, "") << response.body;
    EXPECT_EQ(Between(reply, "Mail server's reply", "<dd>", "</dd>"), test.text) << reply;
    if (*test.code != '\0') {
      EXPECT_EQ(Between(reply, "Mail server's code", "<dd>", "</dd>"), test.code) << reply;
    } else {
      // POP3 and IMAP4 replies have no code: none is made up.
      EXPECT_FALSE(cgitest::Contains(reply, "Mail server's code")) << reply;
    }
    const std::string named =
        std::string(test.code) + (*test.code != '\0' ? " " : "") + test.text;
    const std::string log = cgitest::ReadWholeFile(log_path);
    EXPECT_EQ(cgitest::CountOf(log, "\n"), 1u) << log;
    EXPECT_TRUE(cgitest::Contains(log, "the server replied: " + named)) << log;
  }
}

}  // namespace
