// Service control: a server program registered once per server directory,
// started detached, stopped and told to reload through a service manager,
// and the server's own side that reports its state back.
//
// Two managers stand behind one interface:
//  - our own (the default): the registration "<name>.svc" and the status
//    "<name>.state" are files in the server directory; Start spawns the
//    program in a session of its own with standard streams on /dev/null,
//    the server directory as working directory and exactly the environment
//    fixed at registration; stop is SIGTERM and reload SIGHUP.
//  - systemd, when it is the running init and the caller is root: the
//    registration is a unit file, and every other operation goes through
//    systemctl (always an argument vector, never a shell).
// ZWS_SERVICE_MANAGER=own|systemd overrides the choice.
//
// Manager side (an installer, the zws command line, zwm):
//
//   auto manager = platform::OpenServiceManager(directory);    // null: cannot connect
//   auto service = manager->OpenService("VelkarWebServer");    // null: not installed
//   platform::ServiceStatus status;
//   service->QueryStatus(&status);                             // status.current_state 1..4
//   service->Start();                                          // returns at start-pending
//   service->Control(platform::kServiceControlStop, &status);  // accepted only while running
//   service->Control(platform::kServiceControlReload, &status);
//
// Server side: ServiceConnection::Connect, then RunDispatcher with the
// service's main function, which registers its control handler and reports
// its states through SetStatus.
//
// Failures answer false or null with errno set. A status whose process has
// died (killed, or a zombie) reads as stopped, and a signal never reaches a
// process that merely reuses the service's old process id.
#ifndef PLATFORM_SERVICE_SERVICE_CONTROL_H_
#define PLATFORM_SERVICE_SERVICE_CONTROL_H_

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process/unique_fd.h"

namespace platform {

// Service states, with the numbers the status file and callers use.
constexpr int kServiceStopped = 1;
constexpr int kServiceStartPending = 2;
constexpr int kServiceStopPending = 3;
constexpr int kServiceRunning = 4;

// Controls.
constexpr int kServiceControlStop = 1;
constexpr int kServiceControlInterrogate = 4;
// The first user-defined control; zws reads it as "load the settings again".
constexpr int kServiceControlReload = 128;

// Bits of ServiceStatus::controls_accepted.
constexpr int kServiceAcceptStop = 1;
constexpr int kServiceAcceptShutdown = 4;

// The exit code a status reports for a service that ended without saying
// so itself (killed, crashed).
constexpr int kServiceExitAborted = 1067;

struct ServiceStatus {
  int current_state = kServiceStopped;
  int controls_accepted = 0;
  int exit_code = 0;
  int service_specific_exit_code = 0;
  int check_point = 0;
  int wait_hint = 0;  // milliseconds
  pid_t process_id = 0;
};

// What a registration fixes. Values may hold no line break or NUL.
struct ServiceConfig {
  std::string name;          // "VelkarWebServer"
  std::string display_name;  // "Velkar Web Server"
  std::string module_path;   // absolute path of the program
  // NAME=value texts: the service's whole environment besides
  // ZWS_SERVICE_NAME and ZWS_SERVICE_MANAGER, which the manager adds.
  // ZWS_USER=name among them names the user the service runs as.
  std::vector<std::string> environment;
  // systemd only (our own manager reads ZWS_USER from the environment, and
  // the server keeps its capability itself): the unit's user, the owner of
  // the server directory when empty, and whether it is given
  // CAP_NET_BIND_SERVICE for a port below the unprivileged ones.
  std::string user;
  bool bind_low_port = false;
};

// An open service of a manager. Closing it (destroying) changes nothing.
class Service {
 public:
  virtual ~Service() = default;

  virtual bool QueryStatus(ServiceStatus* status) = 0;
  // Starts the registered program; true once it was started, which the
  // status shows as start-pending until the program reports otherwise.
  // Fails (EALREADY) when the service is not stopped.
  virtual bool Start() = 0;
  // Sends kServiceControlStop or kServiceControlReload, accepted only
  // while the service runs (else false, EAGAIN); kServiceControlInterrogate
  // only reads the status. `status` receives the status after the control.
  virtual bool Control(int control, ServiceStatus* status) = 0;
  // Removes the registration. A program still running goes on running but
  // can no longer be controlled or report through this manager.
  virtual bool Delete() = 0;
  // The user the registration runs the service as (ZWS_USER, or the unit's
  // User=); empty when it names none.
  virtual std::string user() const { return ""; }
};

// The manager of one server directory.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Registers and answers the new service; null (EEXIST) when a service of
  // that name is registered already.
  virtual std::unique_ptr<Service> CreateService(const ServiceConfig& config) = 0;
  // Null (ENOENT) when no service of that name is registered for this
  // server directory.
  virtual std::unique_ptr<Service> OpenService(const std::string& name) = 0;
  // "own" or "systemd".
  virtual const char* kind() const = 0;
  // The server directory, absolute and without symbolic links.
  virtual const std::string& directory() const = 0;
};

