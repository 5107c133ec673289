/*
 * Runs the IMAP client against a scripted local peer that plays canned replies step by step, then
 * compares the exact bytes the client sent. A session test builds its Tags first, because the
 * replies must carry tags that the process counter has yet to give out. Session puts the greeting
 * and the login exchange in front of a script, and LogIn performs the client's side of them.
 * Commands then have to run in script order, one tag for each, or the expected tags stop matching.
 * The parsing and quoting helpers are checked without a connection.
 */
#include "modules/mail/protocols/imap_client.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/scripted_peer_test_support.h"

namespace {

using mailtest::Pause;
using mailtest::ReadLine;
using mailtest::ScriptedPeer;
using mailtest::Send;
using mailtest::Step;

// The tags the next commands of the process will carry: Tag(1) is the
// next one. Taking it from a client of its own also shows that every
// client counts on from the others.
class Tags {
 public:
  Tags() {
    CImapClient probe;
    // The number ends at the dash, so "7-Tag " gives 7 and tag(1) is "8-Tag ". The probe uses up a
    // tag itself, so commands sent before this object is made are not counted.
    base_ = std::stoi(probe.NextTag());
  }
  std::string operator()(int k) const { return std::to_string(base_ + k) + "-Tag "; }

 private:
  int base_ = 0;
};

// The login takes tag(1), so the first command answered in `rest` has to use tag(2).
std::vector<Step> Session(const Tags& tag, std::vector<Step> rest) {
  std::vector<Step> script = {Send("* OK ready\r\n"), ReadLine(),
                              Send(tag(1) + "OK [CAPABILITY IMAP4rev1] Logged in\r\n")};
  script.insert(script.end(), rest.begin(), rest.end());
  return script;
}

// Has to name the same user and password as LogIn, since tests compare it with the bytes received.
std::string LoginLine(const Tags& tag) { return tag(1) + "LOGIN \"alice\" \"secret\"\r\n"; }

bool LogIn(CImapClient& client, const ScriptedPeer& peer) {
  return client.Login("127.0.0.1", "alice", "secret", false, peer.port());
}

TEST(ImapTextTest, HelpersOfTheReplies) {
  // Only the ends are trimmed to digits; the spaces between the numbers stay, so a caller still
  // has to split them.
  EXPECT_EQ(ExtractDigitRun("* SEARCH 3 5 9"), "3 5 9");
  EXPECT_EQ(ExtractDigitRun("* SEARCH"), "");
  EXPECT_EQ(QuoteImapString("p \"w\\x"), "\"p \\\"w\\\\x\"");
  EXPECT_EQ(QuoteImapString(""), "\"\"");
  // A reply without a literal: the lines between the announcing line and
  // the closing parenthesis, less the last line end.
  EXPECT_EQ(ExtractLiteralText("* 1 FETCH (BODY[] \"x\"\nA: b\nC: d\n)\n"), "A: b\nC: d");
  // The only line end comes after the last ")", so no text lies between the two marks.
  EXPECT_EQ(ExtractLiteralText("* 1 FETCH (BODY[] NIL)\n"), "");
  struct Case {
    const char* line;
    std::vector<int32_t> sizes;
  } cases[] = {
      {"* 3 FETCH (RFC822.SIZE 1234)", {1234}},
      {"* 3 FETCH (FLAGS (\\Seen) RFC822.SIZE 77)", {77}},
      {"* 3 FETCH (FLAGS (\\Seen))", {}},
      {"* 4 EXISTS", {}},
  };
  for (const Case& c : cases) {
    // Fresh for each case, because the parser appends; a line without RFC822.SIZE must leave it
    // empty.
    std::vector<int32_t> sizes;
    CImapClient::ParseFetchSizes(c.line, sizes);
    EXPECT_EQ(sizes, c.sizes) << c.line;
  }
  std::vector<std::string> ids;
  // The 4 of the EXISTS line must not turn up among the message numbers.
  CImapClient::ParseSearchReply("* 4 EXISTS\n* SEARCH 3 5 9\n", ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "5", "9"}));
}

