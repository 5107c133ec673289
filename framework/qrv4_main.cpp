// qrv4.exe: the CGI program. The web server starts it once per request;
// it writes one response to standard output and ends.
#include <csignal>
#include <cstring>

#include "framework/groupware_application.h"
#include "platform/standard_output.h"

namespace {

// The one program object, with the request's root object inside.
CGroupwareApplication& Program() {
  static CGroupwareApplication program;
  return program;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "-v") == 0) {
    platform::StandardOutput().Write("2201");
    platform::StandardOutput().Flush();
    return 0;
  }
  // A client that leaves early must not end the request before its commit.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    Program().Run(argc, argv);
  } catch (...) {
    // What was written so far still goes out; nothing more is.
  }
  platform::StandardOutput().Flush();
  return 0;
}
