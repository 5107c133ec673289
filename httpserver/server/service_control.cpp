#include "httpserver/server/service_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
#include "platform/files/file_system.h"
#include "platform/process/process.h"
#include "platform/service/service_user.h"

extern char** environ;

namespace {

std::string RunningProgramPath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return std::string(buffer, static_cast<size_t>(n));
}

// Why the server could not listen on its port, or "" when it could: a
// service registered on a port it cannot open would start, stop at once
// and say nowhere why.
std::string PortProblem(int port) {
  const char* address = std::getenv("ZWS_ADDRESS");
  CTcpSocket probe;
  if (probe.Create() && probe.Bind(port, address != nullptr ? address : "") && probe.Listen()) {
    return "";
  }
  const int error = errno;
  return "TCP port " + std::to_string(port) + " cannot be opened: " + platform::ErrnoName(error);
}

// The user the service runs as: ZWS_USER, or, for root, the system user
// "zws", made here when it is missing; anyone else runs the service as
// themselves. False with the reason.
constexpr char kDefaultServiceUser[] = "zws";

bool ChooseServiceUser(platform::UserAccount* user, std::string* why, CServiceControl* control) {
  const char* asked = std::getenv("ZWS_USER");
  const std::string name = asked != nullptr ? asked : "";
  if (::geteuid() != 0) {
    if (!platform::LookUpUserId(::geteuid(), user)) {
      *why = "this process's user " + std::to_string(::geteuid()) + " has no name";
      return false;
    }
    if (!name.empty() && name != user->name) {
      *why = "ZWS_USER names " + name + ", but only root can install a service that runs as " +
             "another user than " + user->name;
      return false;
    }
    return true;
  }
  if (!name.empty()) {
    if (platform::LookUpUser(name, user)) return true;
    *why = "ZWS_USER names " + name + ", which is no user of this system";
    return false;
  }
  if (platform::LookUpUser(kDefaultServiceUser, user)) return true;
  std::string made_not;
  if (!platform::CreateSystemUser(kDefaultServiceUser, &made_not)) {
    *why = std::string("the service's user ") + kDefaultServiceUser + " cannot be made (" +
           made_not + "); make it, or name another with ZWS_USER";
    return false;
  }
  if (!platform::LookUpUser(kDefaultServiceUser, user)) {
    *why = std::string("the new user ") + kDefaultServiceUser + " cannot be found";
    return false;
  }
  control->Tell(std::string("Made the system user ") + kDefaultServiceUser + " for the service.");
  return true;
}

// What the service's user must reach, and what for.
struct Needed {
  std::string path;
  int mode;
  std::string what;
};

std::vector<std::string> InstanceDirectories(const CServerSettings& settings) {
  std::vector<std::string> found;
  auto add = [&found](std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    if (directory.empty()) return;
    for (const std::string& known : found) {
      if (known == directory) return;
    }
    if (platform::GetFileStatus(directory + "/qrv4.exe").exists ||
        platform::GetFileStatus(directory + "/qrv4v2").is_directory) {
      found.push_back(directory);
    }
  };
  add(GetServerDirectory());
  for (const auto& alias : settings.aliases()) {
    if (alias->Exec != 0) add(alias->Dir);
  }
  return found;
}

// Whether the log directory lies inside the server directory or an
// instance, by its own words (a link is not followed out).
bool LogDirectoryIsOwn(const CServerSettings& settings) {
  std::string log = settings.log_dir();
  while (log.size() > 1 && log.back() == '/') log.pop_back();
  if (log.empty() || log.find("/../") != std::string::npos || log.ends_with("/..")) return false;
  std::vector<std::string> owners = InstanceDirectories(settings);
  owners.push_back(GetServerDirectory());
  for (const std::string& owner : owners) {
    if (log.size() > owner.size() + 1 && log.compare(0, owner.size() + 1, owner + "/") == 0) {
      return true;
    }
  }
  return false;
}

std::vector<Needed> NeededPaths(const CServerSettings& settings, const std::string& program,
                                bool program_run_as_user) {
  std::vector<Needed> needed;
  if (program_run_as_user) needed.push_back({program, R_OK | X_OK, "the server program"});
  if (!settings.root().empty()) {
    needed.push_back({settings.root(), R_OK | X_OK, "the document root"});
  }
  if (!settings.log_dir().empty() && !LogDirectoryIsOwn(settings)) {
    needed.push_back({settings.log_dir(), W_OK | X_OK, "the log directory"});
  }
  for (const std::string& instance : InstanceDirectories(settings)) {
    needed.push_back({instance + "/qrv4.exe", R_OK | X_OK, "the program of " + instance});
    needed.push_back({instance + "/qrv4v2/page", R_OK | X_OK, "the pages of " + instance});
    if (DIR* locales = ::opendir((instance + "/locale").c_str())) {
      while (dirent* entry = ::readdir(locales)) {
        if (entry->d_name[0] == '.') continue;
        const std::string catalog = instance + "/locale/" + entry->d_name + "/lc.odb";
        if (platform::GetFileStatus(catalog).exists) {
          needed.push_back({catalog, R_OK, "a message catalog of " + instance});
        }
      }
      ::closedir(locales);
    }
  }
  return needed;
}

