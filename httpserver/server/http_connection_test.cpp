#include "httpserver/server/http_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "httpserver/server/file_stat.h"
#include "httpserver/server/program_body_limit.h"
#include "httpserver/server/static_file_cache.h"
#include "httpserver/server/test_exchange.h"
#include "httpserver/server/test_site.h"
#include "httpserver/settings/server_settings.h"
#include "qrv_version.h"

namespace {

constexpr time_t kFileTime = 983801229;  // Mon, 05 Mar 2001 14:07:09 GMT

class HttpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Put("zws.ini", "[General]\nRoot=" + site_.Path("wwwroot") + "\nDirs=1\n[Dir1]\nDir=" +
                             site_.Path("scripts") + "\nAlias=/scripts\nRead=0\nExec=1\n");
    site_.Put("wwwroot/a.txt", "hello\n");
    site_.SetModified("wwwroot/a.txt", kFileTime);
    site_.Put("wwwroot/doc.pdf", "%PDF");
    site_.Put("wwwroot/noext", "bytes");
    site_.Put("wwwroot/a b+c.txt", "blank and plus");
    site_.Put("wwwroot/docs/index.html", "<p>index</p>");
    site_.Put("wwwroot/report.exe.txt", "report");
    site_.Put("scripts/page.htm", "never sent");
    site_.Put("secret.txt", "secret");
    context_.settings.Load();
  }

  CTestExchange Run(const std::vector<std::string>& chunks, bool close_after = false) {
    return client_.Run(chunks, close_after);
  }
  std::string Get(const std::string& request_line, const std::string& headers = "") {
    return client_.Request(request_line, headers).response;
  }
  static std::string StatusLine(const std::string& response) {
    return response.substr(0, response.find("\r\n"));
  }
  static std::string Body(const std::string& response) {
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
  }

  CTestSite site_;
  CTestContext context_;
  CTestClient client_{&context_};
};

// Replaces the value of the "Date" header, which changes with every run.
std::string WithoutDate(std::string response) {
  size_t date = response.find("\r\nDate: ");
  if (date == std::string::npos) return response;
  size_t end = response.find("\r\n", date + 2);
  return response.replace(date + 8, end - date - 8, "*");
}

TEST_F(HttpConnectionTest, GetAndHeadOfAFile) {
  CTestExchange get = Run({"GET /a.txt HTTP/1.0\r\n\r\n"});
  EXPECT_EQ(WithoutDate(get.response),
            "HTTP/1.0 200 OK\r\n"
            "Server: Velkar-WS/2.0\r\n"
            "Date: *\r\n"
            "Content-type: text/plain\r\n"
            "Content-length: 6\r\n"
            "Accept-Ranges: bytes\r\n"
            "Last-Modified: Mon, 05 Mar 2001 14:07:09 GMT\r\n"
            "\r\n"
            "hello\n");
  EXPECT_NE(get.response.find("\r\nDate: "), std::string::npos);

  std::string head = Get("HEAD /a.txt HTTP/1.0");
  EXPECT_EQ(WithoutDate(head), WithoutDate(get.response.substr(0, get.response.size() - 6)));

  ASSERT_EQ(context_.log.size(), 2u);
  const CLogEntry& logged = *context_.log[0];
  EXPECT_EQ(logged.request_line, "GET /a.txt HTTP/1.0");
  EXPECT_EQ(logged.status, 200);
  EXPECT_EQ(logged.bytes, 6);
  EXPECT_FALSE(logged.remote_host.empty());
  EXPECT_LE(std::abs(logged.request_time - ::time(nullptr)), 5);
  EXPECT_EQ(context_.log[1]->bytes, 0);
}

// The connection's socket does not block: a file much larger than the
// socket takes at once still reaches a client that starts reading late.
TEST_F(HttpConnectionTest, LargeFileReachesALateReaderWhole) {
  std::string large;
  for (int i = 0; large.size() < (8u << 20); ++i) large += std::to_string(i) + "\n";
  site_.Put("wwwroot/large.txt", large);
  CTestExchange get = client_.Run({"GET /large.txt HTTP/1.0\r\n\r\n"}, false,
                                  std::chrono::milliseconds(300));
  EXPECT_EQ(get.StatusLine(), "HTTP/1.0 200 OK");
  EXPECT_EQ(get.Body().size(), large.size());
  EXPECT_TRUE(get.Body() == large);
}

