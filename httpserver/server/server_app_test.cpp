/*
 * Runs CServerApp inside the test process, as a service and in control-file mode, and checks the
 * console question of CServiceControl. The fixture gives each test a temporary home directory, a
 * free loopback port and a pipe whose read end the app takes for its stop-signal descriptor; the
 * tests write signal records to the other end. Where a test must act while the app runs, the app
 * gets a thread of its own. The home and address are process-wide environment variables, so these
 * tests cannot run side by side in one process.
 */
#include "httpserver/server/server_app.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Polls every 10 ms on the calling thread. The condition is tested before the deadline, so one
// that already holds returns true without sleeping.
template <typename Condition>
bool WaitFor(Condition condition, int ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A loopback listener; port 0 takes a free one.
platform::UniqueFd Listen(int port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(port);
  ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd.get(), 1);
  return fd;
}

// Learns which port the kernel chose after a bind to port 0.
int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// A completed connect is enough; no request is sent.
bool Answers(int port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(port);
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Writes a record shaped like those read from a signalfd, with just the signal number filled in. A
// failed ASSERT_EQ leaves this helper but not the calling test.
void SendFakeSignal(int fd, int signal) {
  signalfd_siginfo info{};
  info.ssi_signo = static_cast<uint32_t>(signal);
  ASSERT_EQ(::write(fd, &info, sizeof info), static_cast<ssize_t>(sizeof info));
}

// Reports arrive from the app's threads while the test thread reads them, so the methods lock and
// reports() hands out a copy. last_state() is 0 until the first report.
class Recorder : public platform::ServiceStatusSink {
 public:
  bool Report(const platform::ServiceStatus& status) override {
    std::lock_guard lock(mutex_);
    reports_.push_back(status);
    return true;
  }
  std::vector<platform::ServiceStatus> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  int last_state() {
    std::lock_guard lock(mutex_);
    return reports_.empty() ? 0 : reports_.back().current_state;
  }

 private:
  std::mutex mutex_;
  std::vector<platform::ServiceStatus> reports_;
};

// state, checkpoint, wait hint, exit code, controls accepted
using Report = std::tuple<int, int, int, int, int>;
// Tuples compare and list easily in EXPECT_EQ; service_specific_exit_code is left out.
std::vector<Report> Flatten(const std::vector<platform::ServiceStatus>& reports) {
  std::vector<Report> flat;
  for (const auto& r : reports) {
    flat.emplace_back(r.current_state, r.check_point, r.wait_hint, r.exit_code,
                      r.controls_accepted);
  }
  return flat;
}
// CServiceControl::ReportStatus sets this for every state except start-pending, which accepts
// nothing.
constexpr int kStopAndShutdown = platform::kServiceAcceptStop | platform::kServiceAcceptShutdown;

class ServerAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zwsappXXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string.
    home_ = mkdtemp(pattern.data());
    setenv("ZWS_HOME", home_.c_str(), 1);
    setenv("ZWS_ADDRESS", "127.0.0.1", 1);
    ASSERT_EQ(::pipe(signals_), 0);
    // The probe closes when SetUp returns, which frees the port for the server.
    platform::UniqueFd probe = Listen(0);
    port_ = PortOf(probe.get());
    WriteIni(port_);
  }
  void TearDown() override {
    ::close(signals_[0]);
    ::close(signals_[1]);
    unsetenv("ZWS_HOME");
    unsetenv("ZWS_ADDRESS");
    // Cleared after every test, so that a socket path set by one does not reach the next.
    unsetenv("NOTIFY_SOCKET");
    fs::remove_all(home_);
  }
  void WriteIni(int port) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test sends the signal to reload it.
    std::ofstream(home_ + "/zws.ini") << "[General]\nPort=" << port << "\nRoot=" << home_
                                      << "\nLogDir=" << home_ << "\n";
  }

  std::string home_;
  int port_ = 0;
  // [0] is the read end given to the app, [1] the end the tests write to.
  int signals_[2] = {-1, -1};
};

