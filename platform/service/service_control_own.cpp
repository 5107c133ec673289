// Our own service manager: one registration file and one status file per
// service in the server directory.
//
// Every write of the status file happens under an exclusive lock on the
// registration file, so that the manager's start-pending record and the
// service's own reports never overtake each other, and a service whose
// registration was deleted (or replaced by a new one) writes nothing more.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

std::string RegistrationPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name + ".svc";
}
std::string StatePath(const std::string& directory, const std::string& name) {
  return directory + "/" + name + ".state";
}

// A registration carries a random id, so that a service started under one
// registration can tell it from a later one of the same name (file inode
// numbers are handed out again).
std::string NewRegistrationId() {
  uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random) {
    random = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             static_cast<uint64_t>(::getpid());
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random));
  return text;
}

std::string FormatRegistration(const ServiceConfig& config) {
  std::string text = "Name=" + config.name + "\nDisplayName=" + config.display_name +
                     "\nModulePath=" + config.module_path + "\nManager=own\n";
  for (const std::string& variable : config.environment) text += "Environment=" + variable + "\n";
  return text + "Id=" + NewRegistrationId() + "\n";
}

std::string RegistrationId(const std::string& text) {
  size_t at = text.find("\nId=");
  if (at == std::string::npos) return "";
  size_t end = text.find('\n', at + 4);
  return text.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
}

bool ParseRegistration(const std::string& text, ServiceConfig* config) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "Name") config->name = value;
    else if (key == "DisplayName") config->display_name = value;
    else if (key == "ModulePath") config->module_path = value;
    else if (key == "Environment") config->environment.push_back(value);
  }
  return !config->name.empty() && !config->module_path.empty();
}

// The user the registration names (ZWS_USER=), or null when it names none.
bool RegisteredUser(const ServiceConfig& config, uid_t* uid, gid_t* gid) {
  for (const std::string& variable : config.environment) {
    if (variable.rfind("ZWS_USER=", 0) != 0) continue;
    passwd* entry = ::getpwnam(variable.c_str() + 9);
    if (entry == nullptr) return false;
    *uid = entry->pw_uid;
    *gid = entry->pw_gid;
    return true;
  }
  return false;
}

// Writes the status file whole. A service that runs as a user of its own
// cannot replace files in the server directory, which stays its
// installer's: the file is then that user's, written in place, and
// readers take the registration's lock to see it whole.
bool WriteStateText(const std::string& path, const std::string& text, const uid_t* owner,
                    const gid_t* group) {
  if (ReplaceFile(path, text)) {
    if (owner != nullptr && ::geteuid() == 0 && ::chown(path.c_str(), *owner, *group) != 0) {
      return false;
    }
    return true;
  }
  if (errno != EACCES && errno != EPERM) return false;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || ::ftruncate(fd.get(), 0) != 0) return false;
  for (size_t written = 0; written < text.size();) {
    ssize_t n = ::pwrite(fd.get(), text.data() + written, text.size() - written,
                         static_cast<off_t>(written));
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return ::fdatasync(fd.get()) == 0;
}

// A status record as the file keeps it: the status and, with the process
// id, the process's start time, which together name one process for good.
struct StateRecord {
  ServiceStatus status;
  unsigned long long started = 0;
};

std::string FormatState(const StateRecord& record) {
  const ServiceStatus& s = record.status;
  return "State=" + std::to_string(s.current_state) + "\nPid=" + std::to_string(s.process_id) +
         "\nStarted=" + std::to_string(record.started) +
         "\nCheckPoint=" + std::to_string(s.check_point) +
         "\nWaitHint=" + std::to_string(s.wait_hint) +
         "\nExitCode=" + std::to_string(s.exit_code) + "\n";
}

// A missing or unreadable file reads as stopped.
StateRecord ReadState(const std::string& path) {
  StateRecord record;
  std::string text;
  if (!ReadWholeFile(path, &text)) return record;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    const char* value = line.c_str() + equals + 1;
    long long number = std::strtoll(value, nullptr, 10);
    if (key == "State") record.status.current_state = static_cast<int>(number);
    else if (key == "Pid") record.status.process_id = static_cast<pid_t>(number);
    else if (key == "Started") record.started = std::strtoull(value, nullptr, 10);
    else if (key == "CheckPoint") record.status.check_point = static_cast<int>(number);
    else if (key == "WaitHint") record.status.wait_hint = static_cast<int>(number);
    else if (key == "ExitCode") record.status.exit_code = static_cast<int>(number);
  }
  int state = record.status.current_state;
  if (state < kServiceStopped || state > kServiceRunning) record.status.current_state = kServiceStopped;
  return record;
}

// The status as it stands: a record naming a process that is gone, a
// zombie, or another process under a reused id reads as stopped.
ServiceStatus LiveStatus(const StateRecord& record) {
  ServiceStatus status = record.status;
  bool claims_process = status.current_state != kServiceStopped && status.process_id > 0;
  if (claims_process &&
      (record.started == 0 || GetProcessStartTime(status.process_id) != record.started)) {
    status = ServiceStatus();
    status.exit_code = kServiceExitAborted;
  }
  if (status.current_state == kServiceStopped) status.process_id = 0;
  if (status.current_state == kServiceRunning || status.current_state == kServiceStopPending) {
    status.controls_accepted = kServiceAcceptStop | kServiceAcceptShutdown;
  }
  return status;
}