TEST_F(HttpConnectionTest, OtherMethodsAreNotImplemented) {
  std::string response = Get("PUT /a.txt HTTP/1.0");
  EXPECT_EQ(StatusLine(response), "HTTP/1.0 501 Not Implemented");
  EXPECT_EQ(Body(response), "<body><h1>HTTP/1.0 501 Object Not Implemented</h1></body>\r\n");
  EXPECT_EQ(response.find("Content-"), std::string::npos);
  EXPECT_EQ(StatusLine(Get("garbage")), "HTTP/1.0 501 Not Implemented");
  EXPECT_EQ(StatusLine(Get("get /a.txt HTTP/1.0")), "HTTP/1.0 200 OK");
  EXPECT_EQ(StatusLine(Get("POST /a.txt HTTP/1.0", "Content-Length: 0\r\n")), "HTTP/1.0 200 OK");
}

TEST_F(HttpConnectionTest, IfModifiedSince) {
  struct Case {
    const char* since;
    const char* status;
  } cases[] = {
      {"Mon, 05 Mar 2001 14:07:09 GMT", "HTTP/1.0 304 Not Modified"},
      {"Mon, 05 Mar 2001 14:07:10 GMT", "HTTP/1.0 304 Not Modified"},
      {"Mon, 05 Mar 2001 14:07:08 GMT", "HTTP/1.0 200 OK"},
      {"Monday, 05-Mar-01 14:07:09 GMT", "HTTP/1.0 200 OK"},
      {"Mon Mar  5 14:07:09 2001", "HTTP/1.0 200 OK"},
  };
  for (const Case& c : cases) {
    std::string response =
        Get("GET /a.txt HTTP/1.0", std::string("If-Modified-Since: ") + c.since + "\r\n");
    EXPECT_EQ(StatusLine(response), c.status) << c.since;
    if (std::string(c.status).find("304") != std::string::npos) {
      EXPECT_EQ(Body(response), "") << c.since;
      EXPECT_EQ(response.find("Content-"), std::string::npos);
    } else {
      EXPECT_EQ(Body(response), "hello\n") << c.since;
    }
  }
}

void WaitPastChange(const std::string& path);

