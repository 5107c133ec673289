/*
 * Checks the reply parser, the address reduction and the SMTP client. The parsing tests work on
 * strings alone; the client tests talk over loopback to a scripted peer that has one read per line
 * the client sends. Results come from the client's last error, its connection's own error and the
 * CMailError record, which outlives the call and is read before another step resets it.
 */
#include "modules/mail/protocols/smtp_client.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/scripted_peer_test_support.h"
#include "platform/net/socket.h"

namespace {

using mailtest::Pause;
using mailtest::ReadLine;
using mailtest::ScriptedPeer;
using mailtest::Send;
using mailtest::Step;

const std::string kHelo = "HELO " + platform::GetHostName() + "\r\n";

CReplyStream StreamOf(const std::string& text) {
  CReplyStream stream;
  stream.Append(text.data(), text.size());
  return stream;
}

// A line feed makes a reply whole, but the code can be read without one: after "250-first", the
// cut "250 la" is taken from the unread tail and still gives 250. "2500 odd" has no "-" in fourth
// place, so it ends the reply, and its digits up to the blank give 2500.
TEST(SmtpReplyTest, TheCodeIsThatOfTheLastLine) {
  struct Case {
    const char* reply;
    bool whole;
    int32_t code;
  } cases[] = {
      {"250 ok\r\n", true, 250},
      {"250-first\r\n250 last\r\n", true, 250},
      {"220-first\r\n221 last\r\n", true, 221},
      {"354\r\n", true, 354},
      {"250 ok\n", true, 250},
      {"250-first\r\n", false, 0},
      {"250-first\r\n250 la", false, 250},
      {"", false, 0},
      {"hello\r\n", true, 0},
      {"550-no\r\n550 such user\r\n250 next\r\n", true, 550},
      {"2500 odd\r\n", true, 2500},
  };
  for (const Case& c : cases) {
    CReplyStream stream = StreamOf(c.reply);
    // Asked first, since HoldsWholeReply leaves the stream alone while ReadReplyCode takes the
    // lines it reads.
    EXPECT_EQ(HoldsWholeReply(stream), c.whole) << c.reply;
    EXPECT_EQ(ReadReplyCode(stream), c.code) << c.reply;
  }
}

// 503, 251 and 0 fall to the default, error 8. 251 is a success in SMTP, yet the client accepts
// 250 alone for a recipient, so it needs an error too.
TEST(SmtpReplyTest, RefusingCodesMapToClientErrorsAndAreKept) {
  struct Case {
    int32_t reply;
    int32_t error;
  } cases[] = {
      {421, 10}, {450, 13}, {550, 13}, {553, 13}, {451, 12}, {452, 12}, {500, 9}, {501, 9},
      {502, 9},  {504, 9},  {551, 14}, {552, 11}, {554, 15}, {503, 8},  {251, 8}, {0, 8},
  };
  for (const Case& c : cases) {
    CMailError::Reset();
    EXPECT_EQ(SmtpReplyToError(c.reply), c.error) << c.reply;
    EXPECT_EQ(CMailError::Get().available, 1);
    EXPECT_EQ(CMailError::Get().code, c.reply);
  }
  // Set by hand because the calls above passed no text and left the message empty; without it the
  // message check after Reset would prove nothing.
  CMailError::Get().message = "said";
  CMailError::Reset();
  EXPECT_EQ(CMailError::Get().available, 0);
  EXPECT_EQ(CMailError::Get().code, 0);
  EXPECT_EQ(CMailError::Get().message, "");
}

TEST(SmtpAddressTest, AddressesAreReducedToTheBareAddress) {
  struct Case {
    const char* text;
    const char* bare;  // nullptr: refused
  } cases[] = {
      {"\"Me\" <me@x.test>", "me@x.test"},
      {"\"B, Q\" <b@y.test>", "b@y.test"},
      {"me@x.test", "me@x.test"},
      {"Me <me@x.test", nullptr},
      {"a b@x.test", nullptr},
      {"me", nullptr},
      {"<@x.test>", nullptr},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(NormalizeMailAddress(text), c.bare != nullptr) << c.text;
    // A refused address must come back unchanged: NormalizeMailAddress assigns the bare form only
    // after both checks passed.
    EXPECT_EQ(text, c.bare ? c.bare : c.text);
  }
  std::string bare;
  EXPECT_FALSE(ExtractMailAddress("x <a@b", bare));
  ASSERT_TRUE(ExtractMailAddress("<a@b> <c@d>", bare));
  EXPECT_EQ(bare, "a@b");
}

// A server that accepts everything, with its greeting in two segments.
std::vector<Step> AcceptingSession() {
  // The first segment ends with a line feed, so a receive can return with just the "220-" line,
  // and ReceiveRest has to fetch the rest. The three reads in a row take the message line, the
  // empty line SendLines adds and the closing dot.
  return {Send("220-smtp.test first line\r\n"), Pause(300), Send("220 ready\r\n"),
          ReadLine(), Send("250 hello\r\n"),
          ReadLine(), Send("250 sender ok\r\n"),
          ReadLine(), Send("250 ok\r\n"),
          ReadLine(), Send("250-recipient\r\n250 ok\r\n"),
          ReadLine(), Send("354 go ahead\r\n"),
          ReadLine(), ReadLine(), ReadLine(), Send("250 queued\r\n"),
          ReadLine(), Send("221 bye\r\n")};
}

TEST(SmtpClientTest, SendsAMessageStepByStep) {
  ScriptedPeer peer(AcceptingSession());
  CSmtpClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", peer.port()));
  EXPECT_TRUE(client.MailFrom("\"Me\" <me@x.test>"));
  // The comma inside the quotes belongs to the name, so two recipients result, not three, and the
  // blanks before the second are dropped.
  EXPECT_TRUE(client.RcptToList("\"B, Q\" <b@y.test>,  c@z.test"));
  std::istringstream message("..x\n");
  EXPECT_TRUE(client.Data(message));
  EXPECT_EQ(client.GetLastError(), kMailErrorNone);
  EXPECT_TRUE(client.Quit());
  EXPECT_FALSE(client.GetConnection().IsOpen());
  EXPECT_EQ(peer.Received(), kHelo +
                                 "MAIL FROM:<me@x.test>\r\n"
                                 "RCPT TO:<b@y.test>\r\n"
                                 "RCPT TO:<c@z.test>\r\n"
                                 "DATA\r\n"
                                 "..x\r\n\r\n.\r\n"
                                 "QUIT\r\n");
}

TEST(SmtpClientTest, ARefusedRecipientEndsTheList) {
  ScriptedPeer peer({Send("220 ready\r\n"), ReadLine(), Send("250 hello\r\n"), ReadLine(),
                     Send("550-no such\r\n550 user\r\n"), ReadLine(), Send("221 bye\r\n")});
  CSmtpClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", peer.port()));
  EXPECT_FALSE(client.RcptToList("reject@z.test, c@z.test"));
  EXPECT_EQ(client.GetLastError(), kMailErrorSmtpMailbox);
  EXPECT_EQ(CMailError::Get().available, 1);
  EXPECT_EQ(CMailError::Get().code, 550);
  EXPECT_EQ(CMailError::Get().address, "reject@z.test") << "the page names the refused one";
  // QUIT leaves the error record for the error page.
  EXPECT_TRUE(client.Quit());
  EXPECT_EQ(CMailError::Get().code, 550);
  EXPECT_EQ(CMailError::Get().address, "reject@z.test");
  EXPECT_EQ(peer.Received(), kHelo + "RCPT TO:<reject@z.test>\r\nQUIT\r\n");
}

TEST(SmtpClientTest, ArgumentsThatCouldChangeTheCommandAreRefusedUnsent) {
  ScriptedPeer peer({Send("220 ready\r\n"), ReadLine(), Send("250 hello\r\n"), ReadLine(),
                     Send("221 bye\r\n")});
  CSmtpClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", peer.port()));
  // With "@x.test" the address has 257 characters, so the command line passes the 255-byte limit
  // even before its verb is counted.
  const std::string long_local(250, 'a');
  // The NUL case gives its length, 9 + 1 + 4 = 14, because a string built from the literal alone
  // would stop at the NUL and be an acceptable address.
  const std::string cases[] = {
      "Me <me@x.test",
      "me@x.test>\r\nRCPT TO:<other@y.test",
      "\"Me\r\n\" <me@x.test>",
      std::string("me@x.test\0RSET", 14),
      long_local + "@x.test",
  };
  for (const std::string& address : cases) {
    EXPECT_FALSE(client.MailFrom(address)) << address;
    EXPECT_EQ(client.GetLastError(), kMailErrorArgument) << address;
    EXPECT_FALSE(client.RcptTo(address)) << address;
    EXPECT_EQ(client.GetLastError(), kMailErrorArgument) << address;
    EXPECT_EQ(CMailError::Get().available, 0);
  }
  EXPECT_FALSE(client.RcptToList("\"open, b@y.test"));
  EXPECT_EQ(client.GetLastError(), kMailErrorArgument);
  EXPECT_TRUE(client.Quit());
  EXPECT_EQ(peer.Received(), kHelo + "QUIT\r\n");
}

TEST(SmtpClientTest, GreetingsThatAreNotAccepted) {
  struct Case {
    std::vector<Step> script;
    int32_t error;
    int32_t detail;
  } cases[] = {
      {{Send("554 go away\r\n")}, kMailErrorSmtpFailed, 554},
      {{Send("421-busy\r\n"), Pause(200), Send("421 later\r\n")}, kMailErrorSmtpUnavailable, 421},
      // No greeting within the wait reads as no reply: code 0.
      {{Pause(1000)}, kMailErrorSmtpOther, 0},
      {{Send("220 hi\r\n"), ReadLine(), Send("501 who?\r\n")}, kMailErrorSmtpSyntax, 501},
  };
  for (Case& c : cases) {
    ScriptedPeer peer(c.script);
    CSmtpClient client;
    // Has to precede Connect, which waits for the greeting. 300 ms outlasts the 200 ms pause
    // inside the 421 reply but not the 1000 ms silence, after which the client parses the empty
    // stream as code 0 without a second wait.
    client.GetConnection().SetTimeout(300);
    EXPECT_FALSE(client.Connect("127.0.0.1", peer.port()));
    EXPECT_EQ(client.GetLastError(), c.error);
    EXPECT_EQ(CMailError::Get().available, 1);
    EXPECT_EQ(CMailError::Get().code, c.detail);
    // A refused connection is closed: the client makes no QUIT.
    EXPECT_FALSE(client.GetConnection().IsOpen());
  }
}

TEST(SmtpClientTest, AConnectionThatFailsLeavesTheClientErrorAtZero) {
  CSmtpClient client;
  // An empty host fails in the connection, so error 6 stays there and the client keeps 0; a caller
  // has to ask both to tell this from a refusal.
  EXPECT_FALSE(client.Connect("", 25));
  EXPECT_EQ(client.GetLastError(), kMailErrorNone);
  EXPECT_EQ(client.GetConnection().GetLastError(), kMailErrorHost);
  EXPECT_EQ(CMailError::Get().available, 0);
}

}  // namespace
