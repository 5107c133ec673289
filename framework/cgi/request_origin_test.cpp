/*
 * Checks the cross-site decision on facts filled in by hand, so no CGI request object is needed.
 * The first test runs a table of requests that all carry a Host; the second leaves the Host empty
 * to reach the fallback on server name and port. The facts are string views that own nothing, and
 * here they point at string literals, which outlive each call.
 */
#include "framework/cgi/request_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestOriginTest, APostNamingAnotherOriginIsRefused) {
  struct Case {
    const char* method;
    const char* origin;
    const char* referer;
    const char* host;
    bool https;
    bool refused;
  } cases[] = {
      // The browser's own origin: the Host header, default ports filled in.
      {"POST", "http://office.example:8080", "", "office.example:8080", false, false},
      {"POST", "http://OFFICE.Example:8080", "", "office.example:8080", false, false},
      {"POST", "http://office.example", "", "office.example:80", false, false},
      {"POST", "https://office.example", "", "office.example", true, false},
      {"POST", "http://office.example.:8080", "", "office.example:8080", false, false},
      {"POST", "http://[::1]:8080", "", "[::1]:8080", false, false},
      {"post", "http://office.example:8080", "", "office.example:8080", false, false},
      // Another host, another port, an opaque origin, nothing readable.
      {"POST", "http://evil.example:8080", "", "office.example:8080", false, true},
      {"POST", "http://office.example:9090", "", "office.example:8080", false, true},
      {"POST", "https://office.example", "", "office.example", false, true},
      // Another scheme on the same host and port is another origin.
      {"POST", "https://office.example:8080", "", "office.example:8080", false, true},
      {"POST", "http://office.example:443", "", "office.example:443", true, true},
      {"POST", "HTTPS://office.example:8443", "", "office.example:8443", true, false},
      {"POST", "", "https://office.example:8080/scripts/qrv4.exe", "office.example:8080", false,
       true},
      {"POST", "null", "", "office.example:8080", false, true},
      {"POST", "http://office.example:80x", "", "office.example", false, true},
      {"POST", "ftp://office.example", "", "office.example", false, true},
      {"POST", "http://user@office.example:8080", "", "office.example:8080", false, true},
      {"POST", "http://office.example:8080", "", "office.example:bad", false, true},
      {"DELETE", "http://evil.example", "", "office.example", false, true},
      // Without Origin the Referer decides, by its origin alone.
      {"POST", "", "http://office.example:8080/scripts/qrv4.exe?page=X", "office.example:8080",
       false, false},
      {"POST", "", "http://evil.example/x.html", "office.example:8080", false, true},
      {"POST", "", "http://office.example:8080.evil.example/", "office.example:8080", false, true},
      // The Origin wins over a Referer of the office.
      {"POST", "http://evil.example", "http://office.example:8080/", "office.example:8080", false,
       true},
      // Neither header: a client that is no browser.
      {"POST", "", "", "office.example:8080", false, false},
      // Reading never changes anything, whoever links here.
      {"GET", "http://evil.example", "http://evil.example/x.html", "office.example", false, false},
      {"HEAD", "null", "", "office.example", false, false},
  };
  for (const Case& c : cases) {
    RequestOriginFacts facts;
    facts.method = c.method;
    // An empty string stands for an absent header. A null pointer would not do, since building a
    // string_view from one is undefined.
    facts.origin = c.origin;
    facts.referer = c.referer;
    facts.host = c.host;
    // Each row has a Host, which takes precedence, so these two values must not affect the result.
    // If the port 1234 were mixed in, the first row would compare it with 8080 and be refused.
    facts.server_name = "srv";
    facts.server_port = "1234";
    facts.https = c.https;
    EXPECT_EQ(IsCrossSiteRequest(facts), c.refused)
        << c.method << " origin=" << c.origin << " referer=" << c.referer << " host=" << c.host;
  }
}

// One facts object is changed step by step, so each expectation depends on the assignments above
// it; the host stays empty throughout.
TEST(RequestOriginTest, WithoutAHostHeaderTheServerNameAndPortAreTheOwnOrigin) {
  RequestOriginFacts facts;
  facts.method = "POST";
  // The capital is lowered when the name is parsed, so it matches "srv", and the server port 8080
  // replaces the default 80.
  facts.server_name = "Srv";
  facts.server_port = "8080";
  facts.origin = "http://srv:8080";
  EXPECT_FALSE(IsCrossSiteRequest(facts));
  // Without a port the origin counts as port 80, which differs from 8080.
  facts.origin = "http://srv";
  EXPECT_TRUE(IsCrossSiteRequest(facts));
  facts.server_port = "443";
  facts.https = true;
  facts.origin = "https://srv";
  EXPECT_FALSE(IsCrossSiteRequest(facts));
  // With neither Host nor server name there is no own origin, and a POST that names an origin is
  // then refused, not let through.
  facts.server_name = "";
  EXPECT_TRUE(IsCrossSiteRequest(facts)) << "no own origin to compare with";
}

}  // namespace
