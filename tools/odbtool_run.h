// Runs the odbtool program as a user runs it, for the tests of its commands.
#ifndef TOOLS_ODBTOOL_RUN_H_
#define TOOLS_ODBTOOL_RUN_H_

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct OdbtoolResult {
  int status = -1;   // exit status; -1 when it did not exit normally
  std::string out;   // standard output and error together
};

// `arguments` is shell text: callers quote paths themselves.
inline OdbtoolResult RunOdbtool(const std::string& arguments) {
  OdbtoolResult result;
  const std::string command = std::string(ODBTOOL_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.out.append(buffer.data(), got);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

#endif  // TOOLS_ODBTOOL_RUN_H_
