// Drives one CHttpConnection over loopback for tests: a context with
// settings of the test's own, a listener, and a client that sends chunks
// with pauses (so the server receives them separately), or at once as a
// client with Nagle's rule does, and reads the response until the server
// closes. Header-only; used by the tests of this
// directory.
#ifndef HTTPSERVER_SERVER_TEST_EXCHANGE_H_
#define HTTPSERVER_SERVER_TEST_EXCHANGE_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpserver/server/http_connection.h"
#include "httpserver/server/server_context.h"
#include "httpserver/server/static_file_cache.h"
#include "httpserver/server/tcp_socket.h"
#include "httpserver/settings/server_settings.h"
#include "platform/net/socket.h"

class CTestContext : public CServerContext {
 public:
  CServerSettings settings;
  int cgi_timeout_ms = 600000;
  std::vector<std::unique_ptr<CLogEntry>> log;

  const CServerSettings& Settings() const override { return settings; }
  std::shared_mutex& SettingsLock() const override { return lock_; }
  const std::string& HostName() const override { return host_; }
  int CgiTimeoutMs() const override { return cgi_timeout_ms; }
  void WriteLog(std::unique_ptr<CLogEntry> entry) override {
    std::lock_guard guard(log_lock_);
    if (entry) log.push_back(std::move(entry));
  }

 private:
  mutable std::shared_mutex lock_;
  std::mutex log_lock_;
  std::string host_ = "testhost";
};

struct CTestExchange {
  std::string response;
  std::unique_ptr<CHttpConnection> connection;

  std::string StatusLine() const { return response.substr(0, response.find("\r\n")); }
  std::string Headers() const { return response.substr(0, response.find("\r\n\r\n") + 2); }
  std::string Body() const {
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
  }
};

class CTestClient {
 public:
  explicit CTestClient(CServerContext* context) : context_(context) {
    listener_.Create();
    listener_.Bind(0, "127.0.0.1");
    listener_.Listen();
    port_ = platform::GetLocalPort(listener_.handle());
  }

  // `read_delay` keeps the client from reading the answer for a while, so
  // that a large one fills the socket first.
  CTestExchange Run(const std::vector<std::string>& chunks, bool close_after = false,
                    std::chrono::milliseconds read_delay = {}) {
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    if (!nagle_) ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    CTestExchange exchange;
    exchange.connection =
        std::make_unique<CHttpConnection>(context_, listener_.Accept(), file_cache_);
    std::thread worker([&] { exchange.connection->Process(); });
    for (size_t i = 0; i < chunks.size(); ++i) {
      if (i > 0 && !nagle_) std::this_thread::sleep_for(pause_);
      ::send(client, chunks[i].data(), chunks[i].size(), MSG_NOSIGNAL);
    }
    if (close_after) ::shutdown(client, SHUT_WR);
    std::this_thread::sleep_for(read_delay);
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0) {
      exchange.response.append(buffer, static_cast<size_t>(n));
    }
    worker.join();
    ::close(client);
    return exchange;
  }

  // Connections then serve static files through the cache, as a worker's
  // connections do.
  void set_file_cache(CStaticFileCache* cache) { file_cache_ = cache; }
  // Connections then delay their acknowledgements, as the server's do.
  void DelayAcks() { listener_.DelayAcks(); }
  // The client then sends as most do: the chunks at once, each small one
  // held back by the system until what went before was acknowledged.
  void set_nagle(bool on) { nagle_ = on; }
  // The pause between chunks (20 ms unless set).
  void set_pause(std::chrono::milliseconds pause) { pause_ = pause; }

  // One request: the request line, header lines (each ended by CR LF) and
  // the empty line.
  CTestExchange Request(const std::string& request_line, const std::string& headers = "") {
    return Run({request_line + "\r\n" + headers + "\r\n"});
  }

 private:
  CServerContext* context_;
  CTcpSocket listener_;
  int port_ = 0;
  CStaticFileCache* file_cache_ = nullptr;
  bool nagle_ = false;
  std::chrono::milliseconds pause_{20};
};

#endif  // HTTPSERVER_SERVER_TEST_EXCHANGE_H_
