// Test peers on loopback for the mail servers a request talks to.
#ifndef TESTS_LINE_PEER_H_
#define TESTS_LINE_PEER_H_

#include <poll.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/socket.h"
#include "platform/process/unique_fd.h"

namespace cgitest {

// A line-protocol peer on loopback: greets each connection, answers each
// line through `answer` (which may ask to read a message up to "."), and
// counts the connections and the messages it was handed. Serves
// connections one at a time until destroyed.
class LinePeer {
 public:
  struct Reply {
    std::string text;
    bool read_message = false;  // DATA: the lines up to "." follow
    bool close = false;
    // The reply once the message's "." came.
    std::string after_message = "250 kept\r\n";
  };
  using Answer = std::function<Reply(const std::string& line)>;

  LinePeer(std::string greeting, Answer answer)
      : greeting_(std::move(greeting)), answer_(std::move(answer)) {
    listener_ = platform::CreateTcpSocket();
    if (!platform::BindTcp(listener_.get(), "127.0.0.1", 0) ||
        !platform::ListenSocket(listener_.get())) {
      return;
    }
    port_ = platform::GetLocalPort(listener_.get());
    thread_ = std::thread([this] { Run(); });
  }
  ~LinePeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // The greeting of the connections to come.
  void set_greeting(std::string greeting) {
    std::lock_guard lock(greeting_mutex_);
    greeting_ = std::move(greeting);
  }
  int connections() const { return connections_; }
  int messages() const { return messages_; }

 private:
  void Run() {
    while (!stop_) {
      pollfd item{listener_.get(), POLLIN, 0};
      if (::poll(&item, 1, 50) != 1) continue;
      platform::UniqueFd peer = platform::AcceptConnection(listener_.get());
      if (!peer.valid()) continue;
      ++connections_;
      Serve(peer.get());
    }
  }
  static bool ReadLine(int fd, std::string& line) {
    line.clear();
    for (char c = 0; c != '\n';) {
      bool timed_out = false;
      if (platform::ReceiveWithin(fd, &c, 1, 5000, &timed_out) != 1) return false;
      line += c;
    }
    return true;
  }
  static void Send(int fd, const std::string& text) {
    platform::SendAll(fd, text.data(), text.size());
  }
  void Serve(int fd) {
    std::string greeting;
    {
      std::lock_guard lock(greeting_mutex_);
      greeting = greeting_;
    }
    Send(fd, greeting);
    std::string line;
    while (ReadLine(fd, line)) {
      const Reply reply = answer_(line);
      if (reply.read_message) {
        Send(fd, reply.text);
        while (ReadLine(fd, line) && line != ".\r\n" && line != ".\n") {
        }
        ++messages_;
        Send(fd, reply.after_message);
        continue;
      }
      Send(fd, reply.text);
      if (reply.close) return;
    }
  }

  std::mutex greeting_mutex_;
  std::string greeting_;
  Answer answer_;
  platform::UniqueFd listener_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> messages_{0};
};

// A mail server that takes everything and holds nothing: an SMTP peer that
// accepts every command and message, and a POP3 peer with an empty box.
inline LinePeer::Reply AcceptingSmtpAnswer(const std::string& line) {
  if (line.starts_with("DATA")) return {"354 go on\r\n", true};
  if (line.starts_with("QUIT")) return {"221 bye\r\n", false, true};
  return {"250 ok\r\n"};
}

inline LinePeer::Reply EmptyPop3Answer(const std::string& line) {
  if (line.starts_with("STAT")) return {"+OK 0 0\r\n"};
  if (line.starts_with("UIDL") || line.starts_with("LIST")) return {"+OK\r\n.\r\n"};
  if (line.starts_with("QUIT")) return {"+OK\r\n", false, true};
  return {"+OK\r\n"};
}

}  // namespace cgitest

#endif  // TESTS_LINE_PEER_H_
