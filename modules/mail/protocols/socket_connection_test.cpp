/*
 * Drives CSocketConnection against scripted peers on this machine: connecting, timing out, being
 * closed from the far side and framing a message. Each connect, send, receive and close clears the
 * error and cause of the one before, so both are read right after the call they belong to. Waits
 * and pauses are chosen against each other. The last test exercises CReplyStream without a socket.
 */
#include "modules/mail/protocols/socket_connection.h"

#include <gtest/gtest.h>

#include <chrono>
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

TEST(SocketConnectionTest, ConnectsToADottedAddressAndReadsTheGreeting) {
  ScriptedPeer peer({Send("220 ready\r\n")});
  CSocketConnection connection;
  CReplyStream reply;
  ASSERT_TRUE(connection.Connect("127.0.0.1", peer.port(), reply));
  EXPECT_EQ(connection.GetLastError(), kMailErrorNone);
  EXPECT_EQ(reply.Unread(), "220 ready\r\n");
  EXPECT_TRUE(connection.Close());
  EXPECT_FALSE(connection.IsOpen());
}

TEST(SocketConnectionTest, HostsThatGiveNoConnection) {
  // A port that was just free: nothing listens there.
  int free_port = 0;
  {
    // Port 0 lets the system pick a free one. The number is read while the socket is bound, and
    // leaving the block closes the socket, so that a connect there is refused.
    platform::UniqueFd probe = platform::CreateTcpSocket();
    ASSERT_TRUE(platform::BindTcp(probe.get(), "127.0.0.1", 0));
    free_port = platform::GetLocalPort(probe.get());
  }
  const std::string port = std::to_string(free_port);
  // The ".invalid" domain is reserved and never resolves, so that case gives error 6. A known host
  // without a listener gives 7, as does port 0, whose cause names the valid range instead of a
  // system error.
  struct Case {
    const char* host;
    int port;
    int32_t error;
    std::string cause;  // why, as the error log says it
  } cases[] = {
      {"", 25, kMailErrorHost, "no host name is given"},
      {"no.such.host.invalid", 25, kMailErrorHost,
       "the host name no.such.host.invalid does not resolve"},
      {"127.0.0.1", free_port, kMailErrorConnection,
       "connect 127.0.0.1:" + port + ": ECONNREFUSED (Connection refused)"},
      {"localhost", free_port, kMailErrorConnection,
       "connect localhost:" + port + ": ECONNREFUSED (Connection refused)"},
      {"127.0.0.1", 0, kMailErrorConnection, "the port 0 of 127.0.0.1 is no TCP port (1 to 65535)"},
  };
  for (const Case& c : cases) {
    CSocketConnection connection;
    CReplyStream reply;
    EXPECT_FALSE(connection.Connect(c.host, c.port, reply)) << c.host;
    EXPECT_EQ(connection.GetLastError(), c.error) << c.host;
    EXPECT_EQ(connection.GetLastCause(), c.cause) << c.host;
    EXPECT_FALSE(connection.IsOpen());
  }
}

TEST(SocketConnectionTest, NamesAreLookedUp) {
  ScriptedPeer peer({Send("220 by name\r\n")});
  CSocketConnection connection;
  CReplyStream reply;
  ASSERT_TRUE(connection.Connect("localhost", peer.port(), reply));
  EXPECT_EQ(reply.Unread(), "220 by name\r\n");
  connection.Close();
}

TEST(SocketConnectionTest, OneReceiveTakesSegmentsUpToALineEnd) {
  // A line split over two segments comes in one call; two lines that come
  // together are appended together.
  ScriptedPeer peer({Send("220 first"), Pause(200), Send(" half\r\n"), ReadLine(),
                     Send("250-one\r\n250 two\r\n")});
  CSocketConnection connection;
  CReplyStream reply;
  ASSERT_TRUE(connection.Connect("127.0.0.1", peer.port(), reply));
  // The first read ends in "t", not a line feed, so ReceiveLine reads on through the 200 ms pause
  // until the line is complete.
  EXPECT_EQ(reply.Unread(), "220 first half\r\n");
  // Receives append, so without this the greeting would stand before the answer to NOOP.
  reply.Clear();
  ASSERT_TRUE(connection.SendText("NOOP\r\n", reply));
  EXPECT_EQ(reply.Unread(), "250-one\r\n250 two\r\n");
  connection.Close();
  EXPECT_EQ(peer.Received(), "NOOP\r\n");
}

