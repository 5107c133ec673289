#include "httpserver/server/access_log.h"
#include "httpserver/server/host_name_cache.h"
#include "httpserver/server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "httpserver/server/test_site.h"
#include "platform/net/socket.h"

namespace {

using std::chrono::milliseconds;

// A port nobody listens on right now.
int FreePort() {
  CTcpSocket probe;
  probe.Create();
  probe.Bind(0, "127.0.0.1");
  return platform::GetLocalPort(probe.handle());
}

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Sends the request on an open connection and reads until the server closes.
std::string Exchange(int fd, const std::string& request) {
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string response;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) response.append(buffer, n);
  ::close(fd);
  return response;
}

std::string Get(int port, const std::string& path) {
  int fd = Connect(port);
  if (fd < 0) return "refused";
  std::string response = Exchange(fd, "GET " + path + " HTTP/1.0\r\n\r\n");
  return response.substr(0, response.find("\r\n"));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    port_ = FreePort();
    WriteSettings(port_, "/docs");
    site_.Put("wwwroot/a.txt", "hello");
    site_.Put("docs/b.txt", "docs");
    site_.MakeDirectory("logs");
  }
  void TearDown() override {
    StopServer();
    unsetenv("TZ");
    tzset();
  }

  void WriteSettings(int port, const std::string& alias, const std::string& more = "") {
    site_.Put("zws.ini", "[General]\nPort=" + std::to_string(port) +
                             "\nRoot=" + site_.Path("wwwroot") + "\nLogDir=" + site_.Path("logs") +
                             "\nLogDaily=1\n" + more + "Dirs=1\n[Dir1]\nDir=" +
                             site_.Path("docs") + "\nAlias=" + alias + "\n");
  }

  void StartServer() {
    server_ = std::make_unique<CHttpServer>();
    server_->set_listen_address("127.0.0.1");
    runner_ = std::thread([this] { server_->Run(); });
    for (int i = 0; i < 500 && server_->listening_port() == 0; ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_EQ(server_->listening_port(), port_);
  }
  void StopServer() {
    if (!server_) return;
    server_->Stop();
    if (runner_.joinable()) runner_.join();
  }

  // Today's access-log lines, without the host and time before " ]".
  std::multiset<std::string> LoggedRequests() {
    time_t now = ::time(nullptr);
    char name[32];
    tm t{};
    gmtime_r(&now, &t);
    std::strftime(name, sizeof name, "/NC%y%m%d.log", &t);
    std::istringstream lines(ReadFile(site_.Path("logs") + name));
    std::multiset<std::string> requests;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.find(" - - ["), std::string::npos) << line;
      requests.insert(line.substr(line.find(" ]")));
    }
    return requests;
  }

  CTestSite site_;
  int port_ = 0;
  std::unique_ptr<CHttpServer> server_;
  std::thread runner_;
};

TEST_F(HttpServerTest, ElevenConnectionsHeldOpenAreAllServed) {
  StartServer();
  std::vector<int> held;
  for (int i = 0; i < 10; ++i) {
    held.push_back(Connect(port_));
    // A connection is accepted once its first bytes arrived.
    ::send(held.back(), "GET /docs/b.txt HTTP/1.0\r\n", 26, MSG_NOSIGNAL);
  }
  std::this_thread::sleep_for(milliseconds(100));  // every worker now waits for the rest
  int eleventh = Connect(port_);
  ASSERT_GE(eleventh, 0);
  std::string response = Exchange(eleventh, "GET /a.txt HTTP/1.0\r\n\r\n");
  EXPECT_EQ(response.substr(0, 15), "HTTP/1.0 200 OK");
  for (int fd : held) {
    response = Exchange(fd, "\r\n");
    EXPECT_EQ(response.substr(0, 15), "HTTP/1.0 200 OK");
    EXPECT_EQ(response.substr(response.size() - 4), "docs");
  }
}