TEST(ImapLoginTest, TagsCountOnAcrossClientsAndArgumentsAreQuoted) {
  Tags tag;
  ScriptedPeer first({Send("* OK ready\r\n"), ReadLine(), Send(tag(1) + "OK in\r\n")});
  CImapClient a;
  ASSERT_TRUE(a.Login("127.0.0.1", "al ice", "p \"w\\x", false, first.port()));
  EXPECT_EQ(a.CurrentTag(), tag(1));
  a.GetConnection().Close();
  EXPECT_EQ(first.Received(), tag(1) + "LOGIN \"al ice\" \"p \\\"w\\\\x\"\r\n");

  // The second client has sent nothing before, yet its LOGIN is expected under tag(2): the counter
  // belongs to the process, not to the client.
  ScriptedPeer second({Send("* OK ready\r\n"), ReadLine(), Send(tag(2) + "OK in\r\n")});
  CImapClient b;
  ASSERT_TRUE(LogIn(b, second));
  b.GetConnection().Close();
  EXPECT_EQ(second.Received(), tag(2) + "LOGIN \"alice\" \"secret\"\r\n");
}

TEST(ImapLoginTest, RefusalsCloseTheConnection) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    int32_t error;
    bool sends_login;
  } cases[] = {
      {"NO", {"* OK ready\r\n", "NO [AUTHENTICATIONFAILED] wrong\r\n"}, 26, true},
      {"BAD", {"* OK ready\r\n", "BAD what\r\n"}, 26, true},
      {"OK only in an untagged line", {"* OK ready\r\n", "* OK hmm\r\n", "NO wrong\r\n"}, 26, true},
      {"tagged greeting", {"1 OK ready\r\n"}, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, since a LOGIN sent by the case before has moved the counter on.
    Tags tag;
    std::vector<Step> script = {Send(c.replies[0])};
    if (c.sends_login) {
      script.push_back(ReadLine());
      for (size_t i = 1; i < c.replies.size(); ++i) {
        // Only the last reply gets the command's tag. In the third case "* OK hmm" goes out as it
        // is and must not count as success; the tagged NO after it decides.
        bool tagged = i + 1 == c.replies.size();
        script.push_back(Send((tagged ? tag(1) : "") + c.replies[i]));
      }
    }
    ScriptedPeer peer(script);
    CImapClient client;
    EXPECT_FALSE(LogIn(client, peer));
    EXPECT_EQ(client.GetLastError(), c.error);
    EXPECT_FALSE(client.GetConnection().IsOpen());
    // After a tagged greeting the client must give up before it sends user and password, so
    // nothing at all is received.
    EXPECT_EQ(peer.Received(), c.sends_login ? LoginLine(tag) : "");
  }
  CImapClient client;
  // Port 0 gives the IMAP connect error here, while TestConnection answers the general connection
  // error for the same port.
  EXPECT_FALSE(client.Login("127.0.0.1", "alice", "secret", false, 0));
  EXPECT_EQ(client.GetLastError(), kMailErrorImap4Connect);
  // A line break, a NUL (the length 4 keeps the text from ending there), an empty password and one
  // that is too long: LOGIN with the quoted "alice" and 240 letters is 256 bytes even before the
  // tag. No scripted peer stands behind port 1, so the argument error shows that the check comes
  // before connecting.
  for (const std::string& password :
       {std::string("se\r\ncret"), std::string("se\0c", 4), std::string(), std::string(240, 'p')}) {
    EXPECT_FALSE(client.Login("127.0.0.1", "alice", password, false, 1));
    EXPECT_EQ(client.GetLastError(), kMailErrorArgument);
  }
}

