// The HTTP client against a loopback peer of the test's own that records
// the request bytes and answers what the test gives it.
#include "platform/http/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace platform {
namespace {

// Accepts one connection, reads the request (head and, by its
// Content-Length, body), sends `answer` and closes.
class OneShotPeer {
 public:
  // Binding, listening and learning the port all happen before the thread starts, so a client may
  // connect as soon as the constructor returns: its connection waits in the listen queue until
  // Serve accepts it.
  explicit OneShotPeer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed sin_port asks the kernel for a free port; getsockname below then overwrites
    // address with the one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The shutdown wakes a Serve still blocked in accept4 because no client came, otherwise join
  // would wait forever. The listener is closed only after the join, so its descriptor number
  // cannot be reused while the thread still works with it.
  ~OneShotPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // What the client sent; valid once the exchange is over.
  const std::string& request() const { return request_; }

 private:
  void Serve() {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // A client that stalls for five seconds ends the read loop, and the answer goes out on
    // whatever has arrived.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[4096];
    // npos stands for a head that is not complete yet; after that, wanted is the size of the whole
    // request, head and body.
    size_t wanted = std::string::npos;
    while (wanted == std::string::npos || request_.size() < wanted) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request_.append(buffer, static_cast<size_t>(n));
      size_t head_end = request_.find("\r\n\r\n");
      if (head_end == std::string::npos || wanted != std::string::npos) continue;
      size_t at = request_.find("Content-Length: ");
      // The 16 skips "Content-Length: " itself, and stoul stops at the CR after the digits. A
      // match past head_end lies in the body and counts as no length.
      size_t body = at == std::string::npos || at > head_end ? 0 : std::stoul(request_.substr(at + 16));
      // The 4 is the empty line's CR LF CR LF: a head ending at offset 150 with a length of 3005
      // makes 3159 bytes to wait for.
      wanted = head_end + 4 + body;
    }
    ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  // Filled by the serving thread without a lock; its last append comes before the answer is sent,
  // so a test reads it after Send has returned that answer.
  std::string request_;
  std::thread thread_;
};

std::unique_ptr<HttpClient> ClientFor(int port) {
  HttpClientOptions options;
  options.timeout_ms = 5000;
  auto client = HttpClient::Create(options);
  HttpUrl url;
  EXPECT_TRUE(SplitHttpUrl("http://127.0.0.1:" + std::to_string(port) + "/", &url));
  client->SetServer(url);
  return client;
}

class HttpClientTest : public ::testing::Test {
 protected:
  // libcurl takes proxies from these variables, so one set in the developer's shell would draw the
  // loopback requests away from the peer.
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}) unsetenv(name);
  }
};

TEST_F(HttpClientTest, SplitsHttpUrls) {
  struct Case {
    const char* url;
    bool ok;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    bool has_query;
  } cases[] = {
      {"http://h.test/a/b", true, "http", "h.test", 80, "/a/b", false},
      {"https://h.test", true, "https", "h.test", 443, "/", false},
      {"http://h.test:8080/p?x=1&y=2#frag", true, "http", "h.test", 8080, "/p?x=1&y=2", true},
      {"HTTP://H.test/./p", true, "http", "H.test", 80, "/./p", false},
      {"ftp://h.test/p", false, "", "", 0, "", false},
      {"h.test/p", false, "", "", 0, "", false},
      {"http://", false, "", "", 0, "", false},
      {"http://h.test:0/", false, "", "", 0, "", false},
  };
  // The cases pin the defaults (port 80 or 443, path "/"), a scheme lowered while the host keeps
  // its case, and a "." segment left in place. Port 0 parses in libcurl and is refused by
  // SplitHttpUrl itself.
  for (const Case& c : cases) {
    HttpUrl url;
    ASSERT_EQ(SplitHttpUrl(c.url, &url), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(url.scheme, c.scheme) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.path, c.path) << c.url;
    EXPECT_EQ(url.has_query, c.has_query) << c.url;
  }
}

TEST_F(HttpClientTest, SendsNoCredentialsUnlessSetAndThenBasic) {
  // Each pass needs a new peer, since a peer serves a single connection.
  for (bool with_user : {false, true}) {
    OneShotPeer peer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    auto client = ClientFor(peer.port());
    if (with_user) client->SetCredentials("user", "pw");
    ASSERT_TRUE(client->SetCookie("lc", "en_US.UTF-8", "/"));
    HttpRequest request;
    request.target = "/p?page=X";
    ASSERT_EQ(client->Send(&request), HttpResult::kDone);
    EXPECT_EQ(request.status, 200);
    EXPECT_EQ(request.reply, "ok");
    const std::string& sent = peer.request();
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(sent.rfind("GET /p?page=X HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\nCookie: lc=en_US.UTF-8\r\n"), std::string::npos) << sent;
    for (const char* absent : {"Accept:", "User-Agent:", "Referer:", "Origin:"}) {
      EXPECT_EQ(sent.find(absent), std::string::npos) << absent << " in " << sent;
    }
    // base64 of "user:pw"
    bool has_basic = sent.find("\r\nAuthorization: Basic dXNlcjpwdw==\r\n") != std::string::npos;
    EXPECT_EQ(has_basic, with_user) << sent;
    // Looks for the bare header name, so that without a user no other authentication scheme slips
    // through either.
    EXPECT_EQ(sent.find("Authorization:") != std::string::npos, with_user) << sent;
  }
}

