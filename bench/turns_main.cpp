// turns: times whole processes that take turns, so that a load that comes
// and goes on a shared machine falls on each of them alike.
//
//   turns RUNS WARMUP NAME=COMMAND [NAME=COMMAND...]
//
// Each round runs every command once, in the order given, with its standard
// output on /dev/null; the command is split at blanks and run without a
// shell. After WARMUP untimed rounds come RUNS timed ones. Prints one line
// per command: its name, the median and the lower quartile of its wall
// times in milliseconds. Exits 1 when a command cannot be run or fails.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<double> times;
};

bool RunOnce(const Command& command, int null_output, double* milliseconds) {
  std::vector<char*> argv;
  for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(null_output, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  *milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: turns RUNS WARMUP NAME=COMMAND...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const int warmup = std::max(0, std::atoi(argv[2]));
  std::vector<Command> commands;
  for (int i = 3; i < argc; ++i) {
    const std::string pair = argv[i];
    const size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::fprintf(stderr, "turns: not NAME=COMMAND: %s\n", argv[i]);
      return 2;
    }
    Command command{pair.substr(0, equals), {}, {}};
    std::istringstream words(pair.substr(equals + 1));
    for (std::string word; words >> word;) command.words.push_back(word);
    if (command.words.empty()) {
      std::fprintf(stderr, "turns: no command for %s\n", command.name.c_str());
      return 2;
    }
    commands.push_back(std::move(command));
  }
  const int null_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_output < 0) return 1;
  for (int round = 0; round < warmup + runs; ++round) {
    for (Command& command : commands) {
      double milliseconds = 0;
      if (!RunOnce(command, null_output, &milliseconds)) {
        std::fprintf(stderr, "turns: %s failed\n", command.name.c_str());
        return 1;
      }
      if (round >= warmup) command.times.push_back(milliseconds);
    }
  }
  for (Command& command : commands) {
    std::sort(command.times.begin(), command.times.end());
    const size_t n = command.times.size();
    const double median =
        n % 2 == 1 ? command.times[n / 2] : (command.times[n / 2 - 1] + command.times[n / 2]) / 2;
    std::printf("%s %.4f %.4f\n", command.name.c_str(), median, command.times[n / 4]);
  }
  return 0;
}
