#include "framework/cgi/request_origin.h"

#include <optional>
#include <string>
#include <strings.h>

#include "framework/cgi/cgi_request.h"

namespace {

struct Origin {
  bool https = false;
  std::string host;  // lower case
  unsigned port = 0;
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A port of plain decimal digits within 1..65535.
std::optional<unsigned> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return port;
}

// "host", "host:port", "[v6]" or "[v6]:port" of the scheme; the port
// defaults to the scheme's. Nothing for an empty host, a user part or a bad
// port.
std::optional<Origin> ParseAuthority(std::string_view authority, bool https) {
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '@' || c == '/' || c == '\\') return std::nullopt;
  }
  Origin result;
  result.https = https;
  for (char c : host) result.host.push_back(AsciiLower(c));
  // A fully qualified name may end in a dot and still be the same host.
  if (result.host.size() > 1 && result.host.back() == '.') result.host.pop_back();
  result.port = https ? 443 : 80;
  if (!port.empty()) {
    const std::optional<unsigned> parsed = ParsePort(port);
    if (!parsed) return std::nullopt;
    result.port = *parsed;
  }
  return result;
}

// The scheme, host and port of an origin or URL ("scheme://authority[/...]").
std::optional<Origin> ParseUrlOrigin(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = url.substr(0, scheme_end);
  bool https;
  if (EqualsNoCase(scheme, "http")) {
    https = false;
  } else if (EqualsNoCase(scheme, "https")) {
    https = true;
  } else {
    return std::nullopt;
  }
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return ParseAuthority(authority, https);
}

// The scheme is the one the request came in by (HTTPS "on" or not).
std::optional<Origin> OwnOrigin(const RequestOriginFacts& facts) {
  if (!facts.host.empty()) return ParseAuthority(facts.host, facts.https);
  if (facts.server_name.empty()) return std::nullopt;
  std::optional<Origin> own = ParseAuthority(facts.server_name, facts.https);
  if (own && !facts.server_port.empty()) {
    const std::optional<unsigned> port = ParsePort(facts.server_port);
    if (!port) return std::nullopt;
    own->port = *port;
  }
  return own;
}

bool IsSafeMethod(std::string_view method) {
  return EqualsNoCase(method, "GET") || EqualsNoCase(method, "HEAD");
}

}  // namespace

bool IsCrossSiteRequest(const RequestOriginFacts& facts) {
  if (facts.method.empty() || IsSafeMethod(facts.method)) return false;
  const std::string_view named = !facts.origin.empty() ? facts.origin : facts.referer;
  if (named.empty()) return false;
  const std::optional<Origin> from = ParseUrlOrigin(named);
  const std::optional<Origin> own = OwnOrigin(facts);
  if (!from || !own) return true;
  // A page of the plain-text scheme may not post into the encrypted one,
  // nor the other way round: they are different origins.
  return from->https != own->https || from->host != own->host || from->port != own->port;
}

bool IsCrossSiteRequest(const CCgiRequest& request) {
  RequestOriginFacts facts;
  facts.method = request.Get("REQUEST_METHOD");
  facts.origin = request.Get("HTTP_ORIGIN");
  facts.referer = request.Get("HTTP_REFERER");
  facts.host = request.Get("HTTP_HOST");
  facts.server_name = request.Get("SERVER_NAME");
  facts.server_port = request.Get("SERVER_PORT");
  facts.https = request.IsSecure();
  return IsCrossSiteRequest(facts);
}