// Run with the service's own rights: "" when it can listen on the port and
// reach everything it serves and runs, else why not and what to do.
std::string ServiceProblem(const CServerSettings& settings, const std::vector<Needed>& needed,
                           const std::string& user) {
  if (std::string port = PortProblem(settings.port()); !port.empty()) return port;
  for (const Needed& item : needed) {
    int error = 0;
    const std::string part = platform::UnreachablePart(item.path, item.mode, &error);
    // What is not there is not the service's user's concern here.
    if (part.empty() || error == ENOENT || error == ENOTDIR) continue;
    std::string problem = "the service's user " + user + " cannot reach " + item.path + " (" +
                          item.what + "): " + part + " is closed to it (" +
                          platform::ErrnoName(error) + "). ";
    if (part != item.path) {
      problem += "Let it through (chmod o+x " + part + "), ";
    } else if ((item.mode & W_OK) != 0) {
      problem += "Give it the directory (chown " + user + " " + part + "), ";
    } else {
      problem += "Let it read it (chmod o+r" + std::string(item.mode & X_OK ? "x " : " ") + part +
                 "), ";
    }
    return problem +
           "lay the instance out from a build tree and checkout it can reach "
           "(scripts/instance.sh BUILD INSTANCE links to them), or name another user with ZWS_USER";
  }
  return "";
}

// Gives the service's user what the service writes: each instance's data
// and stored files, the log directory and the stop reason.
bool HandOver(const CServerSettings& settings, const platform::UserAccount& user,
              std::string* why) {
  std::vector<std::string> trees;
  for (const std::string& instance : InstanceDirectories(settings)) {
    trees.push_back(instance + "/qrv4v2/data");
    trees.push_back(instance + "/qrv4v2/file");
  }
  // A log directory of the server's own is handed over (made first when
  // missing); one elsewhere is the administrator's, which NeededPaths
  // checks the user can write.
  if (LogDirectoryIsOwn(settings)) {
    ::mkdir(settings.log_dir().c_str(), 0755);
    trees.push_back(settings.log_dir());
  }
  const std::string stop_reason = GetServerDirectory() + "/" + kStopReasonFileName;
  if (!platform::GetFileStatus(stop_reason).exists) platform::ReplaceFile(stop_reason, "");
  trees.push_back(stop_reason);
  for (const std::string& tree : trees) {
    if (tree.empty()) continue;
    if (!platform::ChownTree(tree, user.uid, user.gid, why)) return false;
  }
  return true;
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
  // is no reason of its own. One that an earlier release registered runs
  // as root, its registration naming no user: root installing again gets
  // it to a new install's state (a user of its own, the data handed over,
  // the unit written anew) in place of the refusal.
  if (std::unique_ptr<platform::Service> old = manager->OpenService(service_name_)) {
    if (::geteuid() != 0 || !old->user().empty()) {
      Complain("Failed to create Service.");
      return false;
    }
    old.reset();
    if (!Remove(true)) return false;
    Tell("The service of an earlier release, which ran as root, was removed to be installed again.");
  }
  platform::UserAccount user;
  std::string problem;
  if (!ChooseServiceUser(&user, &problem, this)) {
    Complain("Failed to create Service: " + problem + ".");
    return false;
  }
  CServerSettings settings;
  settings.Load();
  if (!settings.setting_problems().empty()) {
    // The service would stop at its start: say why here instead.
    Complain("Failed to create Service: " + settings.setting_problems().front() + ".");
    return false;
  }
  // A port below the unprivileged ones is the one right the service keeps.
  const bool low_port = settings.port() < platform::UnprivilegedPortStart() && user.uid != 0;
  const bool systemd = std::strcmp(manager->kind(), "systemd") == 0;
  const std::vector<Needed> needed = NeededPaths(settings, module_path_, systemd);
  const bool for_another = ::geteuid() != user.uid;
  const auto check = [&] { return ServiceProblem(settings, needed, user.name); };
  problem = for_another ? platform::CheckAsUser(user, low_port, check) : check();
  if (!problem.empty()) {
    Complain("Failed to create Service: " + problem + ".");
    return false;
  }
  if (for_another && !HandOver(settings, user, &problem)) {
    Complain("Failed to create Service: the files of the service's user " + user.name +
             " cannot be given to it: " + problem + ".");
    return false;
  }
  platform::ServiceConfig config;
  config.name = service_name_;
  config.display_name = display_name_;
  config.module_path = module_path_;
  config.user = user.name;
  config.bind_low_port = low_port;
  config.environment.push_back("ZWS_HOME=" + manager->directory());
  config.environment.push_back("ZWS_USER=" + user.name);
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