// One range of a file is answered with that part, so that a cut download
// resumes; one past the end is refused with the file's length; several
// ranges, or a part of another version of the file, get the whole file. A
// small file, one sent by sendfile and one kept open alike.
TEST_F(HttpConnectionTest, ARangeOfAFile) {
  std::string large;
  for (int i = 0; large.size() < (1u << 20); ++i) large += std::to_string(i) + "\n";
  site_.Put("wwwroot/large.txt", large);
  site_.SetModified("wwwroot/large.txt", kFileTime);
  site_.Put("wwwroot/kept.txt", "0123456789");
  site_.SetModified("wwwroot/kept.txt", kFileTime);
  WaitPastChange(site_.Path("wwwroot/kept.txt"));
  const std::string date = "Mon, 05 Mar 2001 14:07:09 GMT";
  const std::string size = std::to_string(large.size());
  struct Case {
    std::string path, headers, status, range, body;
  };
  const std::vector<Case> cases = {
      {"/a.txt", "Range: bytes=1-3\r\n", "206 Partial Content", "bytes 1-3/6", "ell"},
      {"/a.txt", "Range: bytes=-2\r\n", "206 Partial Content", "bytes 4-5/6", "o\n"},
      {"/a.txt", "Range: bytes=2-\r\nIf-Range: " + date + "\r\n", "206 Partial Content",
       "bytes 2-5/6", "llo\n"},
      {"/a.txt", "Range: bytes=6-\r\n", "416 Range Not Satisfiable", "bytes */6", ""},
      {"/a.txt", "Range: bytes=0-0,2-3\r\n", "200 OK", "", "hello\n"},
      {"/a.txt", "Range: bytes=1-2\r\nIf-Range: Mon, 05 Mar 2001 14:07:10 GMT\r\n", "200 OK",
       "", "hello\n"},
      {"/a.txt", "Range: bytes=1-2\r\nIf-Range: \"6-983801229\"\r\n", "200 OK", "", "hello\n"},
      {"/a.txt", "Range: lines=1-2\r\n", "200 OK", "", "hello\n"},
      {"/large.txt", "Range: bytes=700000-\r\n", "206 Partial Content",
       "bytes 700000-" + std::to_string(large.size() - 1) + "/" + size, large.substr(700000)},
      {"/large.txt", "Range: bytes=10-19\r\n", "206 Partial Content", "bytes 10-19/" + size,
       large.substr(10, 10)},
      {"/large.txt", "Range: bytes=" + size + "-\r\n", "416 Range Not Satisfiable",
       "bytes */" + size, ""},
  };
  CStaticFileCache cache;
  for (int kept = 0; kept < 2; ++kept) {
    if (kept) client_.set_file_cache(&cache);
    std::vector<Case> all = cases;
    all.push_back({"/kept.txt", "Range: bytes=8-\r\n", "206 Partial Content", "bytes 8-9/10", "89"});
    for (const Case& c : all) {
      SCOPED_TRACE(c.path + " " + c.headers + (kept ? " kept" : ""));
      const std::string response = Get("GET " + c.path + " HTTP/1.0", c.headers);
      EXPECT_EQ(StatusLine(response), "HTTP/1.0 " + c.status);
      EXPECT_TRUE(Body(response) == c.body) << Body(response).size();
      const std::string head = response.substr(0, response.find("\r\n\r\n") + 2);
      EXPECT_NE(head.find("\r\nAccept-Ranges: bytes\r\n"), std::string::npos) << head;
      EXPECT_NE(head.find("\r\nContent-length: " + std::to_string(c.body.size()) + "\r\n"),
                std::string::npos)
          << head;
      if (c.range.empty()) {
        EXPECT_EQ(head.find("Content-Range"), std::string::npos) << head;
      } else {
        EXPECT_NE(head.find("\r\nContent-Range: " + c.range + "\r\n"), std::string::npos) << head;
      }
      // HEAD answers the same without the body.
      const std::string head_only = Get("HEAD " + c.path + " HTTP/1.0", c.headers);
      EXPECT_EQ(WithoutDate(head_only), WithoutDate(head + "\r\n"));
    }
  }
  EXPECT_NE(cache.Find(site_.Path("wwwroot/kept.txt"), StatFile(site_.Path("wwwroot/kept.txt"))),
            nullptr);
  // The access log counts the bytes of the part sent.
  const CLogEntry& logged = *context_.log[1];
  EXPECT_EQ(logged.status, 206);
  EXPECT_EQ(logged.bytes, 0) << "a HEAD sends no bytes";
  EXPECT_EQ(context_.log[0]->bytes, 3);
}

TEST_F(HttpConnectionTest, ContentTypesAndDecodedNames) {
  struct Case {
    const char* path;
    const char* type;
    const char* body;
  } cases[] = {
      {"/doc.pdf", "application/pdf", "%PDF"},  // from the system's media-type list
      {"/noext", "application/octet-stream", "bytes"},
      {"/docs", "text/html", "<p>index</p>"},
      {"/a%20b+c.txt", "text/plain", "blank and plus"},
      {"/report.exe.txt", "text/plain", "report"},
  };
  for (const Case& c : cases) {
    std::string response = Get(std::string("GET ") + c.path + " HTTP/1.0");
    EXPECT_EQ(StatusLine(response), "HTTP/1.0 200 OK") << c.path;
    EXPECT_NE(response.find(std::string("\r\nContent-type: ") + c.type + "\r\n"),
              std::string::npos)
        << c.path;
    EXPECT_EQ(Body(response), c.body) << c.path;
  }
}