TEST_F(ServerAppTest, ServiceReportsStartRunningStopPendingAndStopped) {
  // A notification socket as systemd would offer one.
  std::string socket_path = home_ + "/notify";
  // Non-blocking, so that the loop draining it below ends once no datagram is left.
  platform::UniqueFd notify(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(notify.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  setenv("NOTIFY_SOCKET", socket_path.c_str(), 1);

  auto recorder = std::make_unique<Recorder>();
  // Taken before the move: the sinks own the recorder from then on, and this pointer serves only
  // while they live.
  Recorder* recorded = recorder.get();
  std::vector<std::unique_ptr<platform::ServiceStatusSink>> sinks;
  sinks.push_back(std::move(recorder));
  sinks.push_back(platform::OpenNotifySink());
  platform::ServiceConnection connection(std::move(sinks), platform::UniqueFd());
  CServerApp app(signals_[0]);
  int code = -1;
  std::thread service([&] { code = app.RunAsService(&connection); });

  ASSERT_TRUE(WaitFor([&] { return recorded->last_state() == platform::kServiceRunning; }));
  EXPECT_TRUE(Answers(port_));
  SendFakeSignal(signals_[1], SIGTERM);
  // The join comes before code and the reports are read, so both are final.
  service.join();
  EXPECT_EQ(code, 0);
  // The checkpoint counter advances only in pending states: start-pending takes 1, running shows 0
  // without resetting the counter, stop-pending takes 2, and stopped shows 0 again.
  EXPECT_EQ(Flatten(recorded->reports()),
            (std::vector<Report>{{platform::kServiceStartPending, 1, 3000, 0, 0},
                                 {platform::kServiceRunning, 0, 0, 0, kStopAndShutdown},
                                 {platform::kServiceStopPending, 2, 0, 0, kStopAndShutdown},
                                 {platform::kServiceStopped, 0, 0, 0, kStopAndShutdown}}));

  std::vector<std::string> notes;
  char buffer[256];
  for (ssize_t n; (n = ::recv(notify.get(), buffer, sizeof buffer, 0)) > 0;) {
    notes.emplace_back(buffer, static_cast<size_t>(n));
  }
  // Four status reports make only two notes; start-pending and stopped send none.
  EXPECT_EQ(notes, (std::vector<std::string>{"READY=1", "STOPPING=1"}));
}

TEST_F(ServerAppTest, ServiceFollowsAReloadAndStopsCleanlyOnABusyPort) {
  auto recorder = std::make_unique<Recorder>();
  Recorder* recorded = recorder.get();
  std::vector<std::unique_ptr<platform::ServiceStatusSink>> sinks;
  sinks.push_back(std::move(recorder));
  platform::ServiceConnection connection(std::move(sinks), platform::UniqueFd());
  CServerApp app(signals_[0]);
  std::thread service([&] { app.RunAsService(&connection); });
  ASSERT_TRUE(WaitFor([&] { return recorded->last_state() == platform::kServiceRunning; }));

  platform::UniqueFd probe = Listen(0);
  int next_port = PortOf(probe.get());
  // The probe only served to find a free number; the port must be released before the reload tries
  // to open it.
  probe.Reset();
  WriteIni(next_port);
  SendFakeSignal(signals_[1], SIGHUP);
  // (That the old port refuses is checked by the command-line test, on a
  // port no other test can be listening on meanwhile.)
  EXPECT_TRUE(WaitFor([&] { return Answers(next_port); }));

  // This listener stays open, so the reload cannot open its new port and the server ends by
  // itself; the join below needs no stop signal.
  platform::UniqueFd held = Listen(0);
  WriteIni(PortOf(held.get()));
  SendFakeSignal(signals_[1], SIGHUP);
  service.join();
  // Stop-pending is missing because only a stop control reports it, and the successful reload adds
  // no report.
  EXPECT_EQ(Flatten(recorded->reports()),
            (std::vector<Report>{{platform::kServiceStartPending, 1, 3000, 0, 0},
                                 {platform::kServiceRunning, 0, 0, 0, kStopAndShutdown},
                                 {platform::kServiceStopped, 0, 0, 0, kStopAndShutdown}}));
}

TEST_F(ServerAppTest, ServiceThatCannotOpenItsPortGoesStraightToStopped) {
  platform::UniqueFd held = Listen(0);
  WriteIni(PortOf(held.get()));
  auto recorder = std::make_unique<Recorder>();
  Recorder* recorded = recorder.get();
  std::vector<std::unique_ptr<platform::ServiceStatusSink>> sinks;
  sinks.push_back(std::move(recorder));
  platform::ServiceConnection connection(std::move(sinks), platform::UniqueFd());
  CServerApp app(signals_[0]);
  // Needs no second thread, since the busy port ends the run. The running state is never reported,
  // and the exit code stays 0 because ServiceMain counts this as a stop.
  EXPECT_EQ(app.RunAsService(&connection), 0);
  EXPECT_EQ(Flatten(recorded->reports()),
            (std::vector<Report>{{platform::kServiceStartPending, 1, 3000, 0, 0},
                                 {platform::kServiceStopped, 0, 0, 0, kStopAndShutdown}}));
}

TEST_F(ServerAppTest, ControlFileModeMakesTheFileIgnoresHangUpsAndStopsOnTerm) {
  std::string control_file = home_ + "/zws.srv";
  CServerApp app(signals_[0]);
  app.set_control_file_poll_ms(20);
  EXPECT_EQ(app.RunServer(CHttpServer::RunMode::kControlFile), 1) << "no file: ends at once";

  std::ofstream(control_file) << "made by the manager";
  int code = -1;
  std::thread server([&] { code = app.RunServer(CHttpServer::RunMode::kControlFile); });
  // The server's own file is empty: the manager's was taken away first.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(control_file) && fs::file_size(control_file) == 0; }));
  EXPECT_TRUE(Answers(port_));
  SendFakeSignal(signals_[1], SIGHUP);
  // Ten polls of 20 ms, time enough for a wrongly obeyed hang-up to show.
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_TRUE(fs::exists(control_file));
  EXPECT_TRUE(Answers(port_)) << "a hang-up stopped the server";
  SendFakeSignal(signals_[1], SIGTERM);
  server.join();
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(control_file)) << "a stopped server left its file";

  // A file that is no longer the server's own stays.
  std::ofstream(control_file) << "made by the manager";
  std::thread again([&] { code = app.RunServer(CHttpServer::RunMode::kControlFile); });
  ASSERT_TRUE(WaitFor([&] { return fs::exists(control_file) && fs::file_size(control_file) == 0; }));
  // Later than the file system clock's tick, as any manager would be.
  std::this_thread::sleep_for(milliseconds(50));
  // Removing and creating makes a new file in place of the server's; the stop must then leave it
  // alone.
  fs::remove(control_file);
  std::ofstream(control_file) << "a new start";
  SendFakeSignal(signals_[1], SIGTERM);
  again.join();
  EXPECT_TRUE(fs::exists(control_file));
}

TEST_F(ServerAppTest, QuestionsTakeOkYOrYesInAnyCase) {
  struct Case {
    const char* input;
    bool ok;
  };
  // "ok" without a newline shows that end of input also ends an answer, "Yes\r\n" that a carriage
  // return is trimmed, and "okay" that the whole word must match.
  for (Case c : {Case{"ok\n", true}, Case{"OK\n", true}, Case{"y\n", true}, Case{"Yes\r\n", true},
                 Case{"  yes  \n", true}, Case{"ok", true}, Case{"no\n", false},
                 Case{"okay\n", false}, Case{"\n", false}, Case{"", false}}) {
    std::string input = c.input;
    // fmemopen may refuse a size of zero, so /dev/null supplies the immediate end of input.
    FILE* in = input.empty() ? std::fopen("/dev/null", "r")
                             : fmemopen(input.data(), input.size(), "r");
    char* said = nullptr;
    size_t said_size = 0;
    FILE* out = open_memstream(&said, &said_size);
    CServiceControl control;
    control.Init(CServerApp::kServiceName, CServerApp::kDisplayName);
    control.set_console(in, out, out);
    EXPECT_EQ(control.Ask("Do you really want to uninstall Velkar Web Server?"), c.ok) << c.input;
    // Closing the stream brings said up to date; the buffer then belongs to the test, which frees
    // it.
    std::fclose(out);
    std::fclose(in);
    // The newline after the question comes from Ask itself, which adds it when the input is not a
    // terminal.
    EXPECT_EQ(std::string(said), "Do you really want to uninstall Velkar Web Server? [OK/Cancel] \n");
    std::free(said);
  }
}

}  // namespace
