// Starts the zws program in its "application" mode on a free loopback port,
// with a temporary directory of settings, pages and CGI shell scripts, and
// checks what clients and CGI programs see.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "qrv_version.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Binding to port 0 lets the kernel pick an unused loopback port, which getsockname reads back.
// The socket is closed before returning, so the port is only known to have been free at that
// moment, and zws can bind it afterwards.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A path that cannot be opened gives an empty string instead of an error. The stop test relies on
// this when it polls for a file that its script has yet to write.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Response {
  std::string status;   // the status line
  std::string headers;  // the header lines, each ended by CR LF
  std::string body;
};

// Without both a CR LF and a blank line all three fields stay empty, so a truncated answer fails
// the caller's comparison.
Response Split(const std::string& raw) {
  Response response;
  size_t line_end = raw.find("\r\n");
  size_t head_end = raw.find("\r\n\r\n");
  if (line_end == std::string::npos || head_end == std::string::npos) return response;
  response.status = raw.substr(0, line_end);
  // The count is head_end - line_end, not two less, so the last header keeps its CR LF. For
  // "HTTP/1.0 200 OK\r\nA: b\r\n\r\nhi" line_end is 15 and head_end is 21, which gives six
  // characters from 17 on, "A: b\r\n". Tests can therefore search for a header together with its
  // line end.
  response.headers = raw.substr(line_end + 2, head_end - line_end);
  response.body = raw.substr(head_end + 4);
  return response;
}

