#include "platform/service/service_control.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of the helper throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before the mode is set. A script still open for writing could not be executed.
void WriteFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

// Polls every 10 ms. The deadline is looked at only after a failed check, so a condition that
// already holds succeeds even with `ms` at 0. The steady clock keeps changes of the wall clock out
// of the timeout.
template <typename Condition>
bool WaitFor(Condition condition, int ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// Gives each test its own directory, so all of them can register the same name "Svc" without
// meeting each other's files.
class ServiceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer and
    // not a literal.
    std::string pattern = (fs::temp_directory_path() / "svcXXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  void TearDown() override {
    // Killing comes before the blocking waitpid, which would otherwise last as long as the sleep.
    // A test that has reaped a child itself must take it off this list, because the freed id may
    // by then belong to another process.
    for (pid_t pid : children_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    // The environment outlives the fixture: a name left set here would let a later test in the
    // same process connect when it expects a refusal.
    unsetenv("ZWS_SERVICE_NAME");
    unsetenv("ZWS_SERVICE_MANAGER");
    unsetenv("NOTIFY_SOCKET");
    fs::remove_all(dir_);
  }

  // The space in "X=a b" is deliberate input: the value must come through the registration file
  // and the started program's environment in one piece.
  ServiceConfig Config(const std::string& module) {
    ServiceConfig config;
    config.name = "Svc";
    config.display_name = "Test Service";
    config.module_path = module;
    config.environment = {"ZWS_HOME=" + dir_, "X=a b"};
    return config;
  }

  // A child that sleeps until killed; it stays our child, so the test can
  // tell how it ended.
  pid_t Sleeper() {
    pid_t pid = ::fork();
    if (pid == 0) {
      // A blocked signal stays blocked across fork and exec. With the mask emptied, a signal sent
      // to the sleeper takes effect at once, which the tests rely on to see whether one arrived.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children_.push_back(pid);
    return pid;
  }

  std::string dir_;
  std::vector<pid_t> children_;
};

TEST_F(ServiceControlTest, OwnManagerRegistersOneServicePerName) {
  // A directory that does not exist is refused when the manager is opened, not at the first
  // registration.
  EXPECT_EQ(OpenOwnServiceManager(dir_ + "/missing"), nullptr);
  auto manager = OpenOwnServiceManager(dir_);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->OpenService("Svc"), nullptr);

  ASSERT_NE(manager->CreateService(Config("/bin/true")), nullptr);
  std::string registration = ReadFile(dir_ + "/Svc.svc");
  // The file is compared as exact text, so the order of the keys counts. Each environment entry
  // has a line of its own, and the expected prefix stops right after "Id=".
  std::string expected = "Name=Svc\nDisplayName=Test Service\nModulePath=/bin/true\nManager=own\n"
                         "Environment=ZWS_HOME=" + dir_ + "\nEnvironment=X=a b\nId=";
  EXPECT_EQ(registration.substr(0, expected.size()), expected);
  // The id is not predictable, so just its length is checked: 17 characters remain after "Id=",
  // any line end included.
  EXPECT_EQ(registration.size(), expected.size() + 17) << registration;
  // Cleared first, so that EEXIST can only have been set by the call that follows.
  errno = 0;
  EXPECT_EQ(manager->CreateService(Config("/bin/true")), nullptr);
  EXPECT_EQ(errno, EEXIST);

  ServiceConfig bad = Config("/bin/true");
  bad.name = "Other";
  // The file has one entry per line. Written as it stands, this value would end its line and add
  // "State=4" as a line of its own.
  bad.environment.push_back("Y=1\nState=4");
  EXPECT_EQ(manager->CreateService(bad), nullptr);
  // A relative module path is refused, since it would mean a different program depending on the
  // working directory.
  bad = Config("bin/true");
  bad.name = "Other";
  EXPECT_EQ(manager->CreateService(bad), nullptr);
  bad = Config("/bin/true");
  // The name becomes part of a file name, so "../Other" would place the registration outside the
  // manager's directory.
  bad.name = "../Other";
  EXPECT_EQ(manager->CreateService(bad), nullptr);
  EXPECT_FALSE(fs::exists(dir_ + "/Other.svc"));

  auto service = manager->OpenService("Svc");
  ASSERT_NE(service, nullptr);
  ServiceStatus status;
  ASSERT_TRUE(service->QueryStatus(&status));
  EXPECT_EQ(status.current_state, kServiceStopped);
  // A stopped service has no process to receive the control, so the call reports failure.
  EXPECT_FALSE(service->Control(kServiceControlStop, &status));
  EXPECT_TRUE(service->Delete());
  EXPECT_FALSE(fs::exists(dir_ + "/Svc.svc"));
  EXPECT_EQ(manager->OpenService("Svc"), nullptr);
}

TEST_F(ServiceControlTest, StartRunsTheProgramDetachedWithOnlyItsOwnEnvironment) {
  // The script writes "ready" last, so once that file exists the others are complete. Its relative
  // file names land in the working directory it was started in. The final exec turns the shell
  // into sleep under the same process id, so the id in the status stays valid.
  WriteFile(dir_ + "/prog",
            "#!/bin/sh\nenv > env.txt\npwd > pwd.txt\ncat /proc/$$/stat > stat.txt\n"
            "ls -l /proc/$$/fd > fd.txt\necho done > ready\nexec sleep 30\n",
            fs::perms(0755));
  auto manager = OpenOwnServiceManager(dir_);
  ASSERT_NE(manager, nullptr);
  auto service = manager->CreateService(Config(dir_ + "/prog"));
  ASSERT_NE(service, nullptr);
  // Set just around the start: if the caller's environment were handed on, the name would show up
  // in env.txt.
  setenv("SECRET_OF_THE_CALLER", "1", 1);
  ASSERT_TRUE(service->Start());
  unsetenv("SECRET_OF_THE_CALLER");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ + "/ready"); }));

  ServiceStatus status;
  ASSERT_TRUE(service->QueryStatus(&status));
  // The script never reports a status, so the service stays in start-pending although its process
  // is running.
  EXPECT_EQ(status.current_state, kServiceStartPending);
  pid_t pid = status.process_id;
  ASSERT_GT(pid, 0);
  errno = 0;
  EXPECT_FALSE(service->Start());
  EXPECT_EQ(errno, EALREADY);
  // Nothing is signalled before the program says it runs.
  EXPECT_FALSE(service->Control(kServiceControlStop, &status));
  // errno still held EALREADY from the second start, so EAGAIN here proves that the refused
  // control set it.
  EXPECT_EQ(errno, EAGAIN);

  std::set<std::string> environment;
  std::istringstream lines(ReadFile(dir_ + "/env.txt"));
  for (std::string line; std::getline(lines, line);) {
    // What the shell adds by itself.
    if (line.rfind("PWD=", 0) == 0 || line.rfind("SHLVL=", 0) == 0 || line.rfind("_=", 0) == 0) {
      continue;
    }
    environment.insert(line);
  }
  // Compared as a set, because the order in which env prints is of no concern. The two ZWS_SERVICE
  // names are added by the manager; the other two come from the configuration.
  EXPECT_EQ(environment, (std::set<std::string>{"ZWS_HOME=" + dir_, "X=a b",
                                                "ZWS_SERVICE_NAME=Svc",
                                                "ZWS_SERVICE_MANAGER=own"}));
  EXPECT_EQ(ReadFile(dir_ + "/pwd.txt"), dir_ + "\n");
  // Fields after the command name: state, parent, group, session.
  std::string stat = ReadFile(dir_ + "/stat.txt");
  // The command name stands in parentheses and may itself contain spaces or a parenthesis, so the
  // split is made after the last one. "12 (sh) S 1 12 12" leaves "S 1 12 12".
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, parent, group, session;
  fields >> state >> parent >> group >> session;
  EXPECT_EQ(session, std::to_string(pid)) << "the program leads a session of its own";
  std::string fds = ReadFile(dir_ + "/fd.txt");
  // The listing shows what each descriptor points to, so a socket or pipe inherited from the test
  // process would appear here by its type.
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("pipe:"), std::string::npos) << fds;
  EXPECT_NE(fds.find("0 -> /dev/null"), std::string::npos) << fds;
  EXPECT_NE(fds.find("2 -> /dev/null"), std::string::npos) << fds;

  // Killed without a word: the status reads stopped, zombie or not.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Polled, because the process may take a moment to die after kill returns. Each round queries
  // again, and the last answer stays in `status` for the checks below.
  ASSERT_TRUE(WaitFor([&] {
    service->QueryStatus(&status);
    return status.current_state == kServiceStopped;
  }));
  EXPECT_EQ(status.exit_code, kServiceExitAborted);
  EXPECT_EQ(status.process_id, 0);
  // And the file, which an operator reads, says so too from that look on.
  const std::string file = ReadFile(dir_ + "/Svc.state");
  EXPECT_EQ(file.rfind("State=1\nPid=0\n", 0), 0u) << file;
  EXPECT_TRUE(service->Delete());
  EXPECT_FALSE(fs::exists(dir_ + "/Svc.state"));
}