// An exclusive lock on a registration file, held while the status file is
// written. Invalid when the registration is gone, or is no longer the one
// with `expected_id` (when given).
class RegistrationLock {
 public:
  explicit RegistrationLock(const std::string& path, const std::string& expected_id = "",
                            bool shared = false) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return;
    int result;
    do {
      result = ::flock(fd.get(), shared ? LOCK_SH : LOCK_EX);
    } while (result != 0 && errno == EINTR);
    struct stat status{};
    if (result != 0 || ::fstat(fd.get(), &status) != 0 || status.st_nlink == 0) return;
    if (!expected_id.empty()) {
      std::string text(static_cast<size_t>(std::min<off_t>(status.st_size, 1 << 16)), '\0');
      ssize_t n = ReadAt(fd.get(), text.data(), text.size(), 0);
      if (n < 0 || RegistrationId(text.substr(0, static_cast<size_t>(n))) != expected_id) return;
    }
    fd_ = std::move(fd);
  }
  bool valid() const { return fd_.valid(); }

 private:
  UniqueFd fd_;  // closing it releases the lock
};

// Signals the process only when it is still the one the record names: the
// process descriptor pins the process, and the start time proves it is ours.
// A status file that its service's user writes names only that user's
// processes: root signals no other process on its word.
bool SignalRecordedProcess(const StateRecord& record, int signal, const std::string& state_path) {
  pid_t pid = record.status.process_id;
  UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!process.valid() && errno != ENOSYS) return false;
  if (GetProcessStartTime(pid) != record.started || record.started == 0) {
    errno = ESRCH;
    return false;
  }
  struct stat written{}, running{};
  if (::geteuid() == 0 &&
      (::stat(state_path.c_str(), &written) != 0 ||
       ::stat(("/proc/" + std::to_string(pid)).c_str(), &running) != 0 ||
       written.st_uid != running.st_uid)) {
    errno = EPERM;
    return false;
  }
  if (!process.valid()) return ::kill(pid, signal) == 0;
  return ::syscall(SYS_pidfd_send_signal, process.get(), signal, nullptr, 0) == 0;
}

class OwnService : public Service {
 public:
  OwnService(std::string directory, ServiceConfig config)
      : directory_(std::move(directory)), config_(std::move(config)) {}

  bool QueryStatus(ServiceStatus* status) override {
    const StateRecord record = ReadStateWhole();
    *status = LiveStatus(record);
    if (record.status.current_state != kServiceStopped &&
        status->current_state == kServiceStopped) {
      ForgetDeadProcess();
    }
    return true;
  }

  bool Start() override {
    {
      RegistrationLock lock(registration_path());
      if (!lock.valid()) return false;
      if (LiveStatus(ReadState(state_path())).current_state != kServiceStopped) {
        errno = EALREADY;
        return false;
      }
      StateRecord pending;
      pending.status.current_state = kServiceStartPending;
      if (!WriteState(pending)) return false;
    }
    ChildProcess child;
    bool started = Spawn(&child);
    int spawn_error = errno;
    RegistrationLock lock(registration_path());
    if (!lock.valid()) return started;
    StateRecord current = ReadState(state_path());
    if (!started) {
      StateRecord stopped;
      stopped.status.exit_code = spawn_error;
      WriteState(stopped);
      errno = spawn_error;
      return false;
    }
    // The service may have reported already; then its record stands.
    if (current.status.current_state == kServiceStartPending && current.status.process_id == 0) {
      current.status.process_id = child.pid();
      current.started = GetProcessStartTime(child.pid());
      WriteState(current);
    }
    return true;  // the child is reaped in the background once it ends
  }

  bool Control(int control, ServiceStatus* status) override {
    StateRecord record = ReadStateWhole();
    *status = LiveStatus(record);
    if (control == kServiceControlInterrogate) return true;
    int signal = control == kServiceControlStop ? SIGTERM
                 : control == kServiceControlReload ? SIGHUP
                                                    : 0;
    if (signal == 0) {
      errno = EINVAL;
      return false;
    }
    if (status->current_state != kServiceRunning) {
      errno = EAGAIN;
      return false;
    }
    if (!SignalRecordedProcess(record, signal, state_path())) return false;
    *status = LiveStatus(ReadStateWhole());
    return true;
  }

  bool Delete() override {
    RegistrationLock lock(registration_path());
    if (!lock.valid()) {
      errno = ENOENT;
      return false;
    }
    if (::unlink(registration_path().c_str()) != 0) return false;
    ::unlink(state_path().c_str());
    return true;
  }

  std::string user() const override {
    for (const std::string& variable : config_.environment) {
      if (variable.rfind("ZWS_USER=", 0) == 0) return variable.substr(9);
    }
    return "";
  }

 private:
  std::string registration_path() const { return RegistrationPath(directory_, config_.name); }
  std::string state_path() const { return StatePath(directory_, config_.name); }

