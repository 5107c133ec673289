/*
 * Chooses between the two service managers and runs the server process's side of the conversation.
 * Connect checks that the process was started as the named service, takes the directory's lock and
 * gathers the sinks that status reports go to. RunDispatcher then runs the service on a second
 * thread while the calling thread turns stop signals into handler calls. RegisterHandler and
 * SetStatus change what the dispatcher may deliver, so both poke an eventfd that makes it look
 * again; one mutex guards the handler and the last status between the threads.
 */
#include "platform/service/service_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/files/file_system.h"
#include "platform/process/event.h"
#include "platform/process/stop_signals.h"
#include "platform/service/service_control_internal.h"

namespace platform {

namespace service_internal {

// The name becomes part of file names in the server directory. Without "/" and a leading "." it
// can neither leave that directory nor be "." or ".."; 200 characters leave room for a suffix
// within the usual limit of 255.
bool IsValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool IsValidConfig(const ServiceConfig& config) {
  auto clean = [](const std::string& text) {
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the string
    // would end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
  };
  // The program is started with another working directory, so a relative path would not lead to
  // the same file.
  if (config.module_path.empty() || config.module_path[0] != '/') return false;
  if (!clean(config.name) || !clean(config.display_name) || !clean(config.module_path)) {
    return false;
  }
  for (const std::string& variable : config.environment) {
    // "A=" passes as an empty value; "=x" has no name and is refused, as is a text without "=".
    if (!clean(variable) || variable.find('=') == std::string::npos || variable[0] == '=') {
      return false;
    }
  }
  return true;
}

std::string ResolveDirectory(const std::string& directory) {
  char resolved[PATH_MAX];
  // Empty is free to mean failure, since a resolved path starts with "/".
  if (::realpath(directory.c_str(), resolved) == nullptr) return "";
  return resolved;
}

}  // namespace service_internal

// Only the exact words "systemd" and "own" override; another value, even an empty one, falls
// through to detection. An override also skips the root check.
bool UsesSystemd() {
  const char* chosen = std::getenv("ZWS_SERVICE_MANAGER");
  if (chosen != nullptr && std::strcmp(chosen, "systemd") == 0) return true;
  if (chosen != nullptr && std::strcmp(chosen, "own") == 0) return false;
  return ::geteuid() == 0 && GetFileStatus("/run/systemd/system").is_directory;
}

std::unique_ptr<ServiceManager> OpenServiceManager(const std::string& directory) {
  return UsesSystemd() ? OpenSystemdServiceManager(directory) : OpenOwnServiceManager(directory);
}

unsigned long long GetProcessStartTime(pid_t pid) {
  if (pid <= 0) return 0;
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &text)) return 0;
  // The command name in parentheses may hold anything, even ")": the
  // fields that follow start after the last one.
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  const char* p = text.c_str() + close + 2;
  char state = *p;
  // A zombie keeps its process id and its stat file until it is reaped, but it no longer runs
  // anything.
  if (state == 'Z' || state == 'X' || state == 'x') return 0;
  // The state is field 3; the start time is field 22.
  for (int field = 3; field < 22; ++field) {
    // Each pass moves `p` to the start of the next field; 19 passes lead from field 3 to field 22.
    p = std::strchr(p, ' ');
    if (p == nullptr) return 0;
    ++p;
  }
  return std::strtoull(p, nullptr, 10);
}

namespace {

// Passes on only changes to running or stop-pending; other states count as taken without a
// message. It has no lock of its own: SetStatus calls it with the connection's mutex held.
class NotifySink : public ServiceStatusSink {
 public:
  NotifySink(UniqueFd socket, sockaddr_un address, socklen_t length)
      : socket_(std::move(socket)), address_(address), length_(length) {}

  bool Report(const ServiceStatus& status) override {
    const char* message = status.current_state == kServiceRunning       ? "READY=1"
                          : status.current_state == kServiceStopPending ? "STOPPING=1"
                                                                        : nullptr;
    if (message == nullptr || status.current_state == last_state_) return true;
    last_state_ = status.current_state;
    return ::sendto(socket_.get(), message, std::strlen(message), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address_), length_) >= 0;
  }

 private:
  UniqueFd socket_;
  sockaddr_un address_;
  socklen_t length_;
  // No service state is 0, so the first running or stop-pending report is never mistaken for a
  // repeat.
  int last_state_ = 0;
};

}  // namespace

std::unique_ptr<ServiceStatusSink> OpenNotifySink() {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (path == nullptr || (path[0] != '/' && path[0] != '@')) return nullptr;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  size_t size = std::strlen(path);
  // Refusing an equal size too leaves a zero byte after the longest path.
  if (size >= sizeof address.sun_path) return nullptr;
  std::memcpy(address.sun_path, path, size);
  if (path[0] == '@') address.sun_path[0] = '\0';
  UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return nullptr;
  // The length covers just the name's bytes: in the abstract namespace trailing zeros would count
  // as part of the name. "@abc" gives 4 bytes after the family field, the first of them zero.
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
  return std::make_unique<NotifySink>(std::move(socket), address, length);
}