// A process id can be reused, so a recorded id is believed only together with the start time of
// the process. The test forges the state file around a live child to show both outcomes.
TEST_F(ServiceControlTest, ControlsReachOnlyTheProcessTheStatusNames) {
  auto manager = OpenOwnServiceManager(dir_);
  auto service = manager->CreateService(Config("/bin/true"));
  ASSERT_NE(service, nullptr);
  pid_t victim = Sleeper();
  // The start time must be readable before it is used, as 0 is one of the wrong values tried
  // below.
  ASSERT_TRUE(WaitFor([&] { return GetProcessStartTime(victim) != 0; }));
  unsigned long long started = GetProcessStartTime(victim);
  // Writes a running state that names the victim with a start time of choice. If the victim
  // started at 9000, a file with 9001 must read as stopped and one with 9000 as running.
  auto write_state = [&](unsigned long long start_time) {
    WriteFile(dir_ + "/Svc.state", "State=4\nPid=" + std::to_string(victim) +
                                       "\nStarted=" + std::to_string(start_time) +
                                       "\nCheckPoint=0\nWaitHint=0\nExitCode=0\n");
  };

  // The id now belongs to another process than the one recorded (or the
  // recorded one had ended before its start time could be read).
  ServiceStatus status;
  for (unsigned long long wrong : {started + 1, 0ULL}) {
    write_state(wrong);
    ASSERT_TRUE(service->QueryStatus(&status));
    EXPECT_EQ(status.current_state, kServiceStopped) << wrong;
  }
  write_state(started + 1);
  EXPECT_FALSE(service->Control(kServiceControlStop, &status));
  EXPECT_FALSE(service->Control(kServiceControlReload, &status));
  // A signal sent by mistake needs a moment to end the victim. After that, waitpid with WNOHANG
  // returns 0 while the child lives and its id if it has died.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(::waitpid(victim, nullptr, WNOHANG), 0) << "a stranger was signalled";

  write_state(started);
  ASSERT_TRUE(service->QueryStatus(&status));
  EXPECT_EQ(status.current_state, kServiceRunning);
  EXPECT_EQ(status.process_id, victim);
  // An unknown control number is refused even while the service runs. The victim must survive this
  // call, because the reload below has to be what ends it.
  EXPECT_FALSE(service->Control(77, &status));
  // Reload arrives as SIGHUP. The sleeper has no handler for it and dies, so its wait status names
  // the signal that was sent.
  ASSERT_TRUE(service->Control(kServiceControlReload, &status));
  int wait_status = 0;
  ASSERT_EQ(::waitpid(victim, &wait_status, 0), victim);
  // The victim is reaped already, so TearDown must not signal its id again.
  children_.clear();
  EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGHUP);
}

