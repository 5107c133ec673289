/*
 * Drives CPop3Client over loopback connections against a ScriptedPeer, which sends canned server
 * lines and records the bytes the client sent. Most session tests put their steps after the login
 * script of LoggedIn, log in through LogIn, then check results, the text kept in CMailError and
 * the recorded commands. Received() joins the peer's thread, so the client's connection has to be
 * closed first or the call sits out the peer's receive timeout. The digest and status tests need
 * no connection.
 */
#include "modules/mail/protocols/pop3_client.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <sstream>
#include <string>
#include <typeinfo>

#include "modules/mail/protocols/imap_client.h"
#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/scripted_peer_test_support.h"
#include "platform/net/socket.h"

namespace {

using mailtest::Pause;
using mailtest::ReadLine;
using mailtest::ScriptedPeer;
using mailtest::Send;
using mailtest::Step;

// The part in angle brackets is the stamp APOP hashes with the password; logins with USER and PASS
// ignore it.
const char kGreeting[] = "+OK ready <1896.697170952@dbc.mtview.ca.us>\r\n";

// A session logged in with USER and PASS, then `rest`.
std::vector<Step> LoggedIn(std::vector<Step> rest) {
  // Each ReadLine step takes one command, first USER and then PASS, so a reply is not sent before
  // its command has arrived.
  std::vector<Step> script = {Send(kGreeting), ReadLine(), Send("+OK\r\n"), ReadLine(),
                              Send("+OK in\r\n")};
  script.insert(script.end(), rest.begin(), rest.end());
  return script;
}

// Uses USER and PASS, which is why the recorded bytes of these sessions start with those two
// lines.
bool LogIn(CPop3Client& client, const ScriptedPeer& peer) {
  return client.Login("127.0.0.1", "alice", "secret", false, peer.port());
}

TEST(Pop3DigestTest, HexDigestOfTheStampAndPassword) {
  // The example of RFC 1939.
  std::string digest;
  std::string text = "<1896.697170952@dbc.mtview.ca.us>tanstaaf";
  MD5HexDigest(digest, text.c_str(), -1);
  EXPECT_EQ(digest, "c4c9334bac560ecc979e58001b3e22fb");
  // With an explicit length the input is cut at 3 bytes, so only "abc" is hashed; the literal's
  // zero and "def" play no part.
  MD5HexDigest(digest, "abc\0def", 3);
  EXPECT_EQ(digest, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Pop3StatusTest, OkInAnyCaseIsAcceptedAndARefusalIsKept) {
  // "+Ok" has no line end and "" has no bytes at all: ReadReply then judges whatever is unread.
  // The empty reply still counts as a refusal and sets the detail flag.
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {{"+OK done\r\n", true},
               {"+ok\r\n", true},
               {"+Ok", true},
               {"-ERR no such message\r\n", false},
               {"", false},
               {"+O\r\n", false}};
  for (const Case& c : cases) {
    CMailError::Reset();
    CReplyStream reply;
    reply.Append(c.line, std::string(c.line).size());
    EXPECT_EQ(CPop3Client::ReadReply(reply), c.ok) << c.line;
    EXPECT_EQ(CMailError::Get().available != 0, !c.ok) << c.line;
  }
  // One ReadReply call takes one line, so the second call finds "+OK later" and succeeds on the
  // same stream.
  CReplyStream reply;
  std::string refusal = "-ERR no such message\r\n+OK later\r\n";
  reply.Append(refusal.data(), refusal.size());
  EXPECT_FALSE(CPop3Client::ReadReply(reply));
  EXPECT_EQ(CMailError::Get().message, "-ERR no such message");
  EXPECT_TRUE(CPop3Client::ReadReply(reply));
}

TEST(Pop3LoginTest, StepsAndRefusals) {
  // `error` 0 means the login succeeds, `sent` is all the client may have sent, and `detail` is
  // the text expected in CMailError. The greeting must begin with exactly "+OK", unlike later
  // replies, so "+ok hello" gives 16. A connection closed after USER fails that step with 17, as a
  // refusal does, but leaves no text.
  struct Case {
    const char* name;
    std::vector<Step> script;
    bool apop;
    int32_t error;
    const char* sent;
    const char* detail;
  } cases[] = {
      {"APOP",
       {Send(kGreeting), ReadLine(), Send("+OK maildrop\r\n")},
       true,
       0,
       "APOP alice DIGEST\r\n",
       ""},
      {"USER and PASS",
       {Send(kGreeting), ReadLine(), Send("+OK\r\n"), ReadLine(), Send("+OK in\r\n")},
       false,
       0,
       "USER alice\r\nPASS secret\r\n",
       ""},
      {"lower-case greeting", {Send("+ok hello\r\n")}, false, 16, "", "+ok hello"},
      {"greeting refused", {Send("-ERR busy\r\n")}, true, 16, "", "-ERR busy"},
      {"APOP without a stamp", {Send("+OK hello\r\n")}, true, 18, "", ""},
      {"APOP with < and no >", {Send("+OK <hello\r\n")}, true, 18, "", ""},
      {"APOP refused",
       {Send(kGreeting), ReadLine(), Send("-ERR denied\r\n")},
       true,
       18,
       "APOP alice DIGEST\r\n",
       "-ERR denied"},
      {"USER refused",
       {Send(kGreeting), ReadLine(), Send("-ERR who\r\n")},
       false,
       17,
       "USER alice\r\n",
       "-ERR who"},
      {"PASS refused",
       {Send(kGreeting), ReadLine(), Send("+OK\r\n"), ReadLine(), Send("-ERR wrong\r\n")},
       false,
       18,
       "USER alice\r\nPASS secret\r\n",
       "-ERR wrong"},
      {"closed after USER",
       {Send(kGreeting), ReadLine(), mailtest::Close()},
       false,
       17,
       "USER alice\r\n",
       ""},
  };
  std::string digest;
  MD5HexDigest(digest, "<1896.697170952@dbc.mtview.ca.us>secret", -1);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer(c.script);
    CPop3Client client;
    bool ok = client.Login("127.0.0.1", "alice", "secret", c.apop, peer.port());
    EXPECT_EQ(ok, c.error == 0);
    EXPECT_EQ(client.GetLastError(), c.error);
    // Every refused login closed its connection itself.
    EXPECT_EQ(client.GetConnection().IsOpen(), ok);
    // A successful login leaves the connection open, and the peer reads on until it is closed.
    if (ok) client.GetConnection().Close();
    std::string sent = c.sent;
    // The digest of the stamp, angle brackets included, and the password.
    size_t at = sent.find("DIGEST");
    if (at != std::string::npos) sent.replace(at, 6, digest);
    EXPECT_EQ(peer.Received(), sent);
    EXPECT_EQ(CMailError::Get().message, c.detail);
  }
}

TEST(Pop3LoginTest, UnsafeOrMissingArgumentsAreRefusedBeforeConnecting) {
  // This listener never accepts. A connect would still complete in its backlog and make it
  // readable, which the poll at the end would report.
  platform::UniqueFd listener = platform::CreateTcpSocket();
  ASSERT_TRUE(platform::BindTcp(listener.get(), "127.0.0.1", 0));
  ASSERT_TRUE(platform::ListenSocket(listener.get()));
  int port = platform::GetLocalPort(listener.get());
  // The long texts are one byte over the 255 limit: "USER " or "PASS " with CR LF is 7 bytes, and
  // 7 + 249 = 256. For APOP, 8 fixed bytes + 216 + 32 digest digits = 256. The name with a zero
  // byte is given its length, or it would end at "al".
  struct Case {
    std::string user, password;
    bool apop;
  } cases[] = {
      {"", "secret", false},
      {"alice", "", true},
      {"alice\r\nDELE 1", "secret", false},
      {"alice", "secret\nDELE 1", false},
      {std::string("al\0ice", 6), "secret", true},
      {std::string(249, 'u'), "secret", false},
      {"alice", std::string(249, 'p'), false},
      {std::string(216, 'u'), "secret", true},
  };
  for (const Case& c : cases) {
    CPop3Client client;
    EXPECT_FALSE(client.Login("127.0.0.1", c.user, c.password, c.apop, port));
    EXPECT_EQ(client.GetLastError(), kMailErrorArgument) << c.user.size() << c.password;
  }
  CPop3Client client;
  EXPECT_FALSE(client.Login("", "alice", "secret", false, port));
  EXPECT_EQ(client.GetLastError(), kMailErrorArgument);
  pollfd item{listener.get(), POLLIN, 0};
  EXPECT_EQ(::poll(&item, 1, 0), 0) << "a refused login connected";
}

TEST(Pop3ListTest, UidsAndSizesAcrossSegments) {
  // The second UIDL line is split as "2 d" and "ef", so the partial line has to survive DropRead
  // until its end arrives. The end line comes in a send of its own.
  ScriptedPeer peer(LoggedIn({ReadLine(), Send("+OK\r\n1 abc\r\n2 d"), Pause(50),
                              Send("ef\r\n3 ghi\r\n"), Pause(50), Send(".\r\n"), ReadLine(),
                              Send("+OK 3 messages\r\n1 120\r\n2 3100\r\n3 7\r\n.\r\n"), ReadLine(),
                              Send("+OK 3 3227\r\n")}));
  CPop3Client client;
  ASSERT_TRUE(LogIn(client, peer));
  // The old entry has to be gone afterwards, as the list is cleared before UIDL is sent.
  std::vector<std::string> ids = {"old"};
  ASSERT_TRUE(client.GetUidList(ids));
  EXPECT_EQ(ids, (std::vector<std::string>{"abc", "def", "ghi"}));
  std::vector<int32_t> sizes;
  ASSERT_TRUE(client.GetSizeList(sizes));
  EXPECT_EQ(sizes, (std::vector<int32_t>{120, 3100, 7}));
  int32_t count = -1;
  EXPECT_TRUE(client.GetCount(count));
  EXPECT_EQ(count, 3);
  client.GetConnection().Close();
  EXPECT_EQ(peer.Received(), "USER alice\r\nPASS secret\r\nUIDL\r\nLIST\r\nSTAT\r\n");
}

TEST(Pop3ListTest, RefusalsEndAtTheStatusLine) {
  // A one-line refusal: nothing more comes, and nothing is waited for.
  ScriptedPeer peer(
      LoggedIn({ReadLine(), Send("-ERR not now\r\n"), ReadLine(), Send("+OK\r\n1 10\r\n2\r\n.\r\n"),
                ReadLine(), Send("-ERR locked\r\n")}));
  CPop3Client client;
  ASSERT_TRUE(LogIn(client, peer));
  // A client that waited on for an end line would run into this timeout and miss the two-second
  // bound below.
  client.GetConnection().SetTimeout(5000);
  std::vector<std::string> ids;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.GetUidList(ids));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(CMailError::Get().message, "-ERR not now");
  // A listing line without its value is no listing.
  std::vector<int32_t> sizes;
  // ReadListReply has taken the reply through its "." before the line "2" is turned down, so STAT
  // below still gets its own reply.
  EXPECT_FALSE(client.GetSizeList(sizes));
  // Starts nonzero to show that GetCount sets it to 0 even when the server refuses.
  int32_t count = 5;
  EXPECT_FALSE(client.GetCount(count));
  EXPECT_EQ(count, 0);
  // The whole status line: its words are the server's reason.
  EXPECT_EQ(CMailError::Get().message, "-ERR locked");
}