TEST(ImapSessionTest, KeptNumbersChooseTheMessages) {
  Tags tag;
  // The literal holds a line that reads like the tagged end of its own
  // command, and its CR LF is split over two segments.
  std::string body = "Subject: x\r\n\r\n" + tag(4) + "OK fake\r\nlast line\r\n";
  std::string header = "A: b\r\nC: d\r\n\r\n";
  // The sizes arrive in the order 3, 9, 5 and with the UID on either side of the size, so they can
  // only be matched by UID. The body is cut after 13 bytes, between the CR and the LF of the blank
  // line. The STORE answer has no untagged line and must still count as success.
  ScriptedPeer peer(
      Session(tag, {ReadLine(), Send("* SEARCH 3 5 9\r\n" + tag(2) + "OK done\r\n"), ReadLine(),
                    Send("* 1 FETCH (UID 3 RFC822.SIZE 100)\r\n"
                         "* 3 FETCH (RFC822.SIZE 300 UID 9)\r\n"
                         "* 2 FETCH (UID 5 RFC822.SIZE 200)\r\n" +
                         tag(3) + "OK done\r\n"),
                    ReadLine(),
                    Send("* 5 FETCH (FLAGS (\\Seen) BODY[] {" + std::to_string(body.size()) +
                         "}\r\n" + body.substr(0, 13)),
                    Pause(50), Send(body.substr(13) + ")\r\n" + tag(4) + "OK done\r\n"), ReadLine(),
                    Send("* 3 FETCH (BODY[HEADER] {" + std::to_string(header.size()) + "}\r\n" +
                         header + ")\r\n" + tag(5) + "OK done\r\n"),
                    ReadLine(), Send(tag(6) + "OK done\r\n"),
                    ReadLine(), Send("* 9 EXPUNGE\r\n" + tag(7) + "OK done\r\n"), ReadLine(),
                    Send("* BYE\r\n" + tag(8) + "OK done\r\n")}));
  CImapClient client;
  ASSERT_TRUE(LogIn(client, peer));
  std::vector<std::string> ids;
  ASSERT_TRUE(client.GetUidList(ids));
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "5", "9"}));
  std::vector<int32_t> sizes;
  ASSERT_TRUE(client.GetSizeList(sizes));
  // In the order of the kept UIDs 3, 5, 9, not in the order of the answer lines.
  EXPECT_EQ(sizes, (std::vector<int32_t>{100, 200, 300}));
  std::ostringstream message;
  ASSERT_TRUE(client.Retrieve(2, message, false));
  // The line with tag(4) inside the literal is message text, because the literal is read by its
  // byte count. Only the final line end is taken off.
  EXPECT_EQ(message.str(), "Subject: x\n\n" + tag(4) + "OK fake\nlast line");
  std::ostringstream head;
  ASSERT_TRUE(client.Retrieve(1, head, true));
  // The header ends with a blank line; dropping one line end leaves the LF that closes "C: d".
  EXPECT_EQ(head.str(), "A: b\nC: d\n");
  // Positions outside the kept list send nothing.
  std::ostringstream none;
  EXPECT_FALSE(client.Retrieve(0, none, false));
  EXPECT_FALSE(client.Retrieve(4, none, true));
  EXPECT_FALSE(client.Delete(4));
  // Position 3 is UID 9. The command is expected under tag(6), right after the header fetch under
  // tag(5), so the refused positions above used up no tag.
  EXPECT_TRUE(client.Delete(3));
  EXPECT_TRUE(client.Commit());
  EXPECT_TRUE(client.Logout());
  EXPECT_FALSE(client.GetConnection().IsOpen());
  EXPECT_EQ(peer.Received(), LoginLine(tag) + tag(2) + "UID SEARCH UNSEEN\r\n" + tag(3) +
                                 "UID FETCH 3,5,9 RFC822.SIZE\r\n" + tag(4) +
                                 "UID FETCH 5 BODY.PEEK[]\r\n" + tag(5) +
                                 "UID FETCH 3 BODY.PEEK[HEADER]\r\n" + tag(6) +
                                 "UID STORE 9 +FLAGS.SILENT (\\Deleted)\r\n" + tag(7) +
                                 "EXPUNGE\r\n" + tag(8) + "LOGOUT\r\n");
}