// Each test has its own directory and port. SetUp only writes files; the test calls StartServer
// itself, so it can first add scripts or leftovers that the server must find.
class ZwsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zwsprocXXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, which is why it needs a writable buffer.
    home_ = mkdtemp(pattern.data());
    port_ = FreePort();
    // The port and directory must be known before this is written, because the settings name both.
    // Scripts are reached under /cgi, which allows running but not reading, while wwwroot holds
    // the plain pages.
    Put("zws.ini", "[General]\nPort=" + std::to_string(port_) + "\nRoot=" + home_ +
                       "/wwwroot\nLogDir=" + home_ + "/logs\nLogDaily=0\nDirs=1\n"
                       "[Dir1]\nDir=" + home_ + "/cgi\nAlias=/cgi\nRead=0\nExec=1\n");
    Put("wwwroot/a.txt", "hello");
    std::filesystem::create_directories(home_ + "/logs");
    // /proc/$$/environ holds the environment the shell was started with, so variables the shell
    // sets for itself later do not show. Its entries end in NUL, which tr turns into line breaks.
    Script("env.exe", "printf 'Content-type: text/plain\\n\\n'\ntr '\\0' '\\n' < /proc/$$/environ\n");
    // Reading exactly CONTENT_LENGTH bytes lets the script finish without waiting for the end of
    // its input.
    Script("echo.exe", "printf 'Content-type: text/plain\\n\\n'\nhead -c \"$CONTENT_LENGTH\"\n");
    Script("fds.exe", "printf 'Content-type: text/plain\\n\\n'\nls -l /proc/self/fd\n");
    Script("auth.exe", "printf 'Status: 401 Unauthorized\\nContent-type: text/plain\\n\\nlogin'\n");
    Script("move.exe", "printf 'Location: http://example.com/next\\n\\n'\n");
  }
  // This also runs after tests that stopped the server themselves or never started it; StopServer
  // then returns at once. The directory goes last, when no server uses it any more.
  void TearDown() override {
    StopServer(SIGTERM);
    std::filesystem::remove_all(home_);
  }

  void Put(const std::string& relative, const std::string& contents, int mode = 0644) {
    std::filesystem::path path = std::filesystem::path(home_) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before its mode is changed.
    std::ofstream(path, std::ios::binary) << contents;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
  }
  void Script(const std::string& name, const std::string& body) {
    Put("cgi/" + name, "#!/bin/sh\n" + body, 0755);
  }

  // Starts zws with standard input at its end (not a terminal) and waits
  // until it says that it listens.
  void StartServer(const std::string& command = "application") {
    int out[2];
    // Both pipe ends close on exec, but the copy that dup2 makes on descriptor 1 does not. The
    // server thus holds the write end only as its standard output.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // This descriptor is opened without O_CLOEXEC, so besides its copy on 0 it normally stays
      // open in the server. The check of a CGI program's descriptors therefore also covers one
      // that the server did not open itself.
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      ::dup2(out[1], 1);
      std::string home = "ZWS_HOME=" + home_;
      // PATH and HOME are set so that the test can see they do not reach
      // CGI programs; TZ is set so that it can see that it does.
      const char* env[] = {home.c_str(), "ZWS_ADDRESS=127.0.0.1", "PATH=/usr/bin:/bin",
                           "HOME=/root", "TZ=UTC0", nullptr};
      const char* argv[] = {ZWS_PROGRAM, command.c_str(), nullptr};
      ::execve(ZWS_PROGRAM, const_cast<char**>(argv), const_cast<char**>(env));
      ::_exit(127);
    }
    ::close(out[1]);
    // The read end stays open until StopServer, so the server's standard output keeps a reader
    // while it runs.
    output_fd_ = out[0];
    std::string said;
    auto deadline = steady_clock::now() + std::chrono::seconds(10);
    // The loop ends at the first line break, after 10 seconds, or when the pipe closes because the
    // server ended early. In the last two cases the comparison below shows what was said until
    // then.
    while (said.find('\n') == std::string::npos && steady_clock::now() < deadline) {
      pollfd item{output_fd_, POLLIN, 0};
      // The 100 ms limit only brings the loop back to its deadline check.
      if (::poll(&item, 1, 100) <= 0) continue;
      char buffer[256];
      ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<size_t>(n));
    }
    // A failed ASSERT here leaves StartServer, not the test that called it.
    ASSERT_EQ(said, "Velkar-WS/" QRV_VERSION " listening on port " + std::to_string(port_) + "\n");
  }

  // Sends the signal and returns how long the server took to end, or -1 ms
  // when it did not end within 5 seconds.
  milliseconds StopServer(int signal) {
    // With no server running there is nothing to wait for, and 0 ms counts as a prompt end.
    if (pid_ <= 0) return milliseconds(0);
    auto started = steady_clock::now();
    ::kill(pid_, signal);
    int status = 0;
    while (steady_clock::now() - started < std::chrono::seconds(5)) {
      // Polling with WNOHANG keeps the 5 second limit in force; a blocking wait would hang on a
      // server that ignores the signal. The 5 ms pause below bounds how finely the time is
      // measured.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ::close(output_fd_);
        // This is the raw wait status, to be read with WIFEXITED and WEXITSTATUS. It belongs to
        // this run only when the returned time is not negative.
        exit_status_ = status;
        return std::chrono::duration_cast<milliseconds>(steady_clock::now() - started);
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    // The process has been reaped and its number may be reused, so TearDown must not signal it
    // again.
    pid_ = -1;
    return milliseconds(-1);
  }

  int Connect() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With this limit a server that never answers or closes makes recv fail after 10 seconds
    // instead of hanging the test.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }
  // Sends one request and reads until the server closes the connection or the receive timeout
  // passes. It takes over fd and closes it, so a connection serves for one exchange only.
  // MSG_NOSIGNAL turns a connection already closed by the server into an error instead of a
  // SIGPIPE that would end the test program.
  static Response Exchange(int fd, const std::string& request) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string raw;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, n);
    ::close(fd);
    return Split(raw);
  }
  Response Request(const std::string& request) { return Exchange(Connect(), request); }

  std::string home_;
  int port_ = 0;
  pid_t pid_ = -1;
  int output_fd_ = -1;
  int exit_status_ = 0;
};

