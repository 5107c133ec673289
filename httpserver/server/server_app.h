// The zws program: reads its command line and runs the server in the mode
// the command line chooses. "application" runs it in the foreground until
// SIGINT, SIGTERM or SIGHUP arrives, or, when standard input is the
// terminal it runs in the foreground of, until a line is typed there (or
// the terminal input ends); any other standard input is never read, so
// its end does not stop the server.
#ifndef HTTPSERVER_SERVER_SERVER_APP_H_
#define HTTPSERVER_SERVER_SERVER_APP_H_

#include <string>

class CServerApp {
 public:
  // `stop_signal_fd` turns readable on a stop signal (see BlockStopSignals).
  explicit CServerApp(int stop_signal_fd) : stop_signal_fd_(stop_signal_fd) {}

  // The command line is compared whole and case-insensitively. Returns the
  // process's exit code.
  int RunByCommandLine(const std::string& command_line);
  // The server in the foreground.
  int RunServer();

  // True when a thread did not end in time: the process must exit without
  // running destructors.
  bool has_unfinished_threads() const { return unfinished_threads_; }

 private:
  int stop_signal_fd_;
  bool unfinished_threads_ = false;
};

#endif  // HTTPSERVER_SERVER_SERVER_APP_H_