TEST_F(HttpClientTest, PostsTheBodyAsAFormWithItsLength) {
  std::string body(3000, 'x');
  // 3000 + 5 = 3005 bytes, far more than ReadBody's 256-byte limit, so the body has to be joined
  // from at least twelve pieces in order.
  body += "&rw=1";
  // The answer has no length, so its body ends where the peer closes the connection.
  OneShotPeer peer("HTTP/1.0 200 OK\r\n\r\n57\n3,812\n");
  auto client = ClientFor(peer.port());
  HttpRequest request;
  request.method = HttpMethod::kPost;
  request.target = "/p?";
  ASSERT_EQ(client->Send(&request, body), HttpResult::kDone);
  EXPECT_EQ(request.reply, "57\n3,812\n");
  const std::string& sent = peer.request();
  EXPECT_EQ(sent.rfind("POST /p? HTTP/1.1\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("\r\nContent-Length: 3005\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
            std::string::npos);
  EXPECT_EQ(sent.find("Expect:"), std::string::npos) << sent;
  EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), body);
}

// The redirect points at another port, and getting 302 back shows it was not followed. The last
// case delivers 5 of 100 promised bytes: although a 200 was read, Send leaves the status at 0 and
// clears the reply.
TEST_F(HttpClientTest, MapsWhatTheServerAnswers) {
  struct Case {
    const char* answer;
    HttpResult result;
    int status;
  } cases[] = {
      {"HTTP/1.0 404 Not Found\r\n\r\n", HttpResult::kDone, 404},
      {"HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/\r\n\r\n", HttpResult::kDone, 302},
      {"", HttpResult::kNoStatus, 0},
      {"garbage without a status\r\n\r\n", HttpResult::kNoStatus, 0},
      // A body cut short is no reply.
      {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", HttpResult::kSendFailed, 0},
  };
  for (const Case& c : cases) {
    OneShotPeer peer(c.answer);
    auto client = ClientFor(peer.port());
    HttpRequest request;
    request.target = "/";
    EXPECT_EQ(client->Send(&request), c.result) << c.answer;
    EXPECT_EQ(request.status, c.status) << c.answer;
    if (c.result != HttpResult::kDone) {
      EXPECT_EQ(request.reply, "") << c.answer;
    }
  }
}

TEST_F(HttpClientTest, GoesThroughTheExplicitProxyElseTheEnvironments) {
  for (bool explicit_proxy : {true, false}) {
    // The peer plays the proxy, so the name sync.test is never resolved.
    OneShotPeer proxy("HTTP/1.0 200 OK\r\n\r\nvia proxy");
    std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    HttpClientOptions options;
    options.timeout_ms = 5000;
    if (explicit_proxy) {
      // An explicit proxy has no bypass list: the environment's is ignored.
      options.proxy = address;
      // Both variables would lead away from the peer, one to another port and one past every
      // proxy, so "via proxy" can only come from the explicit option.
      setenv("http_proxy", "http://127.0.0.1:1", 1);
      setenv("no_proxy", "*", 1);
    } else {
      setenv("http_proxy", ("http://" + address).c_str(), 1);
    }
    auto client = HttpClient::Create(options);
    HttpUrl url;
    ASSERT_TRUE(SplitHttpUrl("http://sync.test/p", &url));
    client->SetServer(url);
    HttpRequest request;
    request.target = "/p?page=X";
    EXPECT_EQ(client->Send(&request), HttpResult::kDone) << explicit_proxy;
    EXPECT_EQ(request.reply, "via proxy");
    // A request line with the absolute URL is the form sent to a proxy; a direct request carries
    // only the path and query.
    EXPECT_EQ(proxy.request().rfind("GET http://sync.test/p?page=X HTTP/1.1\r\n", 0), 0u)
        << proxy.request();
    unsetenv("http_proxy");
    // The environment outlives the pass: a "*" left here would make the second pass bypass the
    // proxy it is meant to use.
    unsetenv("no_proxy");
  }
}

TEST_F(HttpClientTest, RefusesCookiesAHeaderCannotCarry) {
  auto client = HttpClient::Create({});
  EXPECT_FALSE(client->SetCookie("lc", "x", "/"));  // no server yet
  HttpUrl url;
  // Nothing connects to this port: SetCookie only needs a host to file the cookie under.
  ASSERT_TRUE(SplitHttpUrl("http://127.0.0.1:1/", &url));
  client->SetServer(url);
  struct Case {
    const char* name;
    const char* value;
    const char* path;
    bool ok;
  } cases[] = {
      {"Login", "abc=/+", "/", true}, {"Login", "", "/s/", true},
      {"", "x", "/", false},          {"a=b", "x", "/", false},
      {"Login", "a b", "/", false},   {"Login", "a;b", "/", false},
      {"Login", "a\r\nX: y", "/", false}, {"Login", "a\tb", "/", false},
      {"Login", "x", "", false},      {"Login", "x", "s/", false},
  };
  // "=" is allowed in a value but not in a name, and an empty value is accepted. A CR LF would
  // begin a header line of its own, and a tab would shift the fields of the tab-separated line
  // SetCookie builds.
  for (const Case& c : cases) {
    EXPECT_EQ(client->SetCookie(c.name, c.value, c.path), c.ok) << c.name << "=" << c.value;
  }
}

}  // namespace
}  // namespace platform