// The manager for `directory` (made absolute first, so that every caller
// names a directory the same way): own or systemd as described at the top.
// Null when it cannot be reached (the directory is missing or not
// writable, or systemctl is missing).
std::unique_ptr<ServiceManager> OpenServiceManager(const std::string& directory);
// True when systemd would be chosen (ZWS_SERVICE_MANAGER, else systemd
// running as init and the caller root).
bool UsesSystemd();

std::unique_ptr<ServiceManager> OpenOwnServiceManager(const std::string& directory);

// Runs systemctl (or, in tests, something recording the calls): `arguments`
// without the program name; the exit status, -1 when it could not run; its
// standard output in `output` when given.
using SystemctlRunner =
    std::function<int(const std::vector<std::string>& arguments, std::string* output)>;
struct SystemdOptions {
  std::string unit_directory = "/etc/systemd/system";
  SystemctlRunner runner;  // empty: /usr/bin/systemctl
};
std::unique_ptr<ServiceManager> OpenSystemdServiceManager(const std::string& directory,
                                                          SystemdOptions options = {});
// The unit file text for `config` served from `directory`, run as `user`.
// Exposed so that it can be checked by systemd's own verifier.
std::string BuildSystemdUnit(const ServiceConfig& config, const std::string& directory,
                             const std::string& user);

// Where a running service's reports go: the status file of our own
// manager, systemd's notification socket, or a test's recorder.
class ServiceStatusSink {
 public:
  virtual ~ServiceStatusSink() = default;
  virtual bool Report(const ServiceStatus& status) = 0;
};

// The server side: the process's connection to the manager that started
// it, its control dispatcher and its status reports.
class ServiceConnection {
 public:
  using Handler = std::function<void(int control)>;

  // Connects when the environment variable ZWS_SERVICE_NAME is `name` and
  // that service is registered for `directory`; null otherwise, and also
  // when another process already runs as that service (a lock held for the
  // connection's life decides).
  static std::unique_ptr<ServiceConnection> Connect(const std::string& directory,
                                                    const std::string& name);
  ServiceConnection(std::vector<std::unique_ptr<ServiceStatusSink>> sinks, UniqueFd life_lock);
  ~ServiceConnection();
  ServiceConnection(const ServiceConnection&) = delete;
  ServiceConnection& operator=(const ServiceConnection&) = delete;

  // Runs `service_main` on a thread of its own and returns when it has
  // returned. Meanwhile this thread reads the stop signals from
  // `signal_fd` (see BlockStopSignals) and hands them to the registered
  // handler as controls: SIGTERM and SIGINT as kServiceControlStop, SIGHUP
  // as kServiceControlReload. While no handler is registered or the last
  // status accepts no controls (start-pending), signals wait, so a stop or a
  // reload asked during start-up is handled once the service runs.
  void RunDispatcher(int signal_fd, const std::function<void()>& service_main);
  // The control handler; called on the dispatcher's thread.
  bool RegisterHandler(Handler handler);
  // Passes the status to every sink; true when all took it. Any thread.
  bool SetStatus(const ServiceStatus& status);
  ServiceStatus last_status() const;

 private:
  bool Deliverable() const;

  std::vector<std::unique_ptr<ServiceStatusSink>> sinks_;
  UniqueFd life_lock_;
  UniqueFd wake_;  // an eventfd poked at every status and registration
  mutable std::mutex mutex_;
  Handler handler_;
  ServiceStatus last_status_;
  bool have_status_ = false;
};

// Sends "READY=1" for running and "STOPPING=1" for stop-pending to the
// datagram socket NOTIFY_SOCKET names (a path, or "@" for the abstract
// namespace); null when it is not set.
std::unique_ptr<ServiceStatusSink> OpenNotifySink();

// The start time of a process in clock ticks after boot, 0 when it is gone
// or a zombie: with the process id it names one process for good.
unsigned long long GetProcessStartTime(pid_t pid);

}  // namespace platform

#endif  // PLATFORM_SERVICE_SERVICE_CONTROL_H_
