// The most CGI requests per second any server could answer with one program
// on this machine: the program started as zws starts it (platform's child
// process, its output through a pipe, its directory as working directory)
// WIDTH at a time, its output read to the end and the child reaped, with no
// HTTP, no sockets and no parsing at all. bench/zws_vs_servers.sh prints it
// beside the servers' CGI figures.
//
//   cgi_spawn_floor PROGRAM COUNT [WIDTH]
//     starts PROGRAM COUNT times, WIDTH (default 8) at once, and prints the
//     starts per second; exits 1 when a start fails or a program writes
//     nothing.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"

namespace {

// One start as a CGI request makes it; false when it failed.
bool RunOnce(const std::string& program, char* const* environment) {
  platform::UniqueFd input_read, input_write, output_read, output_write;
  if (!platform::CreatePipe(&input_read, &input_write) ||
      !platform::CreatePipe(&output_read, &output_write, platform::PipeEnd::kRead)) {
    return false;
  }
  platform::SpawnOptions options;
  options.program = program;
  options.arguments = {program};
  options.environment = environment;
  options.directory = program.substr(0, program.rfind('/') + 1);
  options.stdin_fd = input_read.get();
  options.stdout_fd = output_write.get();
  options.stderr_fd = output_write.get();
  platform::ChildProcess child;
  if (!child.Start(options)) return false;
  input_read.Reset();
  output_write.Reset();
  input_write.Reset();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t total = 0;
  char buffer[64 * 1024];
  for (;;) {
    pollfd item{output_read.get(), POLLIN, 0};
    auto ready = child.Wait(&item, 1, deadline);
    if (ready == platform::ChildProcess::Ready::kTimedOut) return false;
    ssize_t n;
    while ((n = platform::ReadSome(output_read.get(), buffer, sizeof buffer)) > 0) total += n;
    if (ready == platform::ChildProcess::Ready::kEnded || n == 0) break;
  }
  return child.WaitUntil(deadline) && total > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cgi_spawn_floor PROGRAM COUNT [WIDTH]\n");
    return 2;
  }
  std::string program = argv[1];
  // The child starts in the program's directory, where a relative path
  // would no longer name it.
  program = std::filesystem::absolute(program).string();
  int count = std::atoi(argv[2]);
  int width = argc > 3 ? std::atoi(argv[3]) : 8;
  if (count < 1 || width < 1) return 2;

  // What a CGI program finds in its environment, in size.
  std::vector<std::string> variables = {
      "GATEWAY_INTERFACE=CGI/1.1", "PATH_INFO=",           "PATH_TRANSLATED=",
      "QUERY_STRING=",             "REMOTE_ADDR=127.0.0.1", "REMOTE_HOST=127.0.0.1",
      "REQUEST_METHOD=GET",        "SCRIPT_NAME=/cgi/x",   "SERVER_NAME=127.0.0.1",
      "SERVER_PORT=80",            "SERVER_PROTOCOL=HTTP/1.0"};
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < width; ++i) {
    threads.emplace_back([&] {
      while (next.fetch_add(1) < count && !failed.load()) {
        if (!RunOnce(program, environment.data())) failed = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (failed) {
    std::fprintf(stderr, "cgi_spawn_floor: %s could not be run\n", program.c_str());
    return 1;
  }
  std::printf("%.1f\n", count / seconds);
  return 0;
}