TEST_F(ServiceControlTest, ConnectionNeedsItsNameARegistrationAndNoRunningTwin) {
  auto manager = OpenOwnServiceManager(dir_);
  auto service = manager->CreateService(Config("/bin/true"));
  setenv("ZWS_SERVICE_MANAGER", "own", 1);
  // The manager variable alone is not enough: without ZWS_SERVICE_NAME the process counts as not
  // started by a manager.
  EXPECT_EQ(ServiceConnection::Connect(dir_, "Svc"), nullptr) << "started by hand";
  setenv("ZWS_SERVICE_NAME", "Other", 1);
  EXPECT_EQ(ServiceConnection::Connect(dir_, "Svc"), nullptr);
  setenv("ZWS_SERVICE_NAME", "Svc", 1);
  EXPECT_EQ(ServiceConnection::Connect(dir_ + "/missing", "Svc"), nullptr);

  auto connection = ServiceConnection::Connect(dir_, "Svc");
  ASSERT_NE(connection, nullptr);
  // The first connection holds a lock, which turns down a second one even from the same process.
  EXPECT_EQ(ServiceConnection::Connect(dir_, "Svc"), nullptr) << "a second service process";

  ServiceStatus reported;
  reported.current_state = kServiceStartPending;
  reported.check_point = 1;
  reported.wait_hint = 3000;
  ASSERT_TRUE(connection->SetStatus(reported));
  // The connection adds the id and start time of its own process to the report. These are the two
  // values by which a manager later recognises the process.
  std::string pid = std::to_string(::getpid());
  std::string started = std::to_string(GetProcessStartTime(::getpid()));
  EXPECT_EQ(ReadFile(dir_ + "/Svc.state"), "State=2\nPid=" + pid + "\nStarted=" + started +
                                               "\nCheckPoint=1\nWaitHint=3000\nExitCode=0\n");
  ServiceStatus status;
  ASSERT_TRUE(service->QueryStatus(&status));
  EXPECT_EQ(status.current_state, kServiceStartPending);
  EXPECT_EQ(status.wait_hint, 3000);

  // Once the registration is deleted, the old service reports nothing more,
  // even into a new registration of the same name.
  ASSERT_TRUE(service->Delete());
  // Both registrations are called "Svc", so the connection must tell them apart by something other
  // than the name, or its report would land in the new one.
  ASSERT_NE(manager->CreateService(Config("/bin/true")), nullptr);
  reported.current_state = kServiceRunning;
  EXPECT_FALSE(connection->SetStatus(reported));
  EXPECT_FALSE(fs::exists(dir_ + "/Svc.state"));

  // The old connection has to go first, as the lock would still be held while it exists.
  connection.reset();
  EXPECT_NE(ServiceConnection::Connect(dir_, "Svc"), nullptr) << "the lock went with the first";
}

