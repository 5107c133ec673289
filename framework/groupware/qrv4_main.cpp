// qrv4.exe: the CGI program. The web server starts it once per request;
// it writes one response to standard output and ends.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/cgi/cgi_request.h"
#include "framework/groupware/groupware_application.h"
#include "platform/files/file.h"
#include "platform/files/standard_output.h"
#include "qrv_version.h"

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
  // Only from a shell: a web server may pass a query without "=" as the
  // command line, and a request gets a page, never this line.
  CCgiRequest request = CCgiRequest::FromEnvironment();
  if (!request.Has("REQUEST_METHOD") && PrintVersionIfAsked(argc, argv, "qrv4.exe")) {
    return 0;
  }
  // A client that leaves early must not end the request before its commit.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    Program().Run(argc, argv, std::move(request));
  } catch (...) {
    // What was written so far still goes out; nothing more is.
  }
  platform::StandardOutput().Flush();
#ifndef __SANITIZE_ADDRESS__
  // The response is out and every database is closed: freeing the parsed
  // pages and the loaded records one by one would only delay the server's
  // reading of the end of the response. A file still open for writing (a
  // request that ended before its close) is left to the destructors, which
  // write what it holds. Sanitizer builds run them always, so that leaks
  // still show.
  if (platform::File::OpenForWriting() == 0) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
#endif
  return 0;
}