// Every thread is held by a connection whose head is complete and whose
// body does not come: a new connection still gets one, since the oldest of
// them, as slow as the rest, is cut to make room.
TEST_F(HttpServerTest, ConnectionsReadingABodyAreCutForANewOne) {
  WriteSettings(port_, "/docs", "MaxConnectionsPerAddress=0\n");
  StartServer();
  std::vector<int> held;
  for (int i = 0; i < CHttpServer::kWorkerCount + CHttpServer::kMaxConnectionThreads; ++i) {
    held.push_back(Connect(port_));
    ASSERT_GE(held.back(), 0);
    ::send(held.back(), "POST /a.txt HTTP/1.0\r\nContent-Length: 5\r\n\r\n", 43, MSG_NOSIGNAL);
  }
  // Every one of them reads its body by now.
  for (int i = 0; i < 1000 && server_->reading_count() < held.size(); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  std::this_thread::sleep_for(milliseconds(CHttpServer::kCutGraceMs));
  EXPECT_EQ(Get(port_, "/a.txt"), "HTTP/1.0 200 OK");
  // The cut connection's thread writes its 408 on its own time: looked for
  // until it comes, and once more a little later, so that a second cut
  // would show too.
  int cut = 0;
  std::vector<bool> answered(held.size(), false);
  auto look = [&] {
    for (size_t i = 0; i < held.size(); ++i) {
      char buffer[64] = {};
      if (!answered[i] && ::recv(held[i], buffer, sizeof buffer - 1, MSG_DONTWAIT) > 0 &&
          std::string(buffer).starts_with("HTTP/1.0 408 Request Timeout")) {
        answered[i] = true;
        ++cut;
      }
    }
  };
  for (int i = 0; i < 500 && cut == 0; ++i) {
    look();
    if (cut == 0) std::this_thread::sleep_for(milliseconds(10));
  }
  std::this_thread::sleep_for(milliseconds(100));
  look();
  for (int fd : held) ::close(fd);
  EXPECT_EQ(cut, 1);
}

// Reads what the server sent on a connection it should have closed by now;
// false when it is still open.
bool ReadClosed(int fd, std::string* response) {
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) response->append(buffer, n);
  return !(n < 0 && errno == EAGAIN);
}

const char kTimeoutAnswer[] =
    "\r\n\r\n<body><h1>HTTP/1.0 408 Object Request Timeout</h1></body>\r\n";

// More clients than the server has threads connect, send half a request
// line and go silent, with a request time-out of 2 seconds.
TEST_F(HttpServerTest, SilentClientsNeitherKeepOthersOutNorStay) {
  WriteSettings(port_, "/docs", "RequestTimeout=2\nMaxConnectionsPerAddress=0\n");
  StartServer();
  const auto started = std::chrono::steady_clock::now();
  std::vector<int> silent;
  for (int i = 0; i < 300; ++i) {
    silent.push_back(Connect(port_));
    ASSERT_GE(silent.back(), 0);
    ::send(silent.back(), "GET /a.txt HT", 13, MSG_NOSIGNAL);
  }

  // Served at once, although every thread was taken by silent connections.
  auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(port_, "/a.txt"), "HTTP/1.0 200 OK");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));

  // Soon after the time-out every one is closed and was told why: cut by
  // its time limit, or earlier to make room. Twice the time-out after the
  // first connected is the aim; a loaded machine may accept the last ones
  // later, so the wait is bounded well beyond that rather than exact.
  std::vector<std::string> responses(silent.size());
  std::vector<bool> closed(silent.size(), false);
  size_t still_open = silent.size();
  while (still_open > 0 && std::chrono::steady_clock::now() < started + std::chrono::seconds(20)) {
    std::this_thread::sleep_until(std::max(std::chrono::steady_clock::now() + milliseconds(100),
                                           started + std::chrono::seconds(4)));
    still_open = 0;
    for (size_t i = 0; i < silent.size(); ++i) {
      if (!closed[i]) closed[i] = ReadClosed(silent[i], &responses[i]);
      if (!closed[i]) ++still_open;
    }
  }
  int told = 0;
  for (size_t i = 0; i < silent.size(); ++i) {
    if (responses[i].starts_with("HTTP/1.0 408 Request Timeout\r\n") &&
        responses[i].ends_with(kTimeoutAnswer)) {
      ++told;
    }
    ::close(silent[i]);
  }
  EXPECT_EQ(still_open, 0u);
  EXPECT_EQ(told, 300);

  // Half a request line is no request: only the GET is logged.
  StopServer();
  EXPECT_EQ(LoggedRequests(), (std::multiset<std::string>{" ] \"GET /a.txt HTTP/1.0\" 200 5"}));
}

