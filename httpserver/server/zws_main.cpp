// zws: the HTTP/1.0 server with CGI that serves the suite.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "httpserver/server/server_app.h"
#include "platform/signals.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread inherits the blocked set.
  platform::UniqueFd stop_signals = platform::BlockStopSignals();
  platform::IgnoreBrokenPipe();
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  CServerApp app(stop_signals.get());
  int code = app.RunByCommandLine(command_line);
  std::fflush(nullptr);
  // A worker still inside a program may touch the server object: end the
  // process without destroying it.
  if (app.has_unfinished_threads()) std::_Exit(code);
  return code;
}
