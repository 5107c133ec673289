// A small HTTP client on libcurl for the sync client library: one client per
// library session, holding one libcurl handle so that its connection is
// reused, and a cookie store of its own.
//
// Requests are sent as the sync pages expect them: never from a cache
// ("Cache-Control: no-cache"), redirects never followed, no Origin, Referer
// or User-Agent header, and a POST carries its length and the form content
// type. The time-out bounds the connect and every stall of the transfer,
// never the whole transfer. Nothing of a transfer is ever logged: the
// cookies are password equivalents. Credentials, when set, go as Basic
// authentication, which is clear text over plain HTTP.
//
// Failures are results, never exceptions; only the small texts built for a
// request may raise std::bad_alloc. A reply that does not fit into memory
// is a result of its own.
#ifndef PLATFORM_HTTP_HTTP_CLIENT_H_
#define PLATFORM_HTTP_HTTP_CLIENT_H_

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The parts of an http or https URL that a client connects with.
struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string host;
  int port = 0;        // the URL's own, else the scheme's default
  std::string path;    // the path, then "?" and the query when the URL has one
  bool has_query = false;
};

// Splits an absolute http or https URL; false for anything else (no scheme,
// another scheme, no host, a bad port). A fragment is dropped.
bool SplitHttpUrl(std::string_view url, HttpUrl* parts);

struct HttpClientOptions {
  // "host:port" of an explicit proxy, used for every request with no bypass
  // list; empty for the environment's (http_proxy, no_proxy ...).
  std::string proxy;
  // Connect time-out and the longest stall of a transfer; 0 or less leaves
  // libcurl's own limits.
  long timeout_ms = 0;
  // How often a connect is tried before a request fails; at least 1.
  long connect_attempts = 1;
};

enum class HttpMethod { kGet, kPost };

enum class HttpResult {
  kDone,           // a status was read (any status)
  kConnectFailed,  // no connection to the server or proxy
  kSendFailed,     // the request could not be sent or the reply stalled
  kNoStatus,       // the server answered nothing that has a status
  kNoMemory,       // the reply did not fit into memory
};

// One request opened on the client: its target and, after an exchange, the
// status and body of the reply.
struct HttpRequest {
  HttpMethod method = HttpMethod::kGet;
  std::string target;  // path and query, sent as they are
  int status = 0;      // 0 until a status was read
  std::string reply;
};

// True when a Cookie header can carry the name and value as they are: no
// control bytes, blanks, ";" or ",", and no "=" in a name that is not empty.
bool IsCookieNameAndValue(std::string_view name, std::string_view value);
// True for a cookie path: "/" first, then the bytes a value may hold.
bool IsCookiePath(std::string_view path);

class HttpClient {
 public:
  // Null when libcurl cannot make a handle.
  static std::unique_ptr<HttpClient> Create(const HttpClientOptions& options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The server every request goes to.
  void SetServer(const HttpUrl& server);
  bool HasServer() const { return !host_.empty(); }
  // Basic credentials for every request; an empty user sends none.
  void SetCredentials(const std::string& user, const std::string& password);
  // Enters a cookie for the server's host (exact host, any port) and path.
  // False without a server, or for a name, value or path refused above.
  bool SetCookie(std::string_view name, std::string_view value, std::string_view path);
  // The value of a cookie the client holds for the server's host (one the
  // server set, or SetCookie); false when it holds none of that name.
  bool GetCookie(std::string_view name, std::string* value) const;
  // One exchange. A POST sends `body` (in pieces of at most 256 bytes) with
  // its length and the form content type; a GET sends no body. The request's
  // status and reply are those of this exchange.
  HttpResult Send(HttpRequest* request, std::string_view body = {});

 private:
  HttpClient() = default;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  long connect_attempts_ = 1;
  std::string scheme_;
  std::string host_;
  int port_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_HTTP_HTTP_CLIENT_H_