// A connection to the server from another loopback address, so that the
// server sees a second client; -1 when it cannot be made.
int ConnectFrom(int port, const char* source) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One client on many connections, each sending its request a few bytes at
// a time for as long as it runs, and opening a new one whenever the server
// ends one; it counts the answers it got by their status lines.
class SlowClient {
 public:
  SlowClient(int port, int connections, std::string request, size_t bytes_per_step)
      : port_(port), request_(std::move(request)), step_(bytes_per_step),
        slots_(static_cast<size_t>(connections)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~SlowClient() {
    stop_ = true;
    thread_.join();
    for (Slot& slot : slots_) {
      if (slot.fd >= 0) ::close(slot.fd);
    }
  }
  // How many of its connections were answered with this status code.
  int Answered(const std::string& code) {
    std::lock_guard lock(mutex_);
    return answers_[code];
  }
  int opened() const { return opened_.load(); }

 private:
  struct Slot {
    int fd = -1;
    size_t sent = 0;
  };
  void Run() {
    while (!stop_) {
      for (Slot& slot : slots_) {
        if (slot.fd >= 0) {
          char buffer[64] = {};
          ssize_t n = ::recv(slot.fd, buffer, sizeof buffer - 1, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN)) {
            ::close(slot.fd);
            slot.fd = -1;
          } else if (n > 0) {
            // Counted by the code after "HTTP/1.0 "; a status line that
            // came in pieces counts for nothing, rather than throwing here.
            std::lock_guard lock(mutex_);
            if (n >= 12) ++answers_[std::string(buffer + 9, 3)];
            ::close(slot.fd);
            slot.fd = -1;
          }
        }
        if (slot.fd < 0) {
          slot.fd = ConnectFrom(port_, "127.0.0.2");
          slot.sent = 0;
          if (slot.fd >= 0) ++opened_;
        }
        if (slot.fd >= 0 && slot.sent < request_.size()) {
          size_t size = std::min(step_, request_.size() - slot.sent);
          ssize_t n = ::send(slot.fd, request_.data() + slot.sent, size, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) slot.sent += static_cast<size_t>(n);
        }
      }
      std::this_thread::sleep_for(milliseconds(100));
    }
  }

  int port_;
  std::string request_;
  size_t step_;
  std::vector<Slot> slots_;
  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0};
  std::mutex mutex_;
  std::map<std::string, int> answers_;
  std::thread thread_;
};

