#include "httpserver/server/service_control.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "httpserver/server/http_text.h"
#include "httpserver/server/tcp_socket.h"
#include "httpserver/settings/ini_object.h"
#include "httpserver/settings/server_settings.h"
#include "platform/files/file_error.h"
#include "platform/process/process.h"

extern char** environ;

namespace {

std::string RunningProgramPath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return std::string(buffer, static_cast<size_t>(n));
}

// Why the server could not listen on its port as it stands now, or "" when
// it could: a service registered on a port it cannot open would start,
// stop at once and say nowhere why.
std::string PortProblem() {
  CServerSettings settings;
  settings.Load();
  const char* address = std::getenv("ZWS_ADDRESS");
  CTcpSocket probe;
  if (probe.Create() && probe.Bind(settings.port(), address != nullptr ? address : "") &&
      probe.Listen()) {
    return "";
  }
  const int error = errno;
  return "TCP port " + std::to_string(settings.port()) + " cannot be opened: " +
         platform::ErrnoName(error);
}

}  // namespace

void CServiceControl::Init(const std::string& service_name, const std::string& display_name) {
  service_name_ = service_name;
  display_name_ = display_name;
  module_path_ = RunningProgramPath();
}

std::string CServiceControl::Fill(const char* format) const {
  std::string text = format;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, display_name_);
  return text;
}

bool CServiceControl::Ask(const std::string& question) {
  std::fprintf(out_, "%s [OK/Cancel] ", question.c_str());
  std::fflush(out_);
  std::string line;
  for (int c; (c = std::fgetc(in_)) != EOF && c != '\n';) line += static_cast<char>(c);
  std::string_view answer = line;
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ' || answer.back() == '\t')) {
    answer.remove_suffix(1);
  }
  while (!answer.empty() && (answer.front() == ' ' || answer.front() == '\t')) {
    answer.remove_prefix(1);
  }
  bool ok = EqualsNoCase(answer, "ok") || EqualsNoCase(answer, "y") || EqualsNoCase(answer, "yes");
  // The answer ends the line the question began, also when it was piped.
  if (!isatty(fileno(in_))) std::fputc('\n', out_);
  std::fflush(out_);
  return ok;
}

void CServiceControl::Tell(const std::string& message) {
  std::fprintf(out_, "%s\n", message.c_str());
  std::fflush(out_);
}

void CServiceControl::Complain(const std::string& message) {
  std::fprintf(err_, "%s\n", message.c_str());
  std::fflush(err_);
}

bool CServiceControl::Install() {
  if (module_path_.empty()) return false;
  std::unique_ptr<platform::ServiceManager> manager =
      platform::OpenServiceManager(GetServerDirectory());
  if (!manager) {
    Complain("Failed to connect to Service Control Manager.");
    return false;
  }
  // A service registered already is refused as ever; the port it holds
  // is no reason of its own.
  if (manager->OpenService(service_name_)) {
    Complain("Failed to create Service.");
    return false;
  }
  if (const std::string problem = PortProblem(); !problem.empty()) {
    Complain("Failed to create Service: " + problem + ".");
    return false;
  }
  platform::ServiceConfig config;
  config.name = service_name_;
  config.display_name = display_name_;
  config.module_path = module_path_;
  config.environment.push_back("ZWS_HOME=" + manager->directory());
  for (const char* name : {"ZWS_ADDRESS", "TZ"}) {
    if (const char* value = std::getenv(name)) config.environment.push_back(std::string(name) + "=" + value);
  }
  std::unique_ptr<platform::Service> service = manager->CreateService(config);
  if (!service || !service->Start()) {
    Complain("Failed to create Service.");
    return false;
  }
  Tell(Fill("Added %s to Service Control Manager."));
  return true;
}

bool CServiceControl::WaitWhileState(platform::Service* service, int state, int max_polls,
                                     platform::ServiceStatus* status) {
  for (int polls = 0; polls < max_polls; ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(stop_poll_ms_));
    if (!service->QueryStatus(status)) return false;
    if (status->current_state != state) return true;
  }
  return true;
}

bool CServiceControl::Remove(bool silent) {
  if (!silent && !Ask(Fill("Do you really want to remove %s from Service Control Manager?"))) {
    return false;
  }
  std::unique_ptr<platform::ServiceManager> manager =
      platform::OpenServiceManager(GetServerDirectory());
  if (!manager) {
    Complain("Failed to connect to Service Control Manager.");
    return false;
  }
  std::unique_ptr<platform::Service> service = manager->OpenService(service_name_);
  if (!service) {
    Complain("Failed to open Service.");
    return false;
  }
  platform::ServiceStatus status;
  // A service still starting takes no controls yet: give it the time it
  // asked for, so that it is stopped rather than left running unregistered.
  if (service->QueryStatus(&status) && status.current_state == platform::kServiceStartPending) {
    WaitWhileState(service.get(), platform::kServiceStartPending, 30, &status);
  }
  if (service->Control(platform::kServiceControlStop, &status)) {
    WaitWhileState(service.get(), platform::kServiceStopPending, INT_MAX, &status);
  } else if (!service->QueryStatus(&status)) {
    status.current_state = platform::kServiceRunning;  // unknown: do not claim stopped
  }
  if (status.current_state != platform::kServiceStopped && !silent &&
      !Ask(Fill("Failed to stop %s. Do you want to continue?"))) {
    return false;
  }
  if (!service->Delete()) {
    Complain("Failed to delete Service.");
    return false;
  }
  Tell(Fill("%s was successfully removed from Service Control Manager."));
  return true;
}

bool CServiceControl::RunCommand(const std::vector<std::string>& command) {
  if (command.empty()) return true;
  platform::SpawnOptions options;
  options.program = command[0];
  options.arguments = command;
  options.environment = environ;
  options.stdin_fd = 0;
  options.stdout_fd = 1;
  options.stderr_fd = 2;
  options.search_path = true;
  platform::ChildProcess child;  // not waited for; reaped in the background
  if (!child.Start(options)) {
    Complain("Failed to start \"" + command[0] + "\": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool CServiceControl::RegisterHandler(platform::ServiceConnection* connection,
                                      platform::ServiceConnection::Handler handler) {
  {
    std::lock_guard lock(status_mutex_);
    connection_ = connection;
  }
  if (connection == nullptr || !connection->RegisterHandler(std::move(handler))) return false;
  ReportStatus(platform::kServiceStartPending, 0, kStartWaitHintMs);
  return true;
}

void CServiceControl::ReportStatus(int state, int exit_code, int wait_hint) {
  std::lock_guard lock(status_mutex_);
  status_.current_state = state;
  status_.controls_accepted = state == platform::kServiceStartPending
                                  ? 0
                                  : platform::kServiceAcceptStop | platform::kServiceAcceptShutdown;
  status_.exit_code = exit_code;
  status_.service_specific_exit_code = 0;
  status_.wait_hint = wait_hint;
  if (state == platform::kServiceRunning || state == platform::kServiceStopped) {
    status_.check_point = 0;
  } else {
    status_.check_point = check_point_++;
  }
  if (connection_ != nullptr) connection_->SetStatus(status_);
}

void CServiceControl::ReportStopped(int exit_code) {
  ReportStatus(platform::kServiceStopped, exit_code, 0);
}

int CServiceControl::current_state() const {
  std::lock_guard lock(status_mutex_);
  return status_.current_state;
}