TEST(Pop3RetrieveTest, UnstuffsDotsAndJoinsLongLines) {
  // The first line's CR is the last byte of the first 1023-byte piece; the
  // long line of dots (stuffed with one more) is cut into pieces whose
  // first dots are text.
  std::string message = std::string(1022, 'x') + "\r\n..dots\r\n.x\r\n\r\n." +
                        std::string(3000, '.') + "\r\nend\r\n.\r\n";
  // The pause lets the status line arrive alone, so Retrieve has to fetch the body with further
  // receives.
  ScriptedPeer peer(LoggedIn({ReadLine(), Send("+OK 4100 octets\r\n"), Pause(50), Send(message),
                              ReadLine(), Send("+OK\r\nSubject: s\r\n.\r\n")}));
  CPop3Client client;
  ASSERT_TRUE(LogIn(client, peer));
  std::ostringstream text;
  ASSERT_TRUE(client.Retrieve(1, text, false));
  // One leading dot goes from each stuffed line: "..dots" gives ".dots", ".x" gives "x", and 3001
  // dots give 3000.
  EXPECT_EQ(text.str(),
            std::string(1022, 'x') + "\n.dots\nx\n\n" + std::string(3000, '.') + "\nend\n");
  std::ostringstream header;
  ASSERT_TRUE(client.Retrieve(2, header, true));
  EXPECT_EQ(header.str(), "Subject: s\n");
  client.GetConnection().Close();
  EXPECT_EQ(peer.Received(), "USER alice\r\nPASS secret\r\nRETR 1\r\nTOP 2 0\r\n");
}

