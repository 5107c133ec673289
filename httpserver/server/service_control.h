// The server's service control: installing and removing the service with
// the manager of the server directory, starting an uninstall command, and,
// inside the running service, the status reports to the manager.
//
// Messages go to standard output, failures to standard error. A question
// prints its text followed by " [OK/Cancel] " and reads one line of
// standard input: "ok", "y" or "yes" (any case) is OK; anything else, or
// the end of the input, is Cancel.
#ifndef HTTPSERVER_SERVER_SERVICE_CONTROL_H_
#define HTTPSERVER_SERVER_SERVICE_CONTROL_H_

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/service/service_control.h"

class CServiceControl {
 public:
  static constexpr int kStartWaitHintMs = 3000;
  static constexpr int kStopPollMs = 1000;

  // Stores both names; the module path is the running program file.
  void Init(const std::string& service_name, const std::string& display_name);

  // Registers the service (its environment: ZWS_HOME, and ZWS_ADDRESS and
  // TZ when set) and starts it. False after telling why.
  bool Install();
  // Stops the service (waiting while it is stop-pending) and deletes it;
  // `silent` asks no question. False when cancelled or failed.
  bool Remove(bool silent);
  // Starts `command` (program and arguments, the program looked up in PATH,
  // no shell) with this process's environment and standard streams, and
  // does not wait for it. An empty command starts nothing.
  bool RunCommand(const std::vector<std::string>& command);

  // Inside the service: registers the control handler with the connection
  // and reports start-pending.
  bool RegisterHandler(platform::ServiceConnection* connection,
                       platform::ServiceConnection::Handler handler);
  // Fills and passes on the status: controls accepted none while
  // start-pending, else stop and shutdown; checkpoint 0 for running and
  // stopped, else the counter, which then goes up by one.
  void ReportStatus(int state, int exit_code, int wait_hint);
  void ReportStopped(int exit_code);
  int current_state() const;

  // OK/Cancel on the console.
  bool Ask(const std::string& question);
  void Tell(const std::string& message);
  void Complain(const std::string& message);

  const std::string& display_name() const { return display_name_; }
  const std::string& module_path() const { return module_path_; }
  // The streams messages and questions use (standard ones by default).
  void set_console(std::FILE* in, std::FILE* out, std::FILE* err) {
    in_ = in;
    out_ = out;
    err_ = err;
  }
  void set_stop_poll_ms(int ms) { stop_poll_ms_ = ms; }

 private:
  std::string Fill(const char* format) const;
  bool WaitWhileState(platform::Service* service, int state, int max_polls,
                      platform::ServiceStatus* status);

  std::string service_name_;
  std::string display_name_;
  std::string module_path_;
  mutable std::mutex status_mutex_;  // the status record and the counter
  platform::ServiceStatus status_;
  platform::ServiceConnection* connection_ = nullptr;
  int check_point_ = 1;
  int stop_poll_ms_ = kStopPollMs;
  std::FILE* in_ = stdin;
  std::FILE* out_ = stdout;
  std::FILE* err_ = stderr;
};

#endif  // HTTPSERVER_SERVER_SERVICE_CONTROL_H_