TEST_F(HttpConnectionTest, RefusedAndMissingPaths) {
  struct Case {
    const char* target;
    const char* status;
  } cases[] = {
      {"/scripts/page.htm", "403 Not Permitted"},  // a page under an execute-only alias
      {"/SCRIPTS/page.htm", "403 Not Permitted"},
      {"/../secret.txt", "403 Not Permitted"},
      {"/%2e%2e/secret.txt", "403 Not Permitted"},
      {"/docs/..\\x.txt", "403 Not Permitted"},
      {"/a.txt%00.pdf", "403 Not Permitted"},
      {"/%0d%0aX:%20y", "403 Not Permitted"},
      {"/%g1", "403 Not Permitted"},
      {"/a%4g.txt", "403 Not Permitted"},
      {"a.txt", "403 Not Permitted"},
      {"/nothing/here", "404 Not Found"},
      {"/scriptsold/a.htm", "404 Not Found"},  // not mapped into a sibling of /scripts
  };
  for (const Case& c : cases) {
    std::string response = Get(std::string("GET ") + c.target + " HTTP/1.0");
    EXPECT_EQ(StatusLine(response), std::string("HTTP/1.0 ") + c.status) << c.target;
    std::string status = c.status;
    std::string page = "<body><h1>HTTP/1.0 " + status.substr(0, 4) + "Object" +
                       status.substr(3) + "</h1></body>\r\n";
    EXPECT_EQ(Body(response), page) << c.target;
  }
}

TEST_F(HttpConnectionTest, LinesSplitAcrossReadsAndBareLineFeeds) {
  CTestExchange exchange =
      Run({"GE", "T /a.t", "xt HTTP/1.0\nHost: exa", "mple.com:80\r", "\nX-A: 1\nX-A:   2\n", "\n"});
  EXPECT_EQ(StatusLine(exchange.response), "HTTP/1.0 200 OK");
  EXPECT_EQ(Body(exchange.response), "hello\n");
  const auto& headers = exchange.connection->headers();
  EXPECT_EQ(headers.at("host"), "example.com:80");
  EXPECT_EQ(headers.at("x-a"), "2");
  EXPECT_EQ(exchange.connection->method(), "GET");
  EXPECT_EQ(exchange.connection->script_name(), "/a.txt");
}