TEST_F(ZwsProcessTest, ServesFilesAndStopsOnSignalsWithinASecond) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // The SIGINT round spells the command in capitals, so the word must be accepted in either
    // case. All three rounds use the same port and directory, so each server must leave both
    // usable for the next.
    StartServer(signal == SIGINT ? "APPLICATION" : "application");
    // Standard input ended at once; the server must still be serving.
    std::this_thread::sleep_for(milliseconds(100));
    Response response = Request("GET /a.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(response.status, "HTTP/1.0 200 OK");
    // The header's version is a fixed 2.0, whereas the line printed at the start carries
    // QRV_VERSION.
    EXPECT_NE(response.headers.find("Server: Velkar-WS/2.0\r\n"), std::string::npos);
    EXPECT_EQ(response.body, "hello");
    milliseconds took = StopServer(signal);
    EXPECT_GE(took.count(), 0) << "signal " << signal;
    EXPECT_LT(took.count(), 1000) << "signal " << signal;
    // A server ended by the signal's default action would fail WIFEXITED; it has to catch the
    // signal and exit with 0.
    EXPECT_TRUE(WIFEXITED(exit_status_) && WEXITSTATUS(exit_status_) == 0);
  }
}

// The temporary files of a manager killed while it saved the settings go
// when the server starts; its own settings stay.
TEST_F(ZwsProcessTest, LeftoversOfKilledWritersAreSweptAtStart) {
  // A child that has exited and been reaped supplies a process number that was real but no longer
  // belongs to a running writer.
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  // For process 4321 the name is "zws.ini.~4321.0". Its content names port 1, so a server that
  // took it for its settings would not announce port_.
  std::string leftover = "zws.ini.~" + std::to_string(ended) + ".0";
  Put(leftover, "[General]\nPort=1\n");
  StartServer();
  EXPECT_FALSE(std::filesystem::exists(home_ + "/" + leftover));
  EXPECT_EQ(Request("GET /a.txt HTTP/1.0\r\n\r\n").body, "hello");
}

TEST_F(ZwsProcessTest, ElevenConnectionsHeldOpenAreAllServed) {
  StartServer();
  std::vector<int> held;
  // All eleven connect before any of them sends. The first is then answered while ten silent ones
  // are still open, the last when the others are closed.
  for (int i = 0; i < 11; ++i) held.push_back(Connect());
  std::this_thread::sleep_for(milliseconds(100));
  for (int fd : held) EXPECT_EQ(Exchange(fd, "GET /a.txt HTTP/1.0\r\n\r\n").body, "hello");
}

