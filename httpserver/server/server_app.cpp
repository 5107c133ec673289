#include "httpserver/server/server_app.h"

#include <cstdio>
#include <cstdlib>

#include "httpserver/server/http_server.h"
#include "httpserver/server/http_text.h"
#include "platform/stop_signals.h"

int CServerApp::RunByCommandLine(const std::string& command_line) {
  std::string_view words = command_line;
  while (!words.empty() && words.front() == ' ') words.remove_prefix(1);
  while (!words.empty() && words.back() == ' ') words.remove_suffix(1);
  if (EqualsNoCase(words, "application")) return RunServer();
  std::fprintf(stderr,
               "zws: unknown command line \"%s\"\n"
               "usage: zws application    run the server in the foreground\n",
               command_line.c_str());
  return 2;
}

int CServerApp::RunServer() {
  CHttpServer server;
  server.set_stop_signal_fd(stop_signal_fd_);
  server.set_stop_on_enter(platform::IsForegroundTerminal(0));
  // Where to listen is a matter of the machine, not of the settings the
  // manager edits: tests and the development server keep to loopback.
  if (const char* address = std::getenv("ZWS_ADDRESS")) server.set_listen_address(address);
  server.Run();
  unfinished_threads_ = server.has_unfinished_threads();
  return server.exit_code();
}