// One client holds 300 connections that bring their requests slowly, for as
// long as it goes on: a second client is served all the same, request after
// request, whether the server cuts the slow ones to make room or its limit
// per address keeps them out.
TEST_F(HttpServerTest, OneSlowClientOnManyConnectionsKeepsNoOtherOut) {
  if (int probe = ConnectFrom(FreePort(), "127.0.0.2"); probe >= 0) ::close(probe);
  const std::string slow_head = "GET /a.txt HTTP/1.0\r\nX-Pad: " + std::string(60000, 'a');
  const std::string slow_body =
      "POST /a.txt HTTP/1.0\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000000, 'b');
  const struct {
    const char* label;
    const char* settings;
    const std::string& request;
    size_t bytes_per_step;  // every 100 ms
    const char* answer;     // what the slow client is told
  } cases[] = {
      {"slow heads, cut to make room", "MaxConnectionsPerAddress=0\n", slow_head, 1, "408"},
      {"slow bodies, cut to make room", "MaxConnectionsPerAddress=0\n", slow_body, 15, "408"},
      {"many connections from one address", "", slow_body, 15, "503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StopServer();
    port_ = FreePort();
    WriteSettings(port_, "/docs", c.settings);
    StartServer();
    std::vector<double> waits;
    {
      SlowClient attacker(port_, 300, c.request, c.bytes_per_step);
      // Its connections are all open and past the grace a new one gets.
      for (int i = 0; i < 100 && attacker.opened() < 300; ++i) {
        std::this_thread::sleep_for(milliseconds(50));
      }
      std::this_thread::sleep_for(milliseconds(CHttpServer::kCutGraceMs + 500));
      int served = 0;
      for (int i = 0; i < 20; ++i) {
        auto asked = std::chrono::steady_clock::now();
        if (Get(port_, "/a.txt") == "HTTP/1.0 200 OK") ++served;
        waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
      }
      EXPECT_EQ(served, 20);
      EXPECT_GT(attacker.Answered(c.answer), 0);
    }
    std::sort(waits.begin(), waits.end());
    // The figure, not a condition: how long the second client waited.
    std::printf("%s: slowest of 20 answers %.3f s\n", c.label, waits.back());
  }
}

TEST_F(HttpServerTest, SlowClientsAreAnsweredAtTheRequestTimeout) {
  WriteSettings(port_, "/docs", "RequestTimeout=2\n");
  StartServer();
  const auto timeout = std::chrono::seconds(2);
  // The system hands a connection that sends nothing over a second late.
  int mute = Connect(port_);
  int line_only = Connect(port_);
  ::send(line_only, "GET /docs/b.txt HTTP/1.0\r\n", 26, MSG_NOSIGNAL);
  int stalled_body = Connect(port_);
  const std::string post = "POST /a.txt HTTP/1.0\r\nContent-Length: 10\r\n\r\nabc";
  ::send(stalled_body, post.data(), post.size(), MSG_NOSIGNAL);

  // One byte of its head every half second, until the server answers.
  int trickling = Connect(port_);
  auto begun = std::chrono::steady_clock::now();
  const std::string head = "GET /a.txt HTTP/1.0\r\nUser-Agent: slow\r\n\r\n";
  for (char c : head) {
    ::send(trickling, &c, 1, MSG_NOSIGNAL);
    pollfd item{trickling, POLLIN, 0};
    if (::poll(&item, 1, 500) == 1) break;
  }
  auto trickle_cut = std::chrono::steady_clock::now() - begun;
  EXPECT_GE(trickle_cut, timeout - milliseconds(100));
  EXPECT_LT(trickle_cut, milliseconds(timeout) * 5 / 3);

  std::this_thread::sleep_for(milliseconds(1000));
  for (int fd : {line_only, stalled_body, trickling}) {
    std::string response;
    EXPECT_TRUE(ReadClosed(fd, &response));
    EXPECT_TRUE(response.starts_with("HTTP/1.0 408 Request Timeout\r\n")) << response;
    EXPECT_TRUE(response.ends_with(kTimeoutAnswer)) << response;
    ::close(fd);
  }

  // Not a byte sent, yet told why it ends rather than left open.
  pollfd item{mute, POLLIN, 0};
  EXPECT_EQ(::poll(&item, 1, 10000), 1);
  std::this_thread::sleep_for(milliseconds(200));  // the end follows the answer
  std::string response;
  EXPECT_TRUE(ReadClosed(mute, &response));
  EXPECT_TRUE(response.starts_with("HTTP/1.0 408 Request Timeout\r\n")) << response;
  ::close(mute);

  // What sent its request line is logged with 408; the trickled "GET "
  // was no request line yet.
  StopServer();
  EXPECT_EQ(LoggedRequests(), (std::multiset<std::string>{
                                  " ] \"GET /docs/b.txt HTTP/1.0\" 408 0",
                                  " ] \"POST /a.txt HTTP/1.0\" 408 0",
                              }));
}

TEST_F(HttpServerTest, ManyShortConnectionsAreNeverLost) {
  StartServer();
  std::vector<std::thread> clients;
  std::atomic<int> served{0};
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        if (Get(port_, "/a.txt") == "HTTP/1.0 200 OK") ++served;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(served.load(), 400);
}

TEST_F(HttpServerTest, ReloadKeepsOrMovesTheListener) {
  StartServer();
  EXPECT_EQ(Get(port_, "/docs/b.txt"), "HTTP/1.0 200 OK");
  WriteSettings(port_, "/newdocs");
  server_->Reload();
  EXPECT_EQ(Get(port_, "/newdocs/b.txt"), "HTTP/1.0 200 OK");
  EXPECT_EQ(Get(port_, "/docs/b.txt"), "HTTP/1.0 404 Not Found");

  int new_port = FreePort();
  WriteSettings(new_port, "/newdocs");
  server_->Reload();
  EXPECT_EQ(server_->listening_port(), new_port);
  EXPECT_EQ(Get(port_, "/a.txt"), "refused");
  EXPECT_EQ(Get(new_port, "/a.txt"), "HTTP/1.0 200 OK");
}

TEST_F(HttpServerTest, ReloadToABusyPortStopsTheServer) {
  StartServer();
  CTcpSocket busy;
  ASSERT_TRUE(busy.Create() && busy.Bind(0, "127.0.0.1") && busy.Listen());
  WriteSettings(platform::GetLocalPort(busy.handle()), "/docs");
  server_->Reload();
  runner_.join();  // Run returns by itself
  EXPECT_EQ(server_->exit_code(), 0);
}

// A typo saved while the server runs is refused as a whole: the server
// keeps every setting it runs on (the alias too, though it was typed
// right) and logs why, once per save.
TEST_F(HttpServerTest, ReloadWithAMistypedSettingKeepsTheOldSettings) {
  StartServer();
  for (const char* typo : {"LogFiles=1O\n", "RequestTimeout=30s\n", "Log=yes\n"}) {
    WriteSettings(port_, "/newdocs", typo);
    server_->Reload();
    EXPECT_EQ(server_->listening_port(), port_) << typo;
    EXPECT_EQ(Get(port_, "/docs/b.txt"), "HTTP/1.0 200 OK") << typo;
    EXPECT_EQ(Get(port_, "/newdocs/b.txt"), "HTTP/1.0 404 Not Found") << typo;
    EXPECT_FALSE(server_->IsIniModified()) << typo;
  }
  site_.Put("zws.ini", "[General]\nPort=" + std::to_string(port_) + "0x\n");
  server_->Reload();
  EXPECT_EQ(server_->listening_port(), port_);
  const std::string log = ReadFile(site_.Path("logs") + "/zws-error.log");
  EXPECT_NE(log.find(site_.Path("zws.ini") + " line 6: LogFiles=1O is not a whole number (1 to "
                     "1000); zws keeps the settings it runs on"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("line 2: Port=" + std::to_string(port_) + "0x is not a whole number"),
            std::string::npos)
      << log;
  // Typed right again, the next reload takes it.
  WriteSettings(port_, "/newdocs");
  server_->Reload();
  EXPECT_EQ(Get(port_, "/newdocs/b.txt"), "HTTP/1.0 200 OK");
}

TEST_F(HttpServerTest, MistypedSettingsOrAnUnwritableLogDirectoryRefuseTheStart) {
  struct Case {
    std::string settings;
    std::string reason;
  } cases[] = {
      {"[General]\nPort=" + std::to_string(port_) + " 0\nLogDir=" + site_.Path("logs") + "\n",
       site_.Path("zws.ini") + " line 2: Port=" + std::to_string(port_) +
           " 0 is not a whole number (1 to 65535)"},
      // A file where the directory should be: no user, root included, can write there.
      {"[General]\nPort=" + std::to_string(port_) + "\nLogDir=" + site_.Path("wwwroot/a.txt") +
           "/logs\n",
       "the log directory " + site_.Path("wwwroot/a.txt") +
           "/logs cannot be written: ENOTDIR (Not a directory)"},
  };
  for (const Case& c : cases) {
    site_.Put("zws.ini", c.settings);
    CHttpServer server;
    server.set_listen_address("127.0.0.1");
    server.Run();
    EXPECT_EQ(server.exit_code(), 1);
    EXPECT_EQ(server.stop_reason(), c.reason);
    EXPECT_EQ(server.listening_port(), 0);
  }
}

TEST_F(HttpServerTest, PortInUseEndsRunWithAnError) {
  CTcpSocket busy;
  ASSERT_TRUE(busy.Create() && busy.Bind(port_, "127.0.0.1") && busy.Listen());
  CHttpServer server;
  server.set_listen_address("127.0.0.1");
  server.Run();
  EXPECT_EQ(server.exit_code(), 1);
}

TEST_F(HttpServerTest, StopBeforeTheWaitIsNotLost) {
  CHttpServer server;
  server.set_listen_address("127.0.0.1");
  server.Stop();
  auto started = std::chrono::steady_clock::now();
  server.Run();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// A worker still busy when the stop's wait is over (as one waiting for a
// name server that does not answer; here it waits for the settings lock)
// is left running by Run: destroying the server then waits for it instead
// of freeing what it still uses.
TEST_F(HttpServerTest, DestroyingTheServerWaitsForAWorkerLeftRunningAtTheStop) {
  StartServer();
  std::mutex mutex;
  std::condition_variable changed;
  bool locked = false, release = false;
  std::thread holder([&] {
    std::unique_lock settings(server_->SettingsLock());
    std::unique_lock lock(mutex);
    locked = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    lock.unlock();
    // Past the start of the destruction.
    std::this_thread::sleep_for(milliseconds(300));
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return locked; });
  }
  int held = Connect(port_);
  ASSERT_GE(held, 0);
  ::send(held, "GET /a.txt HTTP/1.0\r\n\r\n", 23, MSG_NOSIGNAL);
  std::this_thread::sleep_for(milliseconds(200));  // a worker took it and waits
  StopServer();
  EXPECT_TRUE(server_->has_unfinished_threads());
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  server_.reset();
  // The worker went on once the lock was free, refused the connection to
  // the stopping server and ended, all before the destruction returned.
  std::string response;
  EXPECT_TRUE(ReadClosed(held, &response));
  EXPECT_EQ(response, "");
  holder.join();
  ::close(held);
}

TEST_F(HttpServerTest, AFifoInTheServedTreeIsNotFoundAndHoldsNoWorker) {
  // Nobody ever writes to it, so an open that waited for a writer would
  // hold its worker for good.
  ASSERT_EQ(::mkfifo(site_.Path("wwwroot/pipe").c_str(), 0644), 0);
  StartServer();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Get(port_, "/pipe"), "HTTP/1.0 404 Not Found") << i;
  EXPECT_EQ(Get(port_, "/a.txt"), "HTTP/1.0 200 OK");
}

TEST_F(HttpServerTest, AccessLogIsWrittenAtStop) {
  StartServer();
  EXPECT_EQ(Get(port_, "/a.txt"), "HTTP/1.0 200 OK");
  EXPECT_EQ(Get(port_, "/missing"), "HTTP/1.0 404 Not Found");
  StopServer();
  // A worker queues its entry after answering, so two workers may queue in either order.
  EXPECT_EQ(LoggedRequests(), (std::multiset<std::string>{" ] \"GET /a.txt HTTP/1.0\" 200 5",
                                                         " ] \"GET /missing HTTP/1.0\" 404 0"}));
}

TEST_F(HttpServerTest, LogIsWrittenInBatchesAndDailyFiles) {
  CHttpServer server;
  server.Load();
  const time_t march5 = 983801229;  // 5 March 2001 14:07:09 (UTC, the zone of this test)
  auto entry = [](time_t when, const std::string& line) {
    auto e = std::make_unique<CLogEntry>();
    e->remote_host = "host";
    e->request_time = when;
    e->request_line = line;
    e->status = 200;
    e->bytes = 5;
    return e;
  };
  std::string day1 = site_.Path("logs/NC010305.log"), day2 = site_.Path("logs/NC010306.log");
  for (size_t i = 0; i + 1 < CHttpServer::kLogBatch; ++i) {
    server.WriteLog(entry(march5, "GET / HTTP/1.0"));
  }
  EXPECT_FALSE(std::filesystem::exists(day1));
  server.WriteLog(entry(march5, "GET \"/q\\\x01\" HTTP/1.0"));
  std::string log = ReadFile(day1);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1000);
  EXPECT_EQ(log.substr(0, log.find('\n') + 1),
            "host - - [05/Mar/2001:14:07:09 ] \"GET / HTTP/1.0\" 200 5\n");
  EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1),
            "host - - [05/Mar/2001:14:07:09 ] \"GET \\\"/q\\\\\\x01\\\" HTTP/1.0\" 200 5\n");

  // One batch across midnight goes to the file of each day.
  server.WriteLog(entry(march5 + 10 * 3600, "GET /after HTTP/1.0"));
  server.WriteLog(nullptr);
  EXPECT_NE(ReadFile(day2).find("[06/Mar/2001:00:07:09 ] \"GET /after"), std::string::npos);
  EXPECT_EQ(ReadFile(day1), log);
}