TEST_F(ZwsProcessTest, CgiProgramSeesExactlyTheCgiEnvironment) {
  StartServer();
  // env.exe never reads this body, and the response must still arrive whole.
  std::string form(5000, 'f');
  Response response = Request(
      "POST /cgi/env.exe/x/y?q=1 HTTP/1.0\r\nHost: example.com:8080\r\nUser-Agent: t\r\n"
      "Proxy: http://attacker.example/\r\nX_Under: 1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5000\r\n\r\n" + form);
  EXPECT_EQ(response.status, "HTTP/1.0 200 OK");
  std::istringstream lines(response.body);
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.insert(line);
  // The sets must be equal, so an extra variable fails as much as a missing one. Proxy and X_Under
  // are absent: HTTP_PROXY would be taken by many programs as their proxy setting, and an
  // underscore in a header name cannot be told from a converted hyphen. SERVER_NAME comes from the
  // Host header without its port, while SERVER_PORT is the port really listened on, not 8080.
  std::set<std::string> expected = {
      "CONTENT_LENGTH=5000",
      "CONTENT_TYPE=application/x-www-form-urlencoded",
      "HTTP_CONTENT_LENGTH=5000",
      "HTTP_CONTENT_TYPE=application/x-www-form-urlencoded",
      "HTTP_HOST=example.com:8080",
      "HTTP_USER_AGENT=t",
      "GATEWAY_INTERFACE=CGI/1.1",
      "PATH_INFO=/x/y",
      "PATH_TRANSLATED=" + home_ + "/wwwroot/x/y",
      "QUERY_STRING=q=1",
      "REMOTE_ADDR=127.0.0.1",
      "REMOTE_HOST=127.0.0.1",
      "REQUEST_METHOD=POST",
      "SCRIPT_NAME=/cgi/env.exe",
      "SERVER_NAME=example.com",
      "SERVER_PORT=" + std::to_string(port_),
      "SERVER_PROTOCOL=HTTP/1.0",
      "SERVER_SOFTWARE=Velkar-WS/2.0",
      "TZ=UTC0",
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(ZwsProcessTest, CgiProgramReadsTheWholeBodyAndHasOnlyItsStandardStreams) {
  StartServer();
  std::string form;
  // Running numbers make lost, repeated or swapped pieces visible, which a single repeated letter
  // would not. The loop may overshoot, so the text is cut to the announced length.
  for (int i = 0; form.size() < 5000; ++i) form += std::to_string(i) + "&";
  form.resize(5000);
  Response echoed = Request("POST /cgi/echo.exe HTTP/1.0\r\nContent-Length: 5000\r\n\r\n" + form);
  EXPECT_EQ(echoed.body, form);

  Response fds = Request("GET /cgi/fds.exe HTTP/1.0\r\n\r\n");
  std::istringstream lines(fds.body);
  std::set<std::string> open;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // A line of ls ending in " 0 -> pipe:[77]" gives "0" and "pipe:[77]". Lines without an arrow,
    // such as the total, are skipped.
    if (!std::regex_search(line, match, std::regex(R"( (\d+) -> (.*)$)"))) continue;
    // ls's own handle on the directory it lists is not inherited.
    if (match[2].str().rfind("/proc/", 0) == 0) continue;
    open.insert(match[1].str());
  }
  EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2"})) << fds.body;
}

TEST_F(ZwsProcessTest, StatusAndLocationLinesShapeTheResponse) {
  StartServer();
  Response denied = Request("GET /cgi/auth.exe HTTP/1.0\r\n\r\n");
  EXPECT_EQ(denied.status, "HTTP/1.0 401 Unauthorized");
  // The script sends no WWW-Authenticate line, so the server has to add one to a 401. Any realm
  // that is not empty will do.
  EXPECT_TRUE(std::regex_search(denied.headers,
                                std::regex("\r\nWWW-Authenticate: Basic realm=\"[^\"\r\n]+\"\r\n")))
      << denied.headers;
  // The Status line is used up to form the response's status line and must not reach the client as
  // a header.
  EXPECT_EQ(denied.headers.find("Status:"), std::string::npos);
  EXPECT_EQ(denied.body, "login");

  Response moved = Request("GET /cgi/move.exe HTTP/1.0\r\n\r\n");
  // A Location line without a Status line is enough to turn the answer into a 302.
  EXPECT_EQ(moved.status, "HTTP/1.0 302 Redirection");
  EXPECT_NE(moved.headers.find("\r\nLocation: http://example.com/next\r\n"), std::string::npos);
}

TEST_F(ZwsProcessTest, AccessLogHasOneLinePerRequest) {
  StartServer();
  Request("GET /a.txt HTTP/1.0\r\n\r\n");
  Request("GET /missing\"\\ HTTP/1.0\r\n\r\n");
  Request("PUT /a.txt HTTP/1.0\r\n\r\n");
  // A line is logged only after its client has been answered, so the file is read once the server
  // has ended.
  StopServer(SIGTERM);
  std::string log = ReadFile(home_ + "/logs/NC.log");
  std::istringstream lines(log);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 3u) << log;
  const char* tails[] = {
      R"( "GET /a\.txt HTTP/1\.0" 200 5)",
      R"( "GET /missing\\"\\\\ HTTP/1\.0" 404 0)",
      R"( "PUT /a\.txt HTTP/1\.0" 501 0)",
  };
  // A connection logs once its client has been answered and its host name
  // looked up, so consecutive requests may be logged in either order.
  for (const char* tail : tails) {
    // The first field may be an address or a looked-up name. The space before the closing bracket
    // is part of the expected format.
    std::regex line(std::string(R"(^\S+ - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d \])") +
                    tail + "$");
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [&](const std::string& logged) { return std::regex_match(logged, line); }),
              1)
        << tail << "\n" << log;
  }
}