TEST_F(HttpConnectionTest, BodyIsCutToContentLength) {
  std::string head = "POST /a.txt?x=1 HTTP/1.0\r\nContent-Length: 10\r\n\r\n";
  for (const auto& chunks : std::vector<std::vector<std::string>>{
           {head + "012345", "6789"}, {head, "0123456789AB"}}) {
    CTestExchange exchange = Run(chunks);
    EXPECT_EQ(StatusLine(exchange.response), "HTTP/1.0 200 OK");
    const CRequestBody& body = exchange.connection->body();
    ASSERT_EQ(body.size(), 10u);
    char buffer[16] = {};
    EXPECT_EQ(body.ReadAt(0, buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(exchange.connection->query_string(), "x=1");
  }
}

// An HTTP/1.1 client that sends "Expect: 100-continue" holds its body
// back until the interim answer comes (curl for a second): it comes as
// soon as the head is read, and only where the client waits for it.
TEST_F(HttpConnectionTest, AClientThatExpectsToContinueIsToldAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    bool told;
  };
  const std::string expect = "Expect: 100-Continue\r\nContent-Length: 4\r\n\r\n";
  const std::vector<Case> cases = {
      {"an HTTP/1.1 client waiting", {"POST /a.txt HTTP/1.1\r\n" + expect, "abcd"}, true},
      {"an HTTP/1.0 client", {"POST /a.txt HTTP/1.0\r\n" + expect, "abcd"}, false},
      {"the body with the head", {"POST /a.txt HTTP/1.1\r\n" + expect + "abcd"}, false},
      {"no body", {"POST /a.txt HTTP/1.1\r\nExpect: 100-continue\r\n\r\n"}, false},
      {"another expectation", {"POST /a.txt HTTP/1.1\r\nExpect: x\r\nContent-Length: 4\r\n\r\n",
                               "abcd"},
       false},
  };
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  for (const Case& each : cases) {
    CTestExchange exchange = Run(each.chunks);
    const bool told = exchange.response.compare(0, interim.size(), interim) == 0;
    EXPECT_EQ(told, each.told) << each.name << ": " << exchange.response;
    const std::string final_answer =
        told ? exchange.response.substr(interim.size()) : exchange.response;
    EXPECT_EQ(StatusLine(final_answer), "HTTP/1.0 200 OK") << each.name;
    if (std::string(each.name) != "no body") {
      EXPECT_EQ(exchange.connection->body().size(), 4u) << each.name;
    }
  }
}

TEST_F(HttpConnectionTest, LargeBodyGoesToATemporaryFile) {
  std::string body(200000, 'b');
  body[150000] = 'X';
  CTestExchange exchange =
      Run({"POST /a.txt HTTP/1.0\r\nContent-Length: 200000\r\n\r\n", body.substr(0, 90000),
           body.substr(90000)});
  EXPECT_EQ(StatusLine(exchange.response), "HTTP/1.0 200 OK");
  const CRequestBody& received = exchange.connection->body();
  EXPECT_TRUE(received.in_file());
  ASSERT_EQ(received.size(), body.size());
  std::string copy(body.size(), '\0');
  EXPECT_EQ(received.ReadAt(0, copy.data(), copy.size()), static_cast<ssize_t>(body.size()));
  EXPECT_EQ(copy, body);
}

// A request that cannot be read as one HTTP/1.0 request is refused with a
// status line, which reaches the client although it had more to send.
TEST_F(HttpConnectionTest, UnreadableRequestsAreRefusedWithAStatusLine) {
  const std::string post = "POST /a.txt HTTP/1.0\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    const char* status;
  } cases[] = {
      {"a request line beyond 64 KiB",
       {"GET /" + std::string(70000, 'a') + " HTTP/1.0\r\n\r\n"}, "414 Request-URI Too Long"},
      {"headers beyond 64 KiB",
       {"GET /a.txt HTTP/1.0\r\n", "X-Big: " + std::string(70000, 'a') + "\r\n\r\n"},
       "431 Request Header Fields Too Large"},
      {"two different lengths",
       {post + "Content-Length: 4\r\nContent-Length: 10\r\n\r\n0123456789"}, "400 Bad Request"},
      {"the same length twice",
       {post + "Content-Length: 4\r\ncontent-length: 4\r\n\r\n0123"}, "400 Bad Request"},
      {"a transfer coding beside a length",
       {post + "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"},
       "400 Bad Request"},
      {"a transfer coding alone", {post + "Transfer-Encoding: identity\r\n\r\nabcd"},
       "400 Bad Request"},
      {"a blank before the colon",
       {post + "Transfer-Encoding : chunked\r\nContent-Length: 4\r\n\r\nabcd"},
       "400 Bad Request"},
      {"a content length that is not a number", {post + "Content-Length: 12abc\r\n\r\n0123"},
       "400 Bad Request"},
      {"a negative content length", {post + "Content-Length: -1\r\n\r\n"}, "400 Bad Request"},
      // 2^64 + 4: a length that wraps would come out as 4.
      {"a content length past every body",
       {post + "Content-Length: 18446744073709551620\r\n\r\n0123"}, "400 Bad Request"},
  };
  for (const Case& c : cases) {
    context_.log.clear();
    // The client closes its side after sending, or the server would wait a
    // while for the rest before it closes.
    CTestExchange exchange = Run(c.chunks, true);
    EXPECT_EQ(StatusLine(exchange.response), std::string("HTTP/1.0 ") + c.status) << c.name;
    EXPECT_EQ(exchange.connection->body().size(), 0u) << c.name;
    // Nothing of a request line past the limit was read as one.
    size_t logged = std::string(c.status).starts_with("414") ? 0u : 1u;
    ASSERT_EQ(context_.log.size(), logged) << c.name;
    if (logged != 0) {
      EXPECT_EQ(context_.log[0]->status, std::atoi(c.status)) << c.name;
    }
  }
}

TEST_F(HttpConnectionTest, RequestsCutShortAreDroppedWithoutAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
  } cases[] = {
      {"a peer that stops before the end", {"GET /a.txt HTTP/1.0\r\nHost: x\r\n"}},
      {"a body shorter than announced",
       {"POST /a.txt HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123"}},
  };
  for (const Case& c : cases) {
    context_.log.clear();
    CTestExchange exchange = Run(c.chunks, true);
    EXPECT_EQ(exchange.response, "") << c.name;
    ASSERT_EQ(context_.log.size(), 1u) << c.name;
    EXPECT_EQ(context_.log[0]->status, 0) << c.name;
    EXPECT_EQ(context_.log[0]->bytes, 0) << c.name;
  }
}