// Writes what a signalfd would deliver for `signal`.
void SendFakeSignal(int fd, int signal) {
  signalfd_siginfo info{};
  info.ssi_signo = static_cast<uint32_t>(signal);
  // The record is far smaller than PIPE_BUF, so it enters the pipe whole and the reader never sees
  // half of one. ASSERT leaves just this helper on failure, not the calling test.
  ASSERT_EQ(::write(fd, &info, sizeof info), static_cast<ssize_t>(sizeof info));
}

TEST_F(ServiceControlTest, DispatcherHoldsSignalsUntilTheServiceRuns) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Built directly instead of through Connect, so no registration and no environment variable is
  // needed to test the dispatcher.
  ServiceConnection connection({}, UniqueFd());
  std::mutex mutex;
  std::vector<int> controls;
  // Returns a copy taken under the lock. The callback waits below while controls arrive, so the
  // handler has to run on another thread.
  auto seen = [&] {
    std::lock_guard lock(mutex);
    return controls;
  };
  bool ran = false;
  connection.RunDispatcher(fds[0], [&] {
    ServiceStatus status;
    status.current_state = kServiceStartPending;
    connection.SetStatus(status);
    connection.RegisterHandler([&](int control) {
      std::lock_guard lock(mutex);
      controls.push_back(control);
    });
    SendFakeSignal(fds[1], SIGHUP);
    // Shows that something does not happen, so it has to wait a while: an early delivery would
    // have reached the handler within this time.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(seen().empty()) << "a control reached a service still starting";
    status.current_state = kServiceRunning;
    connection.SetStatus(status);
    // The held reload is delivered once the service reports running; it is delayed, not lost.
    EXPECT_TRUE(WaitFor([&] { return seen() == std::vector<int>{kServiceControlReload}; }));
    // SIGINT and SIGTERM both become a stop, and the second is not folded into the first: one
    // reload and two stops make three entries.
    SendFakeSignal(fds[1], SIGINT);
    SendFakeSignal(fds[1], SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return seen().size() == 3; }));
    ran = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(seen(), (std::vector<int>{kServiceControlReload, kServiceControlStop,
                                      kServiceControlStop}));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(ServiceControlTest, NotifySinkSaysReadyThenStopping) {
  for (bool abstract : {false, true}) {
    // A leading "@" in NOTIFY_SOCKET names a socket in Linux's abstract namespace, which has no
    // file. In the address itself that first byte must be zero.
    std::string path = abstract ? "@zws-notify-test-" + std::to_string(::getpid())
                                : dir_ + "/notify";
    UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (abstract) address.sun_path[0] = '\0';
    // The length covers exactly the name, without a terminator. In the abstract namespace trailing
    // zero bytes count as part of the name, so the full structure size would bind a different
    // address.
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size())),
              0);
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
    std::unique_ptr<ServiceStatusSink> sink = OpenNotifySink();
    ASSERT_NE(sink, nullptr);
    // Five reports give two messages: start-pending sends nothing, the second running is not
    // repeated, and stopped adds nothing after stop-pending. Reports that send nothing still
    // return true.
    for (int state : {kServiceStartPending, kServiceRunning, kServiceRunning, kServiceStopPending,
                      kServiceStopped}) {
      ServiceStatus status;
      status.current_state = state;
      EXPECT_TRUE(sink->Report(status));
    }
    std::vector<std::string> got;
    char buffer[256];
    // Each recv takes one datagram, so messages stay separate. The socket does not block, so an
    // empty queue gives -1 and ends the loop.
    for (ssize_t n; (n = ::recv(socket.get(), buffer, sizeof buffer, 0)) > 0;) {
      got.emplace_back(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"READY=1", "STOPPING=1"})) << path;
  }
  unsetenv("NOTIFY_SOCKET");
  EXPECT_EQ(OpenNotifySink(), nullptr);
}

