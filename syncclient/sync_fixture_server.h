// For tests of the sync client and of what is built on it: a loopback HTTP
// server of the test's own that answers each sync page with the reply it
// was given ("GET SyncToDo" for a page's downloads, "POST SyncToDo" for its
// uploads; an empty reply otherwise) and keeps every request it got and the
// last Cookie header. One connection at a time, closed after its answer.
#ifndef SYNCCLIENT_SYNC_FIXTURE_SERVER_H_
#define SYNCCLIENT_SYNC_FIXTURE_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace syncclient {

// The constructor opens the listener and starts one thread, which runs Serve until the destructor
// shuts the listener down. A test sets replies with Reply, lets the client run and then asks what
// arrived; both sides meet only in the members under the mutex. Replies are chosen by method and
// page name and stay in place until replaced.
class SyncFixtureServer {
 public:
  SyncFixtureServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left 0, so the system picks a free one and getsockname reads it back; servers
    // running side by side cannot collide.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // The thread is not started then, which is why the destructor asks joinable() before it
      // joins.
      ADD_FAILURE() << "no listener";
      return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, so that the thread sees the listener and the port already set.
    thread_ = std::thread([this] { Serve(); });
  }
  ~SyncFixtureServer() {
    // The shutdown wakes the thread out of accept4, whose failure ends Serve. A connection being
    // answered is finished first, and join waits for that.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  SyncFixtureServer(const SyncFixtureServer&) = delete;
  SyncFixtureServer& operator=(const SyncFixtureServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/q/qrv4.exe"; }
  void Reply(const std::string& key, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[key] = body;
  }
  // "GET <target>" or "POST <body>" of every request so far.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    // rfind with position 0 tests only the start of the text, so this is a prefix check.
    for (const std::string& request : requests_) count += request.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  }
  // Looks from the newest request backwards, so downloads after the upload do not hide it. The 5
  // is the length of "POST "; no upload and one with an empty body both give "".
  std::string LastUpload() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
      if (it->rfind("POST ", 0) == 0) return it->substr(5);
    }
    return "";
  }
  std::string LastCookie() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cookie_;
  }

 private:
  // The value of "page" up to the next "&" or the end: "/q/qrv4.exe?page=SyncToDo&sync=1" gives
  // "SyncToDo".
  static std::string PageOf(const std::string& text) {
    size_t at = text.find("page=");
    if (at == std::string::npos) return "";
    size_t end = text.find('&', at);
    return text.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
  }

  void Serve() {
    for (;;) {
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::string data;
      char buffer[4096];
      size_t header_end = std::string::npos;
      size_t wanted = 0;
      // A request may come in several pieces, so reading goes on until the headers and the
      // announced body are there.
      for (;;) {
        ssize_t got = read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        data.append(buffer, static_cast<size_t>(got));
        if (header_end == std::string::npos) {
          header_end = data.find("\r\n\r\n");
          if (header_end == std::string::npos) continue;
          size_t at = data.find("Content-Length: ");
          // A match behind the header end belongs to the body and does not count; without the
          // header no body is awaited. The 16 is the length of the searched text.
          wanted = at == std::string::npos || at > header_end ? 0 : std::stoul(data.substr(at + 16));
        }
        // With the headers ending at 100 and a length of 20, the request is complete at 124 bytes;
        // the 4 is the blank line's "\r\n\r\n".
        if (data.size() >= header_end + 4 + wanted) break;
      }
      std::string first = data.substr(0, data.find("\r\n"));
      bool post = first.rfind("POST ", 0) == 0;
      std::string target = first.substr(first.find(' ') + 1);
      // Cutting at the last space takes the HTTP version off the request line.
      target = target.substr(0, target.rfind(' '));
      std::string body = header_end == std::string::npos ? "" : data.substr(header_end + 4);
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t at = data.find("\r\nCookie: ");
        // The search text starts with a line break, so only a header of that exact name matches. A
        // request without it leaves the earlier cookie in place.
        if (at != std::string::npos && at < header_end) {
          cookie_ = data.substr(at + 10, data.find("\r\n", at + 2) - at - 10);
        }
        // Noted before the answer is written, so a client that has its reply can already find its
        // request here.
        requests_.push_back(post ? "POST " + body : "GET " + target);
        // A page without a set reply gets an empty one from the map. It is copied under the lock,
        // so the write below runs without it.
        reply = replies_[(post ? "POST " : "GET ") + PageOf(post ? body : target)];
      }
      std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
      (void)!write(connection, response.data(), response.size());
      close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  // Guards replies_, requests_ and cookie_, which the test's thread and Serve share.
  std::mutex mutex_;
  std::map<std::string, std::string> replies_;
  std::vector<std::string> requests_;
  std::string cookie_;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_FIXTURE_SERVER_H_
