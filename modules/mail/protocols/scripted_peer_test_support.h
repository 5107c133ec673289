// A mail server stand-in for the unit tests of the protocol clients: it
// listens on a free loopback port, takes one connection and plays a script
// of sends, pauses, line reads and a close, then keeps reading until the
// client closes. Everything it received is kept, so a test can check the
// exact bytes a client sent.
#ifndef MODULES_MAIL_PROTOCOLS_SCRIPTED_PEER_TEST_SUPPORT_H_
#define MODULES_MAIL_PROTOCOLS_SCRIPTED_PEER_TEST_SUPPORT_H_

#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/socket.h"
#include "platform/process/unique_fd.h"

namespace mailtest {

struct Step {
  enum Kind { kSend, kPause, kReadLine, kClose } kind;
  std::string text;
  int milliseconds = 0;
};

inline Step Send(std::string text) { return {Step::kSend, std::move(text)}; }
inline Step Pause(int milliseconds) { return {Step::kPause, {}, milliseconds}; }
inline Step ReadLine() { return {Step::kReadLine, {}}; }
inline Step Close() { return {Step::kClose, {}}; }

class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<Step> script) : script_(std::move(script)) {
    listener_ = platform::CreateTcpSocket();
    if (!platform::BindTcp(listener_.get(), "127.0.0.1", 0) ||
        !platform::ListenSocket(listener_.get())) {
      return;
    }
    port_ = platform::GetLocalPort(listener_.get());
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedPeer() { Finish(); }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int port() const { return port_; }
  // Waits until the client closed (or the script closed), then answers all
  // bytes received.
  const std::string& Received() {
    Finish();
    return received_;
  }

 private:
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }

  bool ReceiveByte(int fd, char& c) {
    bool timed_out = false;
    return platform::ReceiveWithin(fd, &c, 1, 10000, &timed_out) == 1;
  }

  void Run() {
    // A client that never connects keeps the peer for 10 s at most.
    pollfd item{listener_.get(), POLLIN, 0};
    if (::poll(&item, 1, 10000) != 1) return;
    platform::UniqueFd peer = platform::AcceptConnection(listener_.get());
    if (!peer.valid()) return;
    for (const Step& step : script_) {
      switch (step.kind) {
        case Step::kSend:
          platform::SendAll(peer.get(), step.text.data(), step.text.size());
          break;
        case Step::kPause:
          std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
          break;
        case Step::kReadLine:
          for (char c = 0; c != '\n' && ReceiveByte(peer.get(), c);) received_ += c;
          break;
        case Step::kClose:
          return;
      }
    }
    char buffer[4096];
    for (;;) {
      bool timed_out = false;
      ssize_t n = platform::ReceiveWithin(peer.get(), buffer, sizeof buffer, 10000, &timed_out);
      if (n <= 0) return;
      received_.append(buffer, static_cast<size_t>(n));
    }
  }

  std::vector<Step> script_;
  platform::UniqueFd listener_;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
};

}  // namespace mailtest

#endif  // MODULES_MAIL_PROTOCOLS_SCRIPTED_PEER_TEST_SUPPORT_H_
