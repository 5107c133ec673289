// qrv4-invoke: one command of a module as a given user; see invoke_request.h.
#include <csignal>
#include <string>
#include <vector>

#include "tools/invoke/invoke_request.h"
#include "qrv_version.h"

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "qrv4-invoke")) return 0;
  std::signal(SIGPIPE, SIG_IGN);
  return RunInvokeTool(std::vector<std::string>(argv + 1, argv + argc));
}