TEST(Pop3RetrieveTest, FailuresKeepWhatWasWritten) {
  ScriptedPeer peer(LoggedIn({ReadLine(), Send("-ERR no such message\r\n"), ReadLine(),
                              Send("+OK\r\nfirst\r\nsec"), Pause(50), mailtest::Close()}));
  CPop3Client client;
  ASSERT_TRUE(LogIn(client, peer));
  std::ostringstream text;
  // The refusal returns before the copy loop, so nothing is written to `text`.
  EXPECT_FALSE(client.Retrieve(9, text, false));
  EXPECT_EQ(CMailError::Get().message, "-ERR no such message");
  EXPECT_FALSE(client.Retrieve(1, text, false));
  // "sec" never got its line end: it was still held in the copy buffer when the receive failed.
  EXPECT_EQ(text.str(), "first\n");
}

TEST(Pop3SessionTest, DeleteCommitAndLogout) {
  ScriptedPeer peer(LoggedIn({ReadLine(), Send("+OK marked\r\n"), ReadLine(),
                              Send("-ERR already\r\n"), ReadLine(), Send("+OK bye\r\n")}));
  CPop3Client client;
  ASSERT_TRUE(LogIn(client, peer));
  EXPECT_TRUE(client.Delete(2));
  EXPECT_FALSE(client.Delete(2));
  // Commit sends nothing, so QUIT directly follows the second DELE in the recorded bytes.
  EXPECT_TRUE(client.Commit());
  EXPECT_TRUE(client.Logout());
  EXPECT_FALSE(client.GetConnection().IsOpen());
  EXPECT_EQ(peer.Received(), "USER alice\r\nPASS secret\r\nDELE 2\r\nDELE 2\r\nQUIT\r\n");
  // The refused DELE is reported by its return value and CMailError; the error code stays as Login
  // set it.
  EXPECT_EQ(client.GetLastError(), 0);
}