TEST(ImapSessionTest, CountsAndFailures) {
  Tags tag;
  // The last literal announces 40 bytes but only 15 arrive before the peer closes, so the reply
  // never reaches its tagged line.
  ScriptedPeer peer(Session(
      tag, {ReadLine(), Send(tag(2) + "NO no mailbox\r\n"), ReadLine(),
            Send("* 12 EXISTS\r\n* OK [UIDVALIDITY 1]\r\n" + tag(3) + "OK selected\r\n"),
            ReadLine(), Send("* STATUS INBOX (UNSEEN 12)\r\n" + tag(4) + "OK done\r\n"), ReadLine(),
            Send("* SEARCH\r\n" + tag(5) + "OK done\r\n"), ReadLine(),
            Send("* 1 FETCH (FLAGS ())\r\n" + tag(6) + "NO expunged meanwhile\r\n"), ReadLine(),
            Send("* 1 FETCH (BODY[] {40}\r\nonly part of it"), Pause(50), mailtest::Close()}));
  CImapClient client;
  ASSERT_TRUE(LogIn(client, peer));
  // Starts at -1 so that the 0 after the failure must have been written by the call.
  int32_t count = -1;
  // A refused SELECT is a failure with the server's words, not an empty
  // mailbox; STATUS is not sent.
  CMailError::Reset();
  EXPECT_FALSE(client.GetCount(count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(CMailError::Get().available, 1);
  // The server's words are kept without the tag that stood before them.
  EXPECT_EQ(CMailError::Get().message, "NO no mailbox");
  EXPECT_TRUE(client.GetCount(count));
  EXPECT_EQ(count, 12);
  // A search without numbers empties the kept list.
  client.KeepMessageList({"1"});
  // The old entry shows that the list is replaced, not appended to.
  std::vector<std::string> ids = {"old"};
  EXPECT_TRUE(client.GetUidList(ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(client.GetMessageNumbers().empty());
  // A tagged NO fails the command however many untagged lines came first.
  client.KeepMessageList({"1"});
  // The kept list needs an entry again, or Delete would fail on its position without asking the
  // server.
  EXPECT_FALSE(client.Delete(1));
  // A reply cut off inside its literal.
  std::ostringstream message;
  EXPECT_FALSE(client.Retrieve(1, message, false));
  // Nothing of the partial literal may reach the stream, or a caller could store a cut-off
  // message.
  EXPECT_EQ(message.str(), "");
  // Only Login sets the last error, so a connection lost later shows in the answer alone.
  EXPECT_EQ(client.GetLastError(), 0);
  EXPECT_EQ(peer.Received(), LoginLine(tag) + tag(2) + "SELECT INBOX\r\n" + tag(3) +
                                 "SELECT INBOX\r\n" + tag(4) + "STATUS INBOX (UNSEEN)\r\n" +
                                 tag(5) + "UID SEARCH UNSEEN\r\n" + tag(6) +
                                 "UID STORE 1 +FLAGS.SILENT (\\Deleted)\r\n" + tag(7) +
                                 "UID FETCH 1 BODY.PEEK[]\r\n");
}

TEST(ImapUidTest, SetsValiditiesAndAnswerLines) {
  // The set is sorted by number, "x" is left out as no UID, and neighbours join: 3, 4, 5 become
  // 3:5, and 11, 12 become 11:12.
  EXPECT_EQ(CImapClient::UidSet({"9", "3", "4", "5", "12", "x", "11"}), "3:5,9,11:12");
  EXPECT_EQ(CImapClient::UidSet({}), "");
  EXPECT_EQ(CImapClient::ParseUidValidity("* FLAGS ()\n* OK [UIDVALIDITY 1766000000] UIDs valid\n"),
            1766000000u);
  EXPECT_EQ(CImapClient::ParseUidValidity("* 3 EXISTS\n* OK [UIDNEXT 4] next\n"), 0u);
  uint64_t uid = 0;
  EXPECT_TRUE(CImapClient::FetchItemUid("* 7 FETCH (FLAGS () UID 42 RFC822.SIZE 5)", uid));
  EXPECT_EQ(uid, 42u);
  // "XUID" is no UID item, and a UID past 32 bits is none either.
  EXPECT_FALSE(CImapClient::FetchItemUid("* 7 FETCH (XUID 42)", uid));
  // 4294967296 is 2^32, one above the largest UID.
  EXPECT_FALSE(CImapClient::FetchItemUid("* 7 FETCH (UID 4294967296)", uid));
}

TEST(ImapSessionTest, AFloorAndABatchOfBodies) {
  Tags tag;
  std::string one = "Subject: one\r\n\r\nbody one\r\n";
  std::string two = "Subject: two\r\n\r\nbody two\r\n";
  // The count is taken over the raw text with CR LF: `one` is 26 bytes, although the client hands
  // it out shorter, with LF line ends.
  auto literal = [](const std::string& text) {
    return "{" + std::to_string(text.size()) + "}\r\n" + text;
  };
  ScriptedPeer peer(Session(
      tag, {ReadLine(),
            // "41:*" names the last message even when it is below 41.
            Send("* SEARCH 40 43 41\r\n" + tag(2) + "OK done\r\n"), ReadLine(),
            Send("* 2 FETCH (UID 41 BODY[] " + literal(one) + ")\r\n* 3 FETCH (BODY[] " +
                 literal(two) + " UID 43)\r\n" + tag(3) + "OK done\r\n"),
            ReadLine(), Send(tag(4) + "OK stored\r\n"), ReadLine(),
            Send("* 3 FETCH (UID 43 BODY[] " + literal(two) + ")\r\n" + tag(5) + "OK done\r\n")}));
  CImapClient client;
  ASSERT_TRUE(LogIn(client, peer));
  client.SetUidFloor(40);
  std::vector<std::string> ids;
  ASSERT_TRUE(client.GetUidList(ids));
  // UID 40 lies at the floor and is dropped, and the rest is sorted. Position 2 therefore means
  // UID 43 from here on.
  EXPECT_EQ(ids, (std::vector<std::string>{"41", "43"}));
  // The second answer names its UID after the literal: only the first is
  // kept, and the second is fetched alone when it is asked for.
  EXPECT_EQ(client.Prefetch({1, 2}), 1u);
  std::ostringstream first;
  ASSERT_TRUE(client.Retrieve(1, first, false));
  EXPECT_EQ(first.str(), "Subject: one\n\nbody one");
  // Marks both messages in one STORE, although the second body has not been retrieved yet; a kept
  // position is enough.
  EXPECT_TRUE(client.MarkSeen({1, 2}));
  std::ostringstream second;
  ASSERT_TRUE(client.Retrieve(2, second, false));
  EXPECT_EQ(second.str(), "Subject: two\n\nbody two");
  // No fetch of 41 alone appears, which shows that Retrieve(1) was served from the batch.
  EXPECT_EQ(peer.Received(), LoginLine(tag) + tag(2) + "UID SEARCH UID 41:*\r\n" + tag(3) +
                                 "UID FETCH 41,43 BODY.PEEK[]\r\n" + tag(4) +
                                 "UID STORE 41,43 +FLAGS.SILENT (\\Seen)\r\n" + tag(5) +
                                 "UID FETCH 43 BODY.PEEK[]\r\n");
}

// A fetch sent ahead is read by whatever command comes next: its bodies
// are handed out without asking again, and Prefetch asks only for those
// it did not bring.
TEST(ImapSessionTest, AFetchSentAheadIsReadByTheNextCommand) {
  Tags tag;
  // Puts the UID before the literal, since a body is kept under the UID that its announcing line
  // names.
  auto fetched = [](int number, int uid, const std::string& text) {
    return "* " + std::to_string(number) + " FETCH (UID " + std::to_string(uid) + " BODY[] {" +
           std::to_string(text.size()) + "}\r\n" + text + ")\r\n";
  };
  const std::string one = "Subject: one\r\n\r\n1\r\n";
  const std::string two = "Subject: two\r\n\r\n2\r\n";
  const std::string three = "Subject: three\r\n\r\n3\r\n";
  // The body of UID 42 contains the very line that will end the STORE under tag(5). It sits inside
  // the counted literal, so the fetch still ends at tag(4) and the STORE waits for its own answer.
  ScriptedPeer peer(Session(
      tag, {ReadLine(), Send("* SEARCH 41 42 43\r\n" + tag(2) + "OK done\r\n"), ReadLine(),
            Send(fetched(1, 41, one) + tag(3) + "OK done\r\n"), ReadLine(),
            // A line that looks like the store's answer, inside the fetch.
            Send(fetched(2, 42, two + tag(5) + "OK stored\r\n") + tag(4) + "OK done\r\n"),
            ReadLine(), Send(tag(5) + "OK stored\r\n"), ReadLine(),
            Send(fetched(3, 43, three) + tag(6) + "OK done\r\n"), ReadLine(),
            Send(fetched(1, 41, one) + tag(7) + "OK done\r\n"), ReadLine(),
            Send("* BYE\r\n" + tag(8) + "OK bye\r\n")}));
  CImapClient client;
  ASSERT_TRUE(LogIn(client, peer));
  std::vector<std::string> ids;
  ASSERT_TRUE(client.GetUidList(ids));
  EXPECT_EQ(client.Prefetch({1}), 1u);
  client.PrefetchAhead({2});
  // Reads the outstanding reply under tag(4) and keeps its body before it takes its own answer
  // under tag(5).
  EXPECT_TRUE(client.MarkSeen({1}));
  // UID 42 is already in hand, so just 43 is fetched under tag(6); both count in the result.
  EXPECT_EQ(client.Prefetch({2, 3}), 2u);
  std::ostringstream second;
  std::ostringstream third;
  ASSERT_TRUE(client.Retrieve(2, second, false));
  ASSERT_TRUE(client.Retrieve(3, third, false));
  EXPECT_EQ(second.str(), "Subject: two\n\n2\n" + tag(5) + "OK stored");
  EXPECT_EQ(third.str(), "Subject: three\n\n3");
  // Left unread when the session ends: the logout reads it first.
  client.PrefetchAhead({1});
  // The fetch reply under tag(7) must be used up first, or the logout would meet it where it looks
  // for BYE.
  EXPECT_TRUE(client.Logout());
  EXPECT_EQ(peer.Received(), LoginLine(tag) + tag(2) + "UID SEARCH UNSEEN\r\n" + tag(3) +
                                 "UID FETCH 41 BODY.PEEK[]\r\n" + tag(4) +
                                 "UID FETCH 42 BODY.PEEK[]\r\n" + tag(5) +
                                 "UID STORE 41 +FLAGS.SILENT (\\Seen)\r\n" + tag(6) +
                                 "UID FETCH 43 BODY.PEEK[]\r\n" + tag(7) +
                                 "UID FETCH 41 BODY.PEEK[]\r\n" + tag(8) + "LOGOUT\r\n");
}

TEST(ImapTestConnectionTest, AnswersTheGreetingsCodeWithoutATag) {
  // Measures the counter before the checks. If this probe took 20, the one at the end must get 21,
  // which makes after(0) equal to before(1).
  Tags before;
  {
    // The script has no reading step, since the check needs the greeting alone.
    ScriptedPeer peer({Send("* OK ready\r\n")});
    CImapClient client;
    EXPECT_EQ(client.TestConnection("127.0.0.1", peer.port()), 0);
  }
  {
    // A POP3 greeting does not begin with "*", so it is no untagged reply.
    ScriptedPeer peer({Send("+OK pop3 here\r\n")});
    CImapClient client;
    EXPECT_EQ(client.TestConnection("127.0.0.1", peer.port()), 25);
  }
  CImapClient client;
  EXPECT_EQ(client.TestConnection("127.0.0.1", 0), kMailErrorConnection);
  // Names under .invalid are reserved and do not resolve, which separates the host error from the
  // connection error.
  EXPECT_EQ(client.TestConnection("no.such.host.invalid", 143), kMailErrorHost);
  EXPECT_EQ(client.CurrentTag(), "");
  Tags after;
  EXPECT_EQ(after(0), before(1));
}

}  // namespace