// A body must keep a least rate as a whole, not only come without long
// pauses: its deadline is fixed by its length when its head ends, so no
// pacing of its bytes earns more time, and the whole request has a limit
// of its own.
TEST_F(HttpConnectionTest, ABodyMustComeAtItsRateAsAWhole) {
  const std::string post = "POST /a.txt HTTP/1.0\r\nContent-Length: ";
  const struct {
    const char* label;
    const char* settings;
    int pause_ms;
    int chunks;
    size_t chunk_bytes;
    const char* status;
  } cases[] = {
      {"a trickle is cut at the time-out", "MinBodyRate=4096\n", 150, 20, 1,
       "HTTP/1.0 408 Request Timeout"},
      {"a steady body within its time is served", "MinBodyRate=1000\n", 400, 4, 750,
       "HTTP/1.0 200 OK"},
      // 2000 bytes at 1000 a second: in by 3 seconds, though no pause is
      // long and every chunk would have bought time by the KiB.
      {"a body paced past its time is cut", "MinBodyRate=1000\n", 800, 8, 250,
       "HTTP/1.0 408 Request Timeout"},
      {"the whole request has its limit", "MinBodyRate=0\nRequestTimeLimit=2\n", 500, 10, 100,
       "HTTP/1.0 408 Request Timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    site_.Put("zws.ini", "[General]\nRoot=" + site_.Path("wwwroot") + "\nRequestTimeout=1\n" +
                             c.settings);
    context_.settings.Load();
    client_.set_pause(std::chrono::milliseconds(c.pause_ms));
    const size_t length = static_cast<size_t>(c.chunks) * c.chunk_bytes;
    std::vector<std::string> chunks = {post + std::to_string(length) + "\r\n\r\n"};
    for (int i = 0; i < c.chunks; ++i) chunks.push_back(std::string(c.chunk_bytes, 'b'));
    CTestExchange exchange = Run(chunks);
    EXPECT_EQ(StatusLine(exchange.response), c.status);
    if (std::string(c.status).ends_with("OK")) {
      EXPECT_EQ(exchange.connection->body().size(), length);
    } else {
      EXPECT_LT(exchange.connection->body().size(), length);
    }
  }
}

