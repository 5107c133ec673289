#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace platform {

namespace {

// A POST body goes to libcurl in pieces of at most this size.
constexpr size_t kBodyPiece = 256;

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns one text that libcurl allocated.
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// Owns one parsed URL of libcurl.
struct CurlUrl {
  CURLU* url = curl_url();
  ~CurlUrl() { curl_url_cleanup(url); }
  bool Get(CURLUPart part, std::string* out, unsigned int flags = 0) const {
    CurlText value;
    if (curl_url_get(url, part, &value.text, flags) != CURLUE_OK || value.text == nullptr) {
      return false;
    }
    *out = value.text;
    return true;
  }
};

// True for a byte a cookie name, value or path may hold as it is.
bool IsCookieByte(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != ';' && c != ',';
}

bool IsCookieText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsCookieByte(static_cast<unsigned char>(c)); });
}

struct ReplySink {
  std::string* reply;
  bool out_of_memory = false;
};

size_t WriteReply(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<ReplySink*>(user);
  size_t bytes = size * count;
  try {
    sink->reply->append(data, bytes);
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  return bytes;
}

struct BodySource {
  std::string_view body;
  size_t offset = 0;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* source = static_cast<BodySource*>(user);
  size_t piece = std::min({size * count, kBodyPiece, source->body.size() - source->offset});
  source->body.copy(buffer, piece, source->offset);
  source->offset += piece;
  return piece;
}

}  // namespace

bool IsCookieNameAndValue(std::string_view name, std::string_view value) {
  return !name.empty() && name.find('=') == std::string_view::npos && IsCookieText(name) &&
         IsCookieText(value);
}

bool IsCookiePath(std::string_view path) {
  return !path.empty() && path.front() == '/' && IsCookieText(path);
}

