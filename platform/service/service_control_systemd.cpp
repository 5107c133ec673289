// The service manager on systemd: the registration is a unit file, and
// everything else is asked of systemctl, always as an argument vector.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "platform/files/file_system.h"
#include "platform/process/process.h"
#include "platform/service/service_control.h"
#include "platform/service/service_control_internal.h"

namespace platform {
namespace {

using service_internal::IsValidConfig;
using service_internal::IsValidServiceName;

// RunSystemctl spawns this path, and OpenSystemdServiceManager checks that it can be executed when
// the caller supplies no runner.
constexpr char kSystemctl[] = "/usr/bin/systemctl";
// Begins the first line of each unit, followed by the directory. OpenService compares that whole
// line, so after a change to this text, units already installed are no longer found.
constexpr char kDirectoryMark[] = "# zws server directory: ";

// Runs the real systemctl with a fixed environment and no input; its
// standard error stays ours, so its own explanations reach the user.
int RunSystemctl(const std::vector<std::string>& arguments, std::string* output) {
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  UniqueFd read_end, write_end;
  if (!null.valid() || !CreatePipe(&read_end, &write_end)) return -1;
  // The pipe's write end must block for systemctl.
  ::fcntl(write_end.get(), F_SETFL, ::fcntl(write_end.get(), F_GETFL) & ~O_NONBLOCK);
  SpawnOptions options;
  options.program = kSystemctl;
  options.arguments = {kSystemctl};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  // Writable arrays, because the environment is a list of char* rather than const char*. The C
  // locale keeps the output untranslated.
  static char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  static char locale[] = "LC_ALL=C";
  static char* const environment[] = {path, locale, nullptr};
  options.environment = environment;
  options.stdin_fd = null.get();
  options.stdout_fd = write_end.get();
  options.stderr_fd = 2;
  ChildProcess child;
  if (!child.Start(options)) return -1;
  // Our copy has to go before the reading starts: while any write end is open, the pipe never
  // reports end of file.
  write_end.Reset();
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  // Waits only after the reading, since a child blocked on a full pipe would never exit.
  child.WaitUntil(std::chrono::steady_clock::time_point::max());
  if (output != nullptr) *output = std::move(text);
  return child.exit_code();
}

// Escapes what systemd would expand in a setting: "%" specifiers.
std::string EscapeSpecifiers(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// One quoted word: "\\" and '"' escaped, "%" doubled. "$" stays: systemd
// takes it literally in a program path and in Environment= alike.
std::string QuoteWord(const std::string& text) {
  // The specifiers are doubled last, over the finished word. Neither pass adds characters the
  // other one escapes, so P=5%"a gives "P=5%%\"a" with its outer quotes.
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return EscapeSpecifiers(out + "\"");
}

// systemd refuses to run a program whose path holds a quote or a
// backslash, so neither the program nor its directory may.
bool IsRunnablePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (char c : path) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 paths
    // would be refused as control characters.
    if (c == '"' || c == '\'' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return false;
    }
  }
  // WorkingDirectory= is written without quotes, so a blank at the end would be lost there.
  return path.back() != ' ' && path.back() != '\t';
}

// Falls back to the decimal user id when the owner has no passwd entry, so an empty result means
// that stat failed. CreateService gives up on it.
std::string DirectoryOwner(const std::string& directory) {
  struct stat status{};
  if (::stat(directory.c_str(), &status) != 0) return "";
  if (passwd* entry = ::getpwuid(status.st_uid)) return entry->pw_name;
  return std::to_string(status.st_uid);
}

// Keeps no status of its own: each query asks the runner again. The unit name goes to systemctl,
// while the path serves for reading the user and for deleting.
class SystemdService : public Service {
 public:
  SystemdService(std::string unit_path, std::string unit, SystemctlRunner runner)
      : unit_path_(std::move(unit_path)), unit_(std::move(unit)), runner_(std::move(runner)) {}

  // On failure *status is left untouched, because it is reset only after the runner has succeeded.
  // Control relies on this for its second query.
  bool QueryStatus(ServiceStatus* status) override {
    std::string output;
    if (runner_({"show", "--property=ActiveState", "--property=MainPID",
                 "--property=ExecMainStatus", unit_},
                &output) != 0) {
      errno = EIO;
      return false;
    }
    *status = ServiceStatus();
    std::istringstream lines(output);
    // Lines are matched by key, so their order does not matter: "MainPID=812" splits into MainPID
    // and 812.
    for (std::string line; std::getline(lines, line);) {
      size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      std::string key = line.substr(0, equals), value = line.substr(equals + 1);
      if (key == "ActiveState") status->current_state = StateOf(value);
      else if (key == "MainPID") status->process_id = static_cast<pid_t>(std::atol(value.c_str()));
      else if (key == "ExecMainStatus") status->exit_code = std::atoi(value.c_str());
    }
    if (status->current_state == kServiceRunning ||
        status->current_state == kServiceStopPending) {
      status->controls_accepted = kServiceAcceptStop | kServiceAcceptShutdown;
    }
    // Only the process id is cleared. The exit code stays, so a stopped service still tells how
    // its main process ended.
    if (status->current_state == kServiceStopped) status->process_id = 0;
    return true;
  }

