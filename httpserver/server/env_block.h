// The environment of a CGI child: NAME=value texts, each ended by a NUL,
// and one more NUL at the end. Only what is added here reaches the child.
#ifndef HTTPSERVER_SERVER_ENV_BLOCK_H_
#define HTTPSERVER_SERVER_ENV_BLOCK_H_

#include <string>
#include <string_view>
#include <vector>

class CEnvBlock {
 public:
  CEnvBlock() { block_.reserve(1024); }

  // Appends `name_with_equals` (for example "PATH_INFO=") and the value. A
  // value with a NUL is cut there, as the child could not see more. False,
  // and nothing added, when memory runs out; the caller goes on without it.
  bool Add(std::string_view name_with_equals, std::string_view value);
  // Appends the closing NUL and returns the block.
  const std::string& Finish();

  // The texts as the null-terminated array a new process takes; valid
  // until the block changes.
  std::vector<char*> Pointers();

 private:
  std::string block_;
};

#endif  // HTTPSERVER_SERVER_ENV_BLOCK_H_