// A stop signal is obeyed within seconds whatever the clients do: heads and
// bodies that trickle in, and a program that ignores SIGTERM (it and what it
// started are killed).
TEST_F(ZwsProcessTest, StopsWithinFiveSecondsUnderSlowClientsAndAStubbornProgram) {
  // The query string holds no "=", so it reaches the script as its argument $1, here the test's
  // directory. An ignored signal stays ignored in child processes, so sleep disregards SIGTERM
  // too. The file "shell" is written last; once it has content, "sleeper" is there as well.
  Script("stubborn.exe",
         "trap '' TERM\nsleep 60 &\necho $! > \"$1/sleeper\"\necho $$ > \"$1/shell\"\nwait\n");
  StartServer();
  std::vector<int> slow;
  // Fewer than one address may hold, so that the program's request is run.
  for (int i = 0; i < 40; ++i) {
    int fd = Connect();
    // Half stop inside their head, half inside a long body.
    std::string start = i % 2 == 0 ? "GET /a.txt HTTP/1.0\r\nX-Slow: "
                                   : "POST /a.txt HTTP/1.0\r\nContent-Length: 1000000\r\n\r\nb";
    ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  int program = Connect();
  std::string run = "GET /cgi/stubborn.exe?" + home_ + " HTTP/1.0\r\n\r\n";
  ::send(program, run.data(), run.size(), MSG_NOSIGNAL);
  auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (ReadFile(home_ + "/shell").empty() && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  // This must hold before the next lines, since std::stoi throws on an empty string.
  ASSERT_FALSE(ReadFile(home_ + "/sleeper").empty());
  pid_t sleeper = std::stoi(ReadFile(home_ + "/sleeper"));
  pid_t shell = std::stoi(ReadFile(home_ + "/shell"));
  // Keep the slow clients trickling while the server stops.
  for (int fd : slow) ::send(fd, "b", 1, MSG_NOSIGNAL);

  milliseconds took = StopServer(SIGTERM);
  EXPECT_GE(took.count(), 0) << "not stopped within 5 seconds";
  EXPECT_TRUE(WIFEXITED(exit_status_) && WEXITSTATUS(exit_status_) == 0);
  for (pid_t pid : {shell, sleeper}) {
    // Orphans are reaped by the system's own reaper a moment later.
    auto gone_by = steady_clock::now() + std::chrono::seconds(5);
    // Signal 0 only asks whether the process exists, and it also succeeds for one that has ended
    // but is not yet reaped. Hence the wait before the final check.
    while (::kill(pid, 0) == 0 && steady_clock::now() < gone_by) {
      std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_NE(::kill(pid, 0), 0) << "process " << pid << " still runs";
  }
  for (int fd : slow) ::close(fd);
  ::close(program);
}

TEST_F(ZwsProcessTest, OtherCommandLineOutsideAServiceSaysWhyItEnds) {
  int err[2];
  // Standard output and standard error share this pipe, so the message is found on whichever the
  // program uses.
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], 1);
    ::dup2(err[1], 2);
    std::string home = "ZWS_HOME=" + home_;
    const char* env[] = {home.c_str(), "ZWS_SERVICE_MANAGER=own", nullptr};
    const char* argv[] = {ZWS_PROGRAM, "serve", nullptr};
    ::execve(ZWS_PROGRAM, const_cast<char**>(argv), const_cast<char**>(env));
    ::_exit(127);
  }
  ::close(err[1]);
  std::string said;
  char buffer[256];
  // The read ends only when every write end is closed, which is why the parent closed its own
  // first. Reading before waitpid also keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  // The value 1 tells the program's own refusal from the 127 of a failed exec.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // rfind with position 0 tests only the start of the text, so nothing may be printed before this
  // message.
  EXPECT_EQ(said.rfind("zws: \"serve\" is the service's command line", 0), 0u) << said;
  EXPECT_NE(said.find("\"zws application\" serves in the foreground"), std::string::npos) << said;
}

}  // namespace