// A body longer than its target takes is refused before a byte of it is
// stored: the program's cap from the qrv4.ini beside it, the default for
// everything else, and room for a form's fields beside its files.
TEST_F(HttpConnectionTest, ABodyOverTheCapIsRefusedUnstored) {
  site_.Put("scripts/qrv4.ini", "# MaxBodyLength = 1\nMaxBodyLength = 100\n");
  site_.Put("scripts/prog.exe", "#!/bin/sh\necho\n");
  const std::string multipart = "Content-Type: multipart/form-data; boundary=x\r\n";
  const struct {
    const char* label;
    std::string head;
    uint64_t length;
    bool refused;
  } cases[] = {
      {"the program's cap", "POST /scripts/prog.exe HTTP/1.0\r\n", 101, true},
      {"at the program's cap", "POST /scripts/prog.exe HTTP/1.0\r\n", 100, false},
      {"a form's fields beside a file of the cap", "POST /scripts/prog.exe HTTP/1.0\r\n" + multipart,
       100 + 4096, false},
      {"a form far past it", "POST /scripts/prog.exe HTTP/1.0\r\n" + multipart,
       100 + CHttpConnection::kFormMargin + 1, true},
      {"the default for a static file", "POST /a.txt HTTP/1.0\r\n", kDefaultBodyLimit + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> chunks = {c.head + "Content-Length: " + std::to_string(c.length) +
                                       "\r\n\r\n"};
    if (!c.refused) chunks.push_back(std::string(static_cast<size_t>(c.length), 'b'));
    CTestExchange exchange = Run(chunks, true);
    if (c.refused) {
      EXPECT_EQ(StatusLine(exchange.response), "HTTP/1.0 413 Request Entity Too Large");
      EXPECT_EQ(exchange.connection->body().size(), 0u);
    } else {
      EXPECT_NE(StatusLine(exchange.response), "HTTP/1.0 413 Request Entity Too Large");
      EXPECT_EQ(exchange.connection->body().size(), c.length);
    }
  }
}

TEST(ProgramBodyLimitTest, ReadAsTheProgramReadsIt) {
  const struct {
    const char* text;
    uint64_t limit;
  } cases[] = {
      {"", kDefaultBodyLimit},
      {"MaxBodyLength = 4096\n", 4096},
      {"[General]\r\nmaxbodylength=5\r\n", 5},
      {"# MaxBodyLength = 5\n; MaxBodyLength = 6\n", kDefaultBodyLimit},
      {"MaxBodyLength=-5\nMaxBodyLength=1e3\nMaxBodyLength=\n", kDefaultBodyLimit},
      {"MaxBodyLength=7\nMaxBodyLength=8\n", 8},
      {"MaxBodyLength=0\n", 0},
      {"MaxBodyLength=99999999999999999999999\n", kLargestBodyLimit},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBodyLimit(c.text), c.limit) << c.text;
}

// Waits until the file clock has passed the file's last change, so that a
// worker's cache keeps the file once it opens it.
void WaitPastChange(const std::string& path) {
  for (int i = 0; i < 200 && !(StatFile(path).changed < platform::CurrentFileTime()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A worker keeps small files open between requests; what it sends is still
// the file as it is at each request, with the headers a fresh open gives.
TEST_F(HttpConnectionTest, KeptFilesAreSentAsTheyAreNow) {
  std::string path = site_.Path("wwwroot/kept.txt");
  site_.Put("wwwroot/kept.txt", "first");
  site_.SetModified("wwwroot/kept.txt", kFileTime);
  WaitPastChange(path);
  std::string fresh = Get("GET /kept.txt HTTP/1.0");
  std::string fresh_head = Get("HEAD /kept.txt HTTP/1.0");

  CStaticFileCache cache;
  client_.set_file_cache(&cache);
  for (int i = 0; i < 2; ++i) {  // kept by the first request, found by the second
    EXPECT_EQ(WithoutDate(Get("GET /kept.txt HTTP/1.0")), WithoutDate(fresh)) << i;
    EXPECT_NE(cache.Find(path, StatFile(path)), nullptr) << i;
  }
  EXPECT_EQ(WithoutDate(Get("HEAD /kept.txt HTTP/1.0")), WithoutDate(fresh_head));

  site_.Put("wwwroot/kept.txt", "second, in place");
  std::string changed = Get("GET /kept.txt HTTP/1.0");
  EXPECT_EQ(Body(changed), "second, in place");
  EXPECT_NE(changed.find("\r\nContent-length: 16\r\n"), std::string::npos);

  WaitPastChange(path);
  EXPECT_EQ(Body(Get("GET /kept.txt HTTP/1.0")), "second, in place");
  ASSERT_NE(cache.Find(path, StatFile(path)), nullptr);
  site_.Put("wwwroot/kept.new", "third, replacing");
  std::filesystem::rename(site_.Path("wwwroot/kept.new"), path);
  EXPECT_EQ(Body(Get("GET /kept.txt HTTP/1.0")), "third, replacing");

  WaitPastChange(path);
  EXPECT_EQ(Body(Get("GET /kept.txt HTTP/1.0")), "third, replacing");
  std::filesystem::remove(path);
  EXPECT_EQ(StatusLine(Get("GET /kept.txt HTTP/1.0")), "HTTP/1.0 404 Not Found");
}

// Connections acknowledge a request with their answer, but a request that
// comes in pieces is acknowledged as it comes: a client with Nagle's rule
// holds each later piece back until then, for the system's delayed
// acknowledgement (40 ms at the least) each time. The fastest of a few
// tries stays far below that.
TEST_F(HttpConnectionTest, ARequestInPiecesIsNotHeldUp) {
  client_.DelayAcks();
  client_.set_nagle(true);
  auto fastest = std::chrono::steady_clock::duration::max();
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    CTestExchange exchange =
        Run({"POST /a.txt HTTP/1.0\r\n", "Content-Length: 4\r\n", "\r\n", "ab", "cd"});
    fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    EXPECT_EQ(exchange.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(exchange.connection->body().size(), 4u);
  }
  EXPECT_LT(fastest, std::chrono::milliseconds(30));
}

TEST_F(HttpConnectionTest, NothingIsLoggedWhenLoggingIsOff) {
  site_.Put("zws.ini", "[General]\nRoot=" + site_.Path("wwwroot") + "\nLog=0\n");
  context_.settings.Load();
  EXPECT_EQ(StatusLine(Get("GET /a.txt HTTP/1.0")), "HTTP/1.0 200 OK");
  EXPECT_TRUE(context_.log.empty());
}

}  // namespace