bool SplitHttpUrl(std::string_view url, HttpUrl* parts) {
  InitialiseCurlOnce();
  CurlUrl parsed;
  if (parsed.url == nullptr) return false;
  std::string whole(url);
  // The path stays as written: the server, not the client, decides what
  // "." and ".." segments mean for its programs.
  if (curl_url_set(parsed.url, CURLUPART_URL, whole.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return false;
  }
  HttpUrl result;
  std::string port;
  if (!parsed.Get(CURLUPART_SCHEME, &result.scheme) ||
      (result.scheme != "http" && result.scheme != "https") ||
      !parsed.Get(CURLUPART_HOST, &result.host) || result.host.empty() ||
      !parsed.Get(CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) ||
      !parsed.Get(CURLUPART_PATH, &result.path)) {
    return false;
  }
  result.port = std::stoi(port);  // libcurl checked it: 0 to 65535
  if (result.port == 0) return false;  // no server listens there
  std::string query;
  if (parsed.Get(CURLUPART_QUERY, &query)) {
    result.path += "?" + query;
    result.has_query = true;
  }
  *parts = std::move(result);
  return true;
}

struct HttpClient::Handle {
  CURL* curl = nullptr;
  curl_slist* get_headers = nullptr;
  curl_slist* post_headers = nullptr;
  ~Handle() {
    curl_slist_free_all(get_headers);
    curl_slist_free_all(post_headers);
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

std::unique_ptr<HttpClient> HttpClient::Create(const HttpClientOptions& options) {
  InitialiseCurlOnce();
  std::unique_ptr<HttpClient> client(new (std::nothrow) HttpClient);
  if (client == nullptr) return nullptr;
  client->handle_.reset(new (std::nothrow) Handle);
  if (client->handle_ == nullptr) return nullptr;
  Handle& handle = *client->handle_;
  handle.curl = curl_easy_init();
  if (handle.curl == nullptr) return nullptr;
  // "Accept:" and "Expect:" remove headers libcurl would add of its own;
  // zws speaks HTTP/1.0 and would never send the "100 Continue" that
  // libcurl waits for before a larger body.
  for (const char* line : {"Cache-Control: no-cache", "Accept:", "Expect:"}) {
    handle.get_headers = curl_slist_append(handle.get_headers, line);
    handle.post_headers = curl_slist_append(handle.post_headers, line);
  }
  handle.post_headers =
      curl_slist_append(handle.post_headers, "Content-Type: application/x-www-form-urlencoded");
  if (handle.get_headers == nullptr || handle.post_headers == nullptr) return nullptr;

  CURL* curl = handle.curl;
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie store, in memory only
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteReply);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
  if (!options.proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  }
  if (options.timeout_ms > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.timeout_ms);
    // A transfer that moves no byte for the whole time-out ends; a slow but
    // moving one never does.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (options.timeout_ms + 999) / 1000);
  }
  client->connect_attempts_ = std::max(1L, options.connect_attempts);
  return client;
}

HttpClient::~HttpClient() = default;

void HttpClient::SetServer(const HttpUrl& server) {
  scheme_ = server.scheme;
  host_ = server.host;
  port_ = server.port;
}

void HttpClient::SetCredentials(const std::string& user, const std::string& password) {
  CURL* curl = handle_->curl;
  if (user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
    return;
  }
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
}

bool HttpClient::SetCookie(std::string_view name, std::string_view value, std::string_view path) {
  if (host_.empty() || !IsCookieNameAndValue(name, value) || !IsCookiePath(path)) return false;
  // A line of the Netscape cookie file: this host only (no subdomains), the
  // path, any scheme, no expiry (the cookie lives as long as the client).
  std::string line = host_ + "\tFALSE\t" + std::string(path) + "\tFALSE\t0\t" +
                     std::string(name) + "\t" + std::string(value);
  return curl_easy_setopt(handle_->curl, CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

bool HttpClient::GetCookie(std::string_view name, std::string* value) const {
  struct curl_slist* cookies = nullptr;
  if (host_.empty() || curl_easy_getinfo(handle_->curl, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return false;
  bool found = false;
  // Netscape cookie file lines: domain, subdomains, path, secure, expiry,
  // name, value; a later line of the same name replaces an earlier one.
  for (const struct curl_slist* entry = cookies; entry != nullptr; entry = entry->next) {
    std::string_view line = entry->data;
    std::string_view fields[7];
    size_t count = 0;
    while (count < 7) {
      const size_t tab = line.find('\t');
      fields[count++] = line.substr(0, tab);
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    if (count < 7) continue;
    std::string_view domain = fields[0];
    if (domain.substr(0, 10) == "#HttpOnly_") domain.remove_prefix(10);
    if (domain.substr(0, 1) == ".") domain.remove_prefix(1);
    if (domain != host_ || fields[5] != name) continue;
    value->assign(fields[6]);
    found = true;
  }
  curl_slist_free_all(cookies);
  return found;
}

HttpResult HttpClient::Send(HttpRequest* request, std::string_view body) {
  request->status = 0;
  request->reply.clear();
  if (host_.empty()) return HttpResult::kConnectFailed;
  CURL* curl = handle_->curl;
  std::string url = scheme_ + "://" + host_ + ":" + std::to_string(port_) + request->target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  ReplySink sink{&request->reply};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  BodySource source{body};
  if (request->method == HttpMethod::kPost) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle_->post_headers);
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle_->get_headers);
  }

  CURLcode code = CURLE_OK;
  for (long attempt = 0; attempt < connect_attempts_; ++attempt) {
    request->reply.clear();
    source.offset = 0;
    code = curl_easy_perform(curl);
    // A time-out before any byte of the request went out was one of the
    // connect (a reused connection has no connect time of its own).
    long sent = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
    bool connect_failed = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                          code == CURLE_COULDNT_RESOLVE_PROXY ||
                          (code == CURLE_OPERATION_TIMEDOUT && sent == 0);
    if (!connect_failed) break;
    if (attempt + 1 == connect_attempts_) return HttpResult::kConnectFailed;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK && status > 0) {
    request->status = static_cast<int>(status);
    return HttpResult::kDone;
  }
  // A reply cut short is no reply: its body must never be read as a whole.
  request->reply.clear();
  switch (code) {
    case CURLE_OK:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without a status line
      return HttpResult::kNoStatus;
    case CURLE_WRITE_ERROR:
      return sink.out_of_memory ? HttpResult::kNoMemory : HttpResult::kSendFailed;
    default:
      return HttpResult::kSendFailed;
  }
}

}  // namespace platform