TEST_F(HttpServerTest, SingleLogFileWhenNotDaily) {
  site_.Put("zws.ini", "[General]\nLogDaily=0\nLogDir=" + site_.Path("logs") + "/\n");
  CHttpServer server;
  server.Load();
  auto e = std::make_unique<CLogEntry>();
  e->remote_host = "10.0.0.1";
  e->request_line = "GET / HTTP/1.0";
  server.WriteLog(std::move(e));
  server.WriteLog(nullptr);
  EXPECT_EQ(ReadFile(site_.Path("logs/NC.log")),
            "10.0.0.1 - - [01/Jan/1970:00:00:00 ] \"GET / HTTP/1.0\" 0 0\n");
}

// A running server's lines reach the file within about its flush interval,
// not at its stop: a kill loses at most that much.
TEST_F(HttpServerTest, AccessLogReachesTheFileWhileTheServerRuns) {
  StartServer();
  EXPECT_EQ(Get(port_, "/a.txt"), "HTTP/1.0 200 OK");
  std::multiset<std::string> logged;
  for (int i = 0; i < 100 && logged.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    logged = LoggedRequests();
  }
  EXPECT_EQ(logged, (std::multiset<std::string>{" ] \"GET /a.txt HTTP/1.0\" 200 5"}));
  StopServer();
}

