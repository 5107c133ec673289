// qrv4-invoke: one command of a module as a given user; see invoke_request.h.
#include <csignal>
#include <string>
#include <vector>

#include "tools/invoke/invoke_request.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return RunInvokeTool(std::vector<std::string>(argv + 1, argv + argc));
}