TEST(SocketConnectionTest, AMissingGreetingLeavesTheStreamEmptyAndCode7) {
  ScriptedPeer peer({Pause(800)});
  CSocketConnection connection;
  // 300 ms lies well below the peer's 800 ms of silence, and the 700 ms bound between them shows
  // that the wait ended the call, not the peer leaving.
  connection.SetTimeout(300);
  CReplyStream reply;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(connection.Connect("127.0.0.1", peer.port(), reply));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  EXPECT_EQ(connection.GetLastError(), kMailErrorConnection);
  EXPECT_EQ(connection.GetLastCause(),
            "no reply from 127.0.0.1:" + std::to_string(peer.port()) + " within 300 ms");
  EXPECT_TRUE(reply.AtEnd());
  EXPECT_TRUE(connection.Close());
  EXPECT_EQ(connection.GetLastCause(), "") << "each step says only its own";
}

TEST(SocketConnectionTest, AServerThatClosesIsClosedHereToo) {
  ScriptedPeer peer({Send("220 hi\r\n"), ReadLine(), Send("221 "), mailtest::Close()});
  CSocketConnection connection;
  CReplyStream reply;
  ASSERT_TRUE(connection.Connect("127.0.0.1", peer.port(), reply));
  reply.Clear();
  EXPECT_TRUE(connection.SendText("QUIT\r\n", reply));
  // The bytes had no line feed, so ReceiveLine read on, met the end of the connection, closed the
  // socket and still answered true with what had come.
  EXPECT_EQ(reply.Unread(), "221 ");
  EXPECT_FALSE(connection.IsOpen());
  // Nothing is left to close, and nothing can be sent or received.
  EXPECT_FALSE(connection.Close());
  EXPECT_EQ(connection.GetLastError(), kMailErrorConnection);
  EXPECT_FALSE(connection.Send("x", 1));
  EXPECT_EQ(connection.GetLastError(), kMailErrorConnection);
  EXPECT_EQ(connection.GetLastCause(),
            "127.0.0.1:" + std::to_string(peer.port()) + " closed the connection");
  EXPECT_FALSE(connection.ReceiveLine(reply));
  EXPECT_EQ(connection.GetLastError(), kMailErrorConnection);
  // Send answers true for zero bytes before it looks at the socket.
  EXPECT_TRUE(connection.Send("", 0));
}

TEST(SocketConnectionTest, TheWaitIsSecondsAndMicroseconds) {
  CSocketConnection connection;
  EXPECT_EQ(connection.GetWaitSeconds(), 60);
  EXPECT_EQ(connection.GetWaitMicroseconds(), 0);
  // 1500 / 1000 gives 1 s, and the remaining 500 ms times 1000 gives 500000 µs.
  EXPECT_TRUE(connection.SetTimeout(1500));
  EXPECT_EQ(connection.GetWaitSeconds(), 1);
  EXPECT_EQ(connection.GetWaitMicroseconds(), 500000);
}

TEST(SocketConnectionTest, SendLinesEndsEveryLineWithCrLf) {
  std::string many;
  std::string many_sent;
  // With CR LF these lines make 53890 bytes, beyond the 16384 at which SendLines empties its
  // chunk, so the case spans several sends and would show lines lost or repeated between them.
  for (int i = 0; i < 5000; ++i) {
    many += "line " + std::to_string(i) + "\n";
    many_sent += "line " + std::to_string(i) + "\r\n";
  }
  // An empty message still sends one CR LF: the first getline meets the end at once, and SendLines
  // treats that as the last, empty line.
  struct Case {
    std::string message;
    std::string sent;
  } cases[] = {
      // The end is seen only by a read that meets it: one more, empty line.
      {"a\nb\n", "a\r\nb\r\n\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"", "\r\n"},
      {"..dot\n", "..dot\r\n\r\n"},
      {many, many_sent + "\r\n"},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer({Send("220 hi\r\n")});
    CSocketConnection connection;
    CReplyStream reply;
    ASSERT_TRUE(connection.Connect("127.0.0.1", peer.port(), reply));
    std::istringstream message(c.message);
    EXPECT_TRUE(connection.SendLines(message));
    connection.Close();
    EXPECT_EQ(peer.Received(), c.sent) << c.message.substr(0, 20);
  }
}

TEST(ReplyStreamTest, LinesAreReadFromTheFrontAsTheyComplete) {
  CReplyStream stream;
  // 9 bytes for the first line, 4 for the second and 3 of an unfinished third make the 16.
  stream.Append("+OK one\r\ntwo\nthr", 16);
  std::string line;
  ASSERT_TRUE(stream.ReadLine(line));
  EXPECT_EQ(line, "+OK one");
  ASSERT_TRUE(stream.ReadLine(line));
  EXPECT_EQ(line, "two");
  // An unfinished line is no line yet: it stays unread, so that the next Append can complete it.
  EXPECT_FALSE(stream.ReadLine(line));
  EXPECT_EQ(stream.Unread(), "thr");
  stream.Append("ee\r\n", 4);
  ASSERT_TRUE(stream.ReadLine(line));
  EXPECT_EQ(line, "three");
  EXPECT_TRUE(stream.AtEnd());
  stream.Clear();
  EXPECT_TRUE(stream.AtEnd());
}

}  // namespace