  bool Start() override {
    ServiceStatus status;
    if (!QueryStatus(&status)) return false;
    // A unit waiting for its automatic restart is "activating", which StateOf reads as start
    // pending, so it is refused here too.
    if (status.current_state != kServiceStopped) {
      errno = EALREADY;
      return false;
    }
    // With --no-block, success means that the job was queued, not that the service runs; a later
    // QueryStatus shows how it went.
    return Run({"start", "--no-block", unit_});
  }

  // The status is filled in before the control is looked at, so a caller refused with EINVAL or
  // EAGAIN still sees the current state.
  bool Control(int control, ServiceStatus* status) override {
    if (!QueryStatus(status)) return false;
    if (control == kServiceControlInterrogate) return true;
    const char* verb = control == kServiceControlStop ? "stop"
                       : control == kServiceControlReload ? "reload"
                                                          : nullptr;
    if (verb == nullptr) {
      errno = EINVAL;
      return false;
    }
    if (status->current_state != kServiceRunning) {
      errno = EAGAIN;
      return false;
    }
    if (!Run({verb, "--no-block", unit_})) return false;
    // The result is ignored because the request is already queued; if this query fails, *status
    // keeps the earlier answer. Even a good answer may still say running, as the job was not
    // waited for.
    QueryStatus(status);
    return true;
  }

  std::string user() const override {
    std::string text;
    if (!ReadWholeFile(unit_path_, &text)) return "";
    // The leading line break ties the match to the start of a line, and the key with it is 6
    // characters long, hence at + 6 for the value.
    size_t at = text.find("\nUser=");
    if (at == std::string::npos) return "";
    size_t end = text.find('\n', at + 6);
    std::string user;
    // Undoes EscapeSpecifiers: "a%%b" in the unit comes back as "a%b". Without a closing line
    // break, end is npos and the text size bounds the loop.
    for (size_t i = at + 6; i < end && i < text.size(); ++i) {
      user += text[i];
      if (text[i] == '%' && i + 1 < end && text[i + 1] == '%') ++i;  // a doubled "%"
    }
    return user;
  }

  // The unit is disabled while its file still exists, because systemctl reads the [Install]
  // section to find the links to remove. A failed disable does not keep the file from being
  // deleted. Nothing here stops a running service. False from the last step means that the file is
  // gone but systemd has not reloaded.
  bool Delete() override {
    Run({"disable", unit_});
    if (::unlink(unit_path_.c_str()) != 0) return false;
    return Run({"daemon-reload"});
  }

 private:
  static int StateOf(const std::string& active_state) {
    if (active_state == "active" || active_state == "reloading") return kServiceRunning;
    if (active_state == "activating") return kServiceStartPending;
    if (active_state == "deactivating") return kServiceStopPending;
    return kServiceStopped;  // inactive, failed, maintenance
  }
  // Each nonzero result, including the -1 of RunSystemctl when it cannot spawn, becomes EIO.
  bool Run(const std::vector<std::string>& arguments) {
    if (runner_(arguments, nullptr) == 0) return true;
    errno = EIO;
    return false;
  }

  std::string unit_path_;
  std::string unit_;
  SystemctlRunner runner_;
};

class SystemdManager : public ServiceManager {
 public:
  SystemdManager(std::string directory, SystemdOptions options)
      : directory_(std::move(directory)), options_(std::move(options)) {
    // Services receive their own copy of the runner, so they do not depend on the manager staying
    // alive.
    if (!options_.runner) options_.runner = RunSystemctl;
  }

