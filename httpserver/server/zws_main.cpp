// zws: the HTTP/1.0 server with CGI that serves the suite.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "httpserver/server/server_app.h"
#include "httpserver/settings/ini_object.h"
#include "platform/files/file_system.h"
#include "platform/process/signals.h"
#include "platform/process/stop_signals.h"
#include "qrv_version.h"

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "zws")) return 0;
  // Before any thread exists, so that every thread inherits the blocked set.
  platform::UniqueFd stop_signals = platform::BlockStopSignals();
  platform::IgnoreBrokenPipe();
  // What managers and servers killed in the middle of replacing a file of
  // the server directory (the settings, the control file, the service's
  // status) left beside it.
  platform::SweepReplaceLeftovers(GetServerDirectory());
  std::vector<std::string> words(argv + 1, argv + argc);
  CServerApp app(stop_signals.get());
  int code = app.RunByCommandLine(words);
  std::fflush(nullptr);
  // A worker still inside a program may touch the server object: end the
  // process without destroying it.
  if (app.has_unfinished_threads()) std::_Exit(code);
  return code;
}