// systemctl as seen by the manager: every call recorded, "show" answered
// with the state the test sets.
struct FakeSystemctl {
  std::vector<std::string> calls;
  std::string active_state = "inactive";
  SystemctlRunner Runner() {
    // The runner keeps a pointer to this object, so the object must stay in place and outlive each
    // manager that uses the runner. Arguments are joined by spaces, giving entries such as "enable
    // Svc.service".
    return [this](const std::vector<std::string>& arguments, std::string* output) {
      std::string call;
      for (const std::string& argument : arguments) call += (call.empty() ? "" : " ") + argument;
      calls.push_back(call);
      if (arguments[0] == "show" && output != nullptr) {
        *output = "ActiveState=" + active_state + "\nMainPID=" +
                  (active_state == "inactive" ? "0" : "4242") + "\nExecMainStatus=3\n";
      }
      return 0;
    };
  }
};

TEST_F(ServiceControlTest, SystemdManagerWritesTheUnitAndCallsSystemctl) {
  fs::create_directories(dir_ + "/units");
  fs::create_directories(dir_ + "/home");
  FakeSystemctl fake;
  SystemdOptions options;
  options.unit_directory = dir_ + "/units";
  options.runner = fake.Runner();
  auto manager = OpenSystemdServiceManager(dir_ + "/home", options);
  ASSERT_NE(manager, nullptr);
  EXPECT_STREQ(manager->kind(), "systemd");

  // systemd refuses to run a program whose path holds a quote or a
  // backslash: no unit is written for one.
  for (const char* module : {"/usr/local/bin/z\"ws", "/usr/local/bin/z\\ws", "/opt/it's/zws"}) {
    EXPECT_EQ(manager->CreateService(Config(module)), nullptr) << module;
  }
  fs::create_directories(dir_ + "/quo\"te");
  // Here the program path is fine and the quote sits in the server directory, which must be
  // refused as well.
  EXPECT_EQ(OpenSystemdServiceManager(dir_ + "/quo\"te", options)->CreateService(Config("/bin/true")),
            nullptr);
  // The refusals come before any effect: no systemctl call and no file in the unit directory.
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(fs::is_empty(dir_ + "/units"));

  // The service's user and its group, and the one capability only for a
  // port below the unprivileged ones.
  ServiceConfig low = Config("/usr/local/bin/zws");
  low.user = "nobody";
  low.bind_low_port = true;
  auto service = manager->CreateService(low);
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(service->Start());
  // The order matters: systemd has to reload before it knows the new unit and can enable it. Start
  // asks for the state before it starts anything.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"daemon-reload", "enable Svc.service",
                                                  "show --property=ActiveState --property=MainPID "
                                                  "--property=ExecMainStatus Svc.service",
                                                  "start --no-block Svc.service"}));
  std::string unit = ReadFile(dir_ + "/units/Svc.service");
  // Lines are looked for one by one, so their order is free. "Group=nogroup" assumes a host where
  // that is the primary group of the user nobody.
  for (const char* line :
       {"Type=notify\n", "ExecStart=\"/usr/local/bin/zws\"\n",
        "ExecReload=/bin/kill -HUP $MAINPID\n", "KillMode=process\n", "TimeoutStopSec=30\n",
        "Restart=on-failure\n", "RestartSec=2\n",
        "AmbientCapabilities=CAP_NET_BIND_SERVICE\n", "WantedBy=multi-user.target\n",
        "User=nobody\n", "Group=nogroup\n"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << line << "\n" << unit;
  }
  ServiceConfig high = low;
  high.bind_low_port = false;
  EXPECT_EQ(BuildSystemdUnit(high, dir_, "nobody").find("AmbientCapabilities"), std::string::npos);
  EXPECT_NE(unit.find("\"ZWS_SERVICE_NAME=Svc\" \"ZWS_SERVICE_MANAGER=systemd\""),
            std::string::npos);
  EXPECT_EQ(fs::status(dir_ + "/units/Svc.service").permissions(), fs::perms(0644));
  EXPECT_EQ(manager->CreateService(Config("/usr/local/bin/zws")), nullptr);

  // The service of one server directory is not another's.
  fs::create_directories(dir_ + "/elsewhere");
  // Both managers share one unit directory, so the unit is found by name but must be recognised as
  // belonging to the other server directory.
  EXPECT_EQ(OpenSystemdServiceManager(dir_ + "/elsewhere", options)->OpenService("Svc"), nullptr);

  struct Case {
    const char* active_state;
    int state;
  };
  // Six systemd states fold into four: reloading still counts as running, and failed counts as
  // stopped.
  for (Case c : {Case{"active", kServiceRunning}, Case{"reloading", kServiceRunning},
                 Case{"activating", kServiceStartPending},
                 Case{"deactivating", kServiceStopPending}, Case{"failed", kServiceStopped},
                 Case{"inactive", kServiceStopped}}) {
    fake.active_state = c.active_state;
    ServiceStatus status;
    ASSERT_TRUE(service->QueryStatus(&status));
    EXPECT_EQ(status.current_state, c.state) << c.active_state;
    EXPECT_EQ(status.exit_code, 3);
  }

  fake.active_state = "activating";
  fake.calls.clear();
  ServiceStatus status;
  // A stop during activation is refused. The list of controls below, which holds no earlier stop,
  // shows that systemctl was not asked either.
  EXPECT_FALSE(service->Control(kServiceControlStop, &status));
  fake.active_state = "active";
  EXPECT_TRUE(service->Control(kServiceControlReload, &status));
  EXPECT_TRUE(service->Control(kServiceControlStop, &status));
  EXPECT_EQ(status.process_id, 4242);
  std::vector<std::string> controls;
  for (const std::string& call : fake.calls) {
    // Status queries are dropped from the comparison, so the test does not depend on how often the
    // manager looks at the state.
    if (call.rfind("show", 0) != 0) controls.push_back(call);
  }
  EXPECT_EQ(controls, (std::vector<std::string>{"reload --no-block Svc.service",
                                                "stop --no-block Svc.service"}));

  fake.calls.clear();
  auto opened = manager->OpenService("Svc");
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->Delete());
  // Disable needs the unit file still in place, while the reload comes last so that systemd
  // forgets it.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"disable Svc.service", "daemon-reload"}));
  EXPECT_FALSE(fs::exists(dir_ + "/units/Svc.service"));
}