  // Under the registration's lock, held by the caller.
  bool WriteState(const StateRecord& record) {
    uid_t uid = 0;
    gid_t gid = 0;
    const bool owned = RegisteredUser(config_, &uid, &gid);
    return WriteStateText(state_path(), FormatState(record), owned ? &uid : nullptr,
                          owned ? &gid : nullptr);
  }
  // A server killed or crashed could not say that it stopped: the first
  // look that finds its process gone writes the stop into the file, so the
  // file follows a dead server. Not written when the caller may not.
  void ForgetDeadProcess() {
    RegistrationLock lock(registration_path());
    if (!lock.valid()) return;
    const StateRecord now = ReadState(state_path());
    const ServiceStatus live = LiveStatus(now);
    if (now.status.current_state == kServiceStopped || live.current_state != kServiceStopped) {
      return;
    }
    StateRecord stopped;
    stopped.status = live;
    WriteState(stopped);
  }
  // A file written in place is read under the registration's lock, so
  // that it is never seen half written.
  StateRecord ReadStateWhole() {
    RegistrationLock lock(registration_path(), "", true);
    return ReadState(state_path());
  }

  bool Spawn(ChildProcess* child) {
    UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null.valid()) return false;
    std::vector<std::string> environment = config_.environment;
    environment.push_back("ZWS_SERVICE_NAME=" + config_.name);
    environment.push_back("ZWS_SERVICE_MANAGER=own");
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    SpawnOptions options;
    options.program = config_.module_path;
    options.arguments = {config_.module_path};
    options.environment = envp.data();
    options.directory = directory_;
    options.stdin_fd = options.stdout_fd = options.stderr_fd = null.get();
    options.new_session = true;
    return child->Start(options);
  }

  std::string directory_;
  ServiceConfig config_;
};

class OwnManager : public ServiceManager {
 public:
  explicit OwnManager(std::string directory) : directory_(std::move(directory)) {}

  std::unique_ptr<Service> CreateService(const ServiceConfig& config) override {
    if (!IsValidServiceName(config.name) || !IsValidConfig(config)) {
      errno = EINVAL;
      return nullptr;
    }
    // Written whole under a temporary name, then linked into place: the
    // link fails when a registration exists, and a reader never sees half.
    std::string path = RegistrationPath(directory_, config.name);
    std::string temp = path + ".~" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (!ReplaceFile(temp, FormatRegistration(config))) return nullptr;
    int result = ::link(temp.c_str(), path.c_str());
    int saved = errno;
    ::unlink(temp.c_str());
    if (result != 0) {
      errno = saved;
      return nullptr;
    }
    ::unlink(StatePath(directory_, config.name).c_str());
    return std::make_unique<OwnService>(directory_, config);
  }

  std::unique_ptr<Service> OpenService(const std::string& name) override {
    std::string text;
    ServiceConfig config;
    if (!IsValidServiceName(name) || !ReadWholeFile(RegistrationPath(directory_, name), &text) ||
        !ParseRegistration(text, &config) || config.name != name) {
      errno = ENOENT;
      return nullptr;
    }
    return std::make_unique<OwnService>(directory_, std::move(config));
  }

  const char* kind() const override { return "own"; }
  const std::string& directory() const override { return directory_; }

 private:
  std::string directory_;
};

class OwnStatusSink : public ServiceStatusSink {
 public:
  OwnStatusSink(std::string directory, std::string name, std::string registration)
      : directory_(std::move(directory)),
        name_(std::move(name)),
        registration_(std::move(registration)),
        started_(GetProcessStartTime(::getpid())) {}

  bool Report(const ServiceStatus& status) override {
    RegistrationLock lock(RegistrationPath(directory_, name_), registration_);
    if (!lock.valid()) return false;
    StateRecord record;
    record.status = status;
    record.status.process_id = ::getpid();
    record.started = started_;
    if (status.current_state == kServiceStopped) {
      record.status.process_id = 0;
      record.started = 0;
    }
    return WriteStateText(StatePath(directory_, name_), FormatState(record), nullptr, nullptr);
  }

 private:
  std::string directory_;
  std::string name_;
  std::string registration_;  // its id
  unsigned long long started_;
};

}  // namespace

std::unique_ptr<ServiceManager> OpenOwnServiceManager(const std::string& given_directory) {
  std::string directory = service_internal::ResolveDirectory(given_directory);
  if (directory.empty()) return nullptr;
  FileStatus status = GetFileStatus(directory);
  if (!status.exists) return nullptr;
  if (!status.is_directory) {
    errno = ENOTDIR;
    return nullptr;
  }
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return nullptr;
  return std::make_unique<OwnManager>(directory);
}

namespace service_internal {

std::unique_ptr<ServiceStatusSink> OpenOwnStatusSink(const std::string& directory,
                                                    const std::string& name) {
  std::string text;
  if (!ReadWholeFile(RegistrationPath(directory, name), &text)) return nullptr;
  std::string id = RegistrationId(text);
  if (id.empty()) return nullptr;
  return std::make_unique<OwnStatusSink>(directory, name, id);
}

}  // namespace service_internal
}  // namespace platform