std::unique_ptr<ServiceConnection> ServiceConnection::Connect(const std::string& given_directory,
                                                              const std::string& name) {
  const char* started_as = std::getenv("ZWS_SERVICE_NAME");
  if (started_as == nullptr || name != started_as) return nullptr;
  std::string directory = service_internal::ResolveDirectory(given_directory);
  if (directory.empty()) return nullptr;
  // Asked once, so that the manager and the choice of sinks below cannot disagree.
  bool systemd = UsesSystemd();
  std::unique_ptr<ServiceManager> manager =
      systemd ? OpenSystemdServiceManager(directory) : OpenOwnServiceManager(directory);
  if (!manager || !manager->OpenService(name)) return nullptr;
  // One service process per server directory: the lock lives as long as the
  // connection, and the kernel drops it with the process.
  UniqueFd lock(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // LOCK_NB makes a second process fail at once instead of waiting for the first to end. The
  // descriptor closes on exec, so a program started from here cannot keep the lock.
  if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
  std::vector<std::unique_ptr<ServiceStatusSink>> sinks;
  // Opened only under the lock, so a second process is turned away before it gets to the status
  // file. With systemd the list may stay empty; SetStatus then just records the status.
  if (!systemd) {
    std::unique_ptr<ServiceStatusSink> own = service_internal::OpenOwnStatusSink(directory, name);
    if (!own) return nullptr;
    sinks.push_back(std::move(own));
  }
  if (std::unique_ptr<ServiceStatusSink> notify = OpenNotifySink()) sinks.push_back(std::move(notify));
  return std::make_unique<ServiceConnection>(std::move(sinks), std::move(lock));
}

ServiceConnection::ServiceConnection(std::vector<std::unique_ptr<ServiceStatusSink>> sinks,
                                     UniqueFd life_lock)
    : sinks_(std::move(sinks)),
      life_lock_(std::move(life_lock)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Without this descriptor a waiting dispatcher would never learn of a new handler or status.
  if (!wake_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

ServiceConnection::~ServiceConnection() = default;

bool ServiceConnection::RegisterHandler(Handler handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  // The dispatcher may be waiting on a list built before the handler came, without the signals;
  // the write makes it build a new one.
  uint64_t one = 1;
  return ::write(wake_.get(), &one, sizeof one) == sizeof one;
}

bool ServiceConnection::SetStatus(const ServiceStatus& status) {
  bool all = true;
  {
    std::lock_guard lock(mutex_);
    last_status_ = status;
    have_status_ = true;
    // Reporting under the mutex keeps the sinks in the order of last_status_ when several threads
    // report. Report stands left of &&, so a sink that fails does not keep the later ones from
    // being called.
    for (const auto& sink : sinks_) all = sink->Report(status) && all;
  }
  uint64_t one = 1;
  ssize_t written = ::write(wake_.get(), &one, sizeof one);
  (void)written;  // fails only when the counter is huge: still readable
  return all;
}

ServiceStatus ServiceConnection::last_status() const {
  std::lock_guard lock(mutex_);
  return last_status_;
}

bool ServiceConnection::Deliverable() const {
  std::lock_guard lock(mutex_);
  int state = last_status_.current_state;
  return handler_ && have_status_ && (state == kServiceRunning || state == kServiceStopPending);
}

void ServiceConnection::RunDispatcher(int signal_fd, const std::function<void()>& service_main) {
  // Declared before the thread that refers to it, and alive until after the join.
  Event main_ended;
  std::thread main_thread;
  try {
    main_thread = std::thread([&] {
      service_main();
      main_ended.Set();
    });
  } catch (const std::system_error&) {
    service_main();  // no thread to spare: run it without a dispatcher
    return;
  }
  for (;;) {
    // The positions matter: `ready` is compared with them below, 0 for the end of the service, 1
    // for a poke, 2 for a signal.
    std::vector<int> sources = {main_ended.fd(), wake_.get()};
    // While nothing can be delivered the signals stay unread in their descriptor; listing it
    // anyway would make the wait return at once, again and again.
    if (signal_fd >= 0 && Deliverable()) sources.push_back(signal_fd);
    int ready = WaitReadable(sources, -1);
    if (ready == 0) break;
    if (ready == 1) {
      uint64_t count;
      // One read resets the counter however many pokes it holds; left unread, it would keep the
      // loop spinning.
      ssize_t n = ::read(wake_.get(), &count, sizeof count);
      (void)n;
      continue;
    }
    if (ready != 2) continue;
    int signal = ReadStopSignal(signal_fd);
    int control = signal == SIGTERM || signal == SIGINT ? kServiceControlStop
                  : signal == SIGHUP                    ? kServiceControlReload
                                                        : 0;
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      // Copied so that the call happens without the mutex: a handler that reports through
      // SetStatus would otherwise deadlock on it.
      handler = handler_;
    }
    if (control != 0 && handler) handler(control);
  }
  // The service has returned by now, so the wait is short; destroying a thread that was not joined
  // would terminate the process.
  main_thread.join();
}

}  // namespace platform