TEST(Pop3TestConnectionTest, AnswersTheGreetingsCode) {
  {
    ScriptedPeer peer({Send("+OK ready\r\n")});
    CPop3Client client;
    EXPECT_EQ(client.TestConnection("127.0.0.1", peer.port()), 0);
  }
  {
    ScriptedPeer peer({Send("-ERR go away\r\n")});
    CPop3Client client;
    EXPECT_EQ(client.TestConnection("127.0.0.1", peer.port()), 16);
    EXPECT_EQ(CMailError::Get().message, "-ERR go away");
    // TestConnection returns its code without storing it as the client's last error.
    EXPECT_EQ(client.GetLastError(), 0);
  }
  CPop3Client client;
  // Port 0 is not made 110 here, as it is by Login.
  EXPECT_EQ(client.TestConnection("127.0.0.1", 0), kMailErrorConnection);
  // The top-level name "invalid" is reserved and does not resolve, so the lookup itself fails.
  EXPECT_EQ(client.TestConnection("no.such.host.invalid", 110), kMailErrorHost);
}

TEST(MailReceiverHolderTest, TheFlagChoosesTheProtocol) {
  CMailReceiverHolder imap(true);
  CMailReceiverHolder pop3(false);
  // typeid on a reference to a polymorphic class gives the type of the object behind it.
  EXPECT_EQ(typeid(imap.Get()), typeid(CImapClient));
  EXPECT_EQ(typeid(pop3.Get()), typeid(CPop3Client));
  EXPECT_EQ(pop3.TestConnection("127.0.0.1", 0), kMailErrorConnection);
}

}  // namespace