// systemd's own verifier accepts the unit for server directories whose
// names need every kind of escape, with the program inside them.
TEST_F(ServiceControlTest, UnitPassesSystemdVerification) {
  if (::access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "no systemd-analyze";
  // The space tests quoting, the percent sign systemd's specifiers, and the dollar sign its
  // variable expansion. The display name carries a percent sign too.
  for (std::string name : {"a b%c", "d$e f"}) {
    fs::path home = fs::path(dir_) / name;
    fs::path units = fs::path(dir_) / "units";
    fs::create_directories(home);
    fs::create_directories(units);
    // The verifier complains about a program that does not exist, so a real executable is put at
    // the path the unit names.
    fs::copy_file("/bin/true", home / "zws");
    ServiceConfig config;
    config.name = "VelkarWebServer";
    config.display_name = "Velkar Web Server 100%";
    config.module_path = (home / "zws").string();
    config.environment = {"ZWS_HOME=" + home.string(), "TZ=JST-9"};
    WriteFile(units / "VelkarWebServer.service",
              BuildSystemdUnit(config, home.string(), "root"));
    std::string command = "/usr/bin/systemd-analyze verify '" +
                          (units / "VelkarWebServer.service").string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    // Read to the end before pclose, so the verifier can write all it has to say before its exit
    // status is taken.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
    int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << said;
    // Even a warning with exit status 0 fails the test, because standard error is read along with
    // the output.
    EXPECT_EQ(said, "") << name;
    fs::remove_all(units);
  }
}

}  // namespace
}  // namespace platform