// The access log stays within its caps: a file past its size moves up
// the numbered files, and only the newest days are kept.
TEST_F(HttpServerTest, AccessLogsAreCappedAndPruned) {
  const std::string logs = site_.Path("logs");
  site_.Put("zws.ini", "[General]\nLogDaily=0\nLogFileSize=4096\nLogFiles=2\nLogDir=" + logs + "/\n");
  CHttpServer server;
  server.Load();
  for (int batch = 0; batch < 8; ++batch) {
    for (int i = 0; i < 40; ++i) {
      auto e = std::make_unique<CLogEntry>();
      e->remote_host = "10.0.0.1";
      e->request_line = "GET /" + std::to_string(batch) + "/" + std::string(40, 'x') + " HTTP/1.0";
      server.WriteLog(std::move(e));
    }
    server.WriteLog(nullptr);
  }
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::exists(logs + "/NC.log.1"));
  EXPECT_TRUE(fs::exists(logs + "/NC.log.2"));
  EXPECT_FALSE(fs::exists(logs + "/NC.log.3"));
  EXPECT_NE(ReadFile(logs + "/NC.log.1").find("GET /7/"), std::string::npos) << "the newest";

  for (const char* day : {"NC260101.log", "NC260102.log", "NC260102.log.1", "NC260103.log",
                          "NC251231.log", "other.log"}) {
    site_.Put(std::string("logs/") + day, "x\n");
  }
  PruneDailyLogs(logs, 2);
  for (const auto& [day, kept] : std::vector<std::pair<const char*, bool>>{
           {"NC251231.log", false}, {"NC260101.log", false}, {"NC260102.log", true},
           {"NC260102.log.1", true}, {"NC260103.log", true}, {"other.log", true}}) {
    EXPECT_EQ(fs::exists(logs + "/" + day), kept) << day;
  }
}

}  // namespace

