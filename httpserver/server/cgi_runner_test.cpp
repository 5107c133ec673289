// Runs small shell programs (named *.exe, as the server recognises programs
// by that suffix) through a connection and checks the responses built from
// their output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "httpserver/server/http_connection.h"
#include "httpserver/server/test_exchange.h"
#include "httpserver/server/test_site.h"
#include "qrv_version.h"

namespace {

class CgiRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Put("zws.ini", "[General]\nRoot=" + site_.Path("wwwroot") + "\nDirs=1\n[Dir1]\nDir=" +
                             site_.Path("cgi") + "\nAlias=/cgi\nRead=0\nExec=1\n");
    site_.MakeDirectory("wwwroot");
    context_.settings.Load();
  }

  // A program that writes `output` (printf escapes allowed) and nothing else.
  void Program(const std::string& name, const std::string& output) {
    site_.Put("cgi/" + name, "#!/bin/sh\nprintf '" + output + "'\n", 0755);
  }
  void Script(const std::string& name, const std::string& body) {
    site_.Put("cgi/" + name, "#!/bin/sh\n" + body, 0755);
  }
  std::string ReadFile(const std::string& relative) {
    std::ifstream in(site_.Path(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  CTestSite site_;
  CTestContext context_;
  CTestClient client_{&context_};
};

// Without the "Date" header, which changes with every run.
std::string WithoutDate(std::string text) {
  size_t date = text.find("\r\nDate: ");
  if (date == std::string::npos) return text;
  size_t end = text.find("\r\n", date + 2);
  return text.erase(date, end - date);
}

TEST_F(CgiRunnerTest, OutputBecomesTheResponse) {
  struct Case {
    const char* name;
    const char* output;
    const char* response;
  } cases[] = {
      {"page", "Content-type: text/html\\r\\n\\r\\n<p>page</p>",
       "HTTP/1.0 200 OK\r\nServer: Velkar-WS/2.0\r\nContent-type: text/html\r\n\r\n<p>page</p>"},
      {"denied", "Status: 401 Unauthorized\\nContent-type: text/plain\\n\\nno",
       "HTTP/1.0 401 Unauthorized\r\nServer: Velkar-WS/2.0\r\n"
       "WWW-Authenticate: Basic realm=\"testhost\"\r\nContent-type: text/plain\r\n\r\nno"},
      {"moved", "Location: /elsewhere\\nStatus: 200 OK\\n\\n",
       "HTTP/1.0 302 Redirection\r\nServer: Velkar-WS/2.0\r\nLocation: /elsewhere\r\n\r\n"},
      {"silent", "", "HTTP/1.0 200 OK\r\nServer: Velkar-WS/2.0\r\n\r\n"},
      {"headers-only", "X-A: 1\\nX-B: 2\\n",
       "HTTP/1.0 200 OK\r\nServer: Velkar-WS/2.0\r\nX-A: 1\r\nX-B: 2\r\n\r\n"},
      {"odd-lines", "X-Split: a\\rSet-Cookie: evil\\nno colon  \\n  X-Indented:  v \\n\\nbody\\n",
       "HTTP/1.0 200 OK\r\nServer: Velkar-WS/2.0\r\nno colon\r\n  X-Indented:  v\r\n\r\nbody\n"},
      {"status-only", "Status: 404 Gone away\\n\\n",
       "HTTP/1.0 404 Gone away\r\nServer: Velkar-WS/2.0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Program(std::string(c.name) + ".exe", c.output);
    CTestExchange exchange = client_.Request(std::string("GET /cgi/") + c.name + ".exe HTTP/1.0");
    EXPECT_EQ(WithoutDate(exchange.response), c.response) << c.name;
  }
  ASSERT_EQ(context_.log.size(), std::size(cases));
  EXPECT_EQ(context_.log[0]->status, 200);
  EXPECT_EQ(context_.log[0]->bytes, 11);
  EXPECT_EQ(context_.log[1]->status, 401);
  EXPECT_EQ(context_.log[2]->status, 302);
}

TEST_F(CgiRunnerTest, HeadSendsNoBodyOnlyWhenWrittenInCapitals) {
  Program("page.exe",
          "Content-type: text/csv\\nContent-Disposition: attachment; filename=\"a.csv\"\\n\\nbody");
  CTestExchange head = client_.Request("HEAD /cgi/page.exe HTTP/1.0");
  EXPECT_EQ(head.Body(), "");
  // The headers its GET sends.
  EXPECT_EQ(WithoutDate(head.Headers()),
            WithoutDate(client_.Request("GET /cgi/page.exe HTTP/1.0").Headers()));
  EXPECT_NE(head.Headers().find("Content-Disposition: attachment"), std::string::npos);
  EXPECT_EQ(client_.Request("head /cgi/page.exe HTTP/1.0").Body(), "body");
}

TEST_F(CgiRunnerTest, QueryArgumentsAndWorkingDirectory) {
  Script("args.exe",
         "printf 'Content-type: text/plain\\n\\n'\n"
         "printf '%s|' \"$QUERY_STRING\" \"$#\" \"$@\" \"$(pwd)\" \"$0\"\n");
  CTestExchange exchange = client_.Request("GET /cgi/args.exe?a+b%26c HTTP/1.0");
  EXPECT_EQ(exchange.Body(), "a+b%26c|2|a|b&c|" + site_.Path("cgi") + "|" +
                                 site_.Path("cgi/args.exe") + "|");
  exchange = client_.Request("GET /cgi/args.exe HTTP/1.0");
  EXPECT_EQ(exchange.Body(), "|0|" + site_.Path("cgi") + "|" + site_.Path("cgi/args.exe") + "|");
}

TEST_F(CgiRunnerTest, LargeBodyReachesTheProgramWhole) {
  Script("store.exe", "cat > \"$1\"\nprintf 'Status: 201 Stored\\n\\n'\n");
  std::string body(300000, 'x');
  body[123456] = 'Y';
  CTestExchange exchange = client_.Run({"POST /cgi/store.exe?" + site_.Path("posted") +
                                            " HTTP/1.0\r\nContent-Length: 300000\r\n\r\n",
                                        body});
  EXPECT_EQ(exchange.StatusLine(), "HTTP/1.0 201 Stored");
  EXPECT_EQ(ReadFile("posted"), body);
}

// Output far larger than a pipe holds, written before the program reads
// its body: the body is fed while the output is taken, and the output
// arrives whole (it passes from memory to a file on the way).
TEST_F(CgiRunnerTest, LargeOutputWhileTheBodyIsFedArrivesWhole) {
  Script("big.exe",
         "printf 'Content-type: text/plain\\n\\n'\n"
         "head -c 3000000 /dev/zero | tr '\\0' z\n"
         "cat\n");
  std::string body(300000, 'x');
  body[123456] = 'Y';
  CTestExchange exchange = client_.Run(
      {"POST /cgi/big.exe HTTP/1.0\r\nContent-Length: 300000\r\n\r\n", body});
  EXPECT_EQ(exchange.StatusLine(), "HTTP/1.0 200 OK");
  EXPECT_EQ(exchange.Body(), std::string(3000000, 'z') + body);
  ASSERT_EQ(context_.log.size(), 1u);
  EXPECT_EQ(context_.log[0]->bytes, 3300000);
}

// A program that leaves something running on its output is answered when
// it ends, and what it left keeps running and writing.
TEST_F(CgiRunnerTest, AnswerComesWhenTheProgramEndsNotItsLeftovers) {
  Script("leave.exe",
         "(sleep 1; echo late; echo more; echo done > \"$1/done\") &\n"
         "printf 'Content-type: text/plain\\n\\nnow'\n");
  auto started = std::chrono::steady_clock::now();
  CTestExchange exchange = client_.Request("GET /cgi/leave.exe?" + site_.home() + " HTTP/1.0");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_EQ(exchange.Body(), "now");
  // The shell makes the file before it writes the line: wait for the line.
  for (int i = 0; i < 500 && ReadFile("done") != "done\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ReadFile("done"), "done\n");
}

TEST_F(CgiRunnerTest, ProgramsThatCannotRunFail) {
  site_.Put("cgi/plain.exe", "#!/bin/sh\necho not executable\n", 0644);
  site_.Put("cgi/broken.exe", "#!/nonexistent/interpreter\n", 0755);
  for (const char* path : {"/cgi/plain.exe", "/cgi/broken.exe"}) {
    CTestExchange exchange = client_.Request(std::string("GET ") + path + " HTTP/1.0");
    EXPECT_EQ(exchange.StatusLine(), "HTTP/1.0 500 Internal Server Error") << path;
    EXPECT_EQ(exchange.Body(), "<body><h1>HTTP/1.0 500 Object Internal Server Error</h1></body>\r\n");
  }
}

TEST_F(CgiRunnerTest, ProgramPastTheLimitFailsButIsLeftToFinishAndReaped) {
  context_.cgi_timeout_ms = 300;
  Script("slow.exe",
         "echo $$ > \"$1/pid\"\nsleep 2\necho done > \"$1/done\"\n"
         "printf 'Content-type: text/plain\\n\\nlate'\n");
  // The body is far larger than a pipe holds and the program never reads
  // it: the deadline still ends the request.
  std::string body(1 << 20, 'b');
  auto started = std::chrono::steady_clock::now();
  CTestExchange exchange = client_.Run(
      {"POST /cgi/slow.exe?" + site_.home() + " HTTP/1.0\r\nContent-Length: 1048576\r\n\r\n",
       body});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(exchange.StatusLine(), "HTTP/1.0 500 Internal Server Error");
  std::string pid = ReadFile("pid");
  pid.erase(pid.find_last_not_of('\n') + 1);
  ASSERT_FALSE(pid.empty());
  // Not killed: it finishes its work. Then it is reaped, so no zombie stays.
  for (int i = 0; i < 500 && std::filesystem::exists("/proc/" + pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ReadFile("done"), "done\n");
  EXPECT_FALSE(std::filesystem::exists("/proc/" + pid));
}

TEST_F(CgiRunnerTest, ProgramThatEndsWithoutReadingItsBodyIsAnswered) {
  Program("quick.exe", "Content-type: text/plain\\n\\nquick");
  std::string body(1 << 20, 'b');
  CTestExchange exchange = client_.Run(
      {"POST /cgi/quick.exe HTTP/1.0\r\nContent-Length: 1048576\r\n\r\n", body});
  EXPECT_EQ(exchange.StatusLine(), "HTTP/1.0 200 OK");
  EXPECT_EQ(exchange.Body(), "quick");
}

// The body is read whole before the program starts, so a body that stops
// coming ends the request without the program ever running.
TEST_F(CgiRunnerTest, BodyThatStopsComingEndsTheRequestBeforeTheProgramRuns) {
  site_.Put("zws.ini", "[General]\nRoot=" + site_.Path("wwwroot") + "\nRequestTimeout=1\nDirs=1\n" +
                           "[Dir1]\nDir=" + site_.Path("cgi") + "\nAlias=/cgi\nRead=0\nExec=1\n");
  context_.settings.Load();
  Script("mark.exe", "touch \"$1/ran\"\nprintf 'Content-type: text/plain\\n\\nran'\n");
  auto started = std::chrono::steady_clock::now();
  // Each pause is shorter than the limit; the last one never ends.
  CTestExchange exchange = client_.Run({"POST /cgi/mark.exe?" + site_.home() +
                                            " HTTP/1.0\r\nContent-Length: 10\r\n\r\nab",
                                        "cd", "ef"});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  EXPECT_EQ(exchange.StatusLine(), "HTTP/1.0 408 Request Timeout");
  EXPECT_FALSE(std::filesystem::exists(site_.Path("ran")));
  ASSERT_EQ(context_.log.size(), 1u);
  EXPECT_EQ(context_.log[0]->status, 408);
}

}  // namespace