  // The unit appears under its final name only when complete, and a unit already there is never
  // overwritten. The directory must pass the same path check as the program, since it is written
  // into the unit as well.
  std::unique_ptr<Service> CreateService(const ServiceConfig& config) override {
    if (!IsValidServiceName(config.name) || !IsValidConfig(config) ||
        !IsRunnablePath(config.module_path) || !IsRunnablePath(directory_)) {
      errno = EINVAL;
      return nullptr;
    }
    std::string user = config.user.empty() ? DirectoryOwner(directory_) : config.user;
    if (user.empty()) return nullptr;
    std::string path = UnitPath(config.name);
    // The temporary file lies beside the final one because a hard link cannot cross file systems.
    std::string temp = path + ".~" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (!ReplaceFile(temp, BuildSystemdUnit(config, directory_, user))) return nullptr;
    ::chmod(temp.c_str(), 0644);
    int result = ::link(temp.c_str(), path.c_str());  // fails when a unit exists
    // The unlink below may change errno, and the caller needs the reason the link failed, such as
    // EEXIST.
    int saved = errno;
    ::unlink(temp.c_str());
    if (result != 0) {
      errno = saved;
      return nullptr;
    }
    auto service = std::make_unique<SystemdService>(path, config.name + ".service", options_.runner);
    // If either step fails, the new unit is taken back through Delete. That sets errno itself, so
    // EIO is assigned after it.
    if (options_.runner({"daemon-reload"}, nullptr) != 0 ||
        options_.runner({"enable", config.name + ".service"}, nullptr) != 0) {
      service->Delete();
      errno = EIO;
      return nullptr;
    }
    return service;
  }

  std::unique_ptr<Service> OpenService(const std::string& name) override {
    std::string text;
    // The name is checked before it becomes part of a path. The line break ends the comparison, so
    // a manager for /srv/a does not accept a unit marked /srv/ab. Such a unit, or one without the
    // mark, counts as not found.
    if (!IsValidServiceName(name) || !ReadWholeFile(UnitPath(name), &text) ||
        text.rfind(kDirectoryMark + directory_ + "\n", 0) != 0) {
      errno = ENOENT;
      return nullptr;
    }
    return std::make_unique<SystemdService>(UnitPath(name), name + ".service", options_.runner);
  }

  const char* kind() const override { return "systemd"; }
  const std::string& directory() const override { return directory_; }

 private:
  std::string UnitPath(const std::string& name) const {
    return options_.unit_directory + "/" + name + ".service";
  }

  std::string directory_;
  SystemdOptions options_;
};

}  // namespace

// Expects values CreateService has already checked: a line break inside one would begin a new
// setting.
std::string BuildSystemdUnit(const ServiceConfig& config, const std::string& directory,
                             const std::string& user) {
  std::string environment;
  std::vector<std::string> variables = config.environment;
  // Added after the configured variables, because systemd lets the later of two assignments to the
  // same name win.
  variables.push_back("ZWS_SERVICE_NAME=" + config.name);
  variables.push_back("ZWS_SERVICE_MANAGER=systemd");
  for (const std::string& variable : variables) {
    environment += (environment.empty() ? "" : " ") + QuoteWord(variable);
  }
  // The user's own group, where it has one; systemd takes the user's
  // primary group without it.
  std::string group;
  // A user given as a bare number normally matches no name here, and the unit then carries no
  // Group= line.
  if (passwd* entry = ::getpwnam(user.c_str())) {
    if (::group* found = ::getgrgid(entry->pw_gid)) {
      group = "Group=" + EscapeSpecifiers(found->gr_name) + "\n";
    }
  }
  // The server stops by itself on SIGTERM within seconds, ending its CGI
  // programs itself (SIGTERM, then SIGKILL); only the server is signalled.
  // A server that crashed or was killed comes back; one that stopped
  // (also for a port it could not open, exit code 0) stays stopped.
  return std::string(kDirectoryMark) + directory + "\n" +
         "[Unit]\n"
         "Description=" + EscapeSpecifiers(config.display_name) + "\n"
         "After=network.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "NotifyAccess=main\n"
         "ExecStart=" + QuoteWord(config.module_path) + "\n"
         "ExecReload=/bin/kill -HUP $MAINPID\n"
         "WorkingDirectory=" + EscapeSpecifiers(directory) + "\n"
         "Environment=" + environment + "\n"
         "User=" + EscapeSpecifiers(user) + "\n" + group +
         (config.bind_low_port ? "AmbientCapabilities=CAP_NET_BIND_SERVICE\n" : "") +
         "KillMode=process\n"
         "TimeoutStopSec=30\n"
         "Restart=on-failure\n"
         "RestartSec=2\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::unique_ptr<ServiceManager> OpenSystemdServiceManager(const std::string& given_directory,
                                                          SystemdOptions options) {
  // Resolving links gives one spelling for each directory, which the mark comparison in
  // OpenService depends on.
  std::string directory = service_internal::ResolveDirectory(given_directory);
  if (directory.empty()) return nullptr;
  FileStatus status = GetFileStatus(directory);
  if (!status.exists) return nullptr;
  if (!status.is_directory) {
    errno = ENOTDIR;
    return nullptr;
  }
  // A supplied runner takes the place of systemctl, so the program need not be installed then.
  if (!options.runner && ::access(kSystemctl, X_OK) != 0) return nullptr;
  return std::make_unique<SystemdManager>(directory, std::move(options));
}

}  // namespace platform