namespace {

// A client whose name server never answers holds one lookup at a time: the
// others from its address log the bare address, and a name once found is
// kept rather than asked again.
TEST(HostNameCacheTest, OneLookupPerAddressAtATime) {
  std::mutex gate;
  std::atomic<int> asked{0};
  gate.lock();
  CHostNameCache cache([&](const std::string& address) {
    ++asked;
    if (address == "10.0.0.1") std::lock_guard wait(gate);
    return "host-" + address;
  });
  std::thread slow([&] { EXPECT_EQ(cache.Lookup("10.0.0.1"), "host-10.0.0.1"); });
  while (asked.load() == 0) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(cache.Lookup("10.0.0.1"), "");
  EXPECT_EQ(cache.Lookup("10.0.0.2"), "host-10.0.0.2");
  gate.unlock();
  slow.join();
  EXPECT_EQ(cache.Lookup("10.0.0.1"), "host-10.0.0.1");
  EXPECT_EQ(cache.Lookup("10.0.0.2"), "host-10.0.0.2");
  EXPECT_EQ(asked.load(), 2);
}

}  // namespace

namespace {

// A request line of 64 KiB takes a kilobyte of the access log, its length
// said, so that a few thousand requests cannot turn the log over.
TEST(AccessLogTest, ALongRequestLineIsCutWithItsLength) {
  CLogEntry entry;
  entry.remote_host = "10.0.0.1";
  entry.request_line = "GET /" + std::string(60000, 'a') + " HTTP/1.0";
  entry.status = 404;
  const std::string line = FormatLogLine(entry);
  EXPECT_LT(line.size(), kMaxLoggedRequestLine + 100);
  EXPECT_NE(line.find("aaaa...(60014 bytes)\" 404 0\n"), std::string::npos) << line;
  entry.request_line = "GET /a.txt HTTP/1.0";
  EXPECT_NE(FormatLogLine(entry).find("\"GET /a.txt HTTP/1.0\" 404 0\n"), std::string::npos);
}

}  // namespace
