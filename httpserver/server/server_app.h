// The zws program: reads its command line and runs the server in the mode
// the command line chooses.
//
//  - "application": in the foreground until SIGINT, SIGTERM or SIGHUP
//    arrives, or, when standard input is the terminal it runs in the
//    foreground of, until a line is typed there (or the terminal input
//    ends); any other standard input is never read.
//  - with ZWS_CONTROL_FILE=1, any other command line: control-file mode,
//    steered by the file "zws.srv" in the server directory; SIGTERM and
//    SIGINT stop it, SIGHUP is ignored.
//  - "install", "remove", "uninstall COMMAND...": the service of the server
//    directory is registered and started, or stopped and deleted (then
//    COMMAND is started).
//  - "check" or "-t": zws.ini and the directories it names are tested, and
//    the program exits 1 with the reasons (0 when sound).
//  - anything else: the service itself, which runs only when its manager
//    started it (ZWS_SERVICE_NAME names the service registered here);
//    otherwise the program says why it ends and exits 1 (a second service
//    process of one directory ends silently).
#ifndef HTTPSERVER_SERVER_SERVER_APP_H_
#define HTTPSERVER_SERVER_SERVER_APP_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "httpserver/server/http_server.h"
#include "httpserver/server/service_control.h"
#include "platform/service/service_control.h"

class CServerApp {
 public:
  static constexpr char kServiceName[] = "VelkarWebServer";
  static constexpr char kDisplayName[] = "Velkar Web Server";

  // `stop_signal_fd` turns readable on a stop signal (see BlockStopSignals).
  explicit CServerApp(int stop_signal_fd) : stop_signal_fd_(stop_signal_fd) {}

  // The words of the command line as the shell split them; the line they
  // make is compared case-insensitively. Returns the process's exit code.
  int RunByCommandLine(const std::vector<std::string>& words);
  // The server in the foreground or in control-file mode.
  int RunServer(CHttpServer::RunMode mode);
  // The service over an established connection: ServiceMain on a thread of
  // its own while this thread dispatches controls. Returns the exit code.
  int RunAsService(platform::ServiceConnection* connection);

  // True when a thread did not end in time: the process must exit without
  // running destructors.
  bool has_unfinished_threads() const { return unfinished_threads_; }
  CServiceControl& service_control() { return service_control_; }
  void set_control_file_poll_ms(int ms) { control_file_poll_ms_ = ms; }

 private:
  void ServiceMain(platform::ServiceConnection* connection);
  void ServiceControlHandler(int control);
  void Configure(CHttpServer* server, CHttpServer::RunMode mode) const;

  int stop_signal_fd_;
  CServiceControl service_control_;
  std::mutex server_mutex_;  // server_, between ServiceMain and the handler
  CHttpServer* server_ = nullptr;
  int control_file_poll_ms_ = CHttpServer::kControlFilePollMs;
  bool unfinished_threads_ = false;
};

#endif  // HTTPSERVER_SERVER_SERVER_APP_H_
