#include "httpserver/server/server_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "httpserver/server/http_text.h"
#include "httpserver/settings/ini_object.h"
#include "httpserver/settings/server_settings.h"
#include "platform/files/file_error.h"
#include "platform/net/socket.h"
#include "platform/process/stop_signals.h"
#include "platform/service/service_user.h"

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

constexpr const char kUsage[] =
    "usage: zws                  run as the service (as the service manager starts it)\n"
    "       zws application      run in the foreground; Enter or a stop signal stops it\n"
    "       zws install          register the service and start it\n"
    "       zws check (or -t)    test zws.ini and the directories it names, and exit\n"
    "       zws remove           stop the service and remove its registration\n"
    "       zws uninstall[CMD]   remove it after asking, then run CMD\n"
    "       zws --help           this text\n"
    "       zws --version        the suite's version\n"
    "zws.ini, wwwroot, scripts and logfiles are those of the directory named by\n"
    "ZWS_HOME, else of zws's own; ZWS_ADDRESS sets the address it listens on.\n"
    "At install, ZWS_USER names the user the service runs as (for root the\n"
    "system user zws, made when missing; for anyone else themselves).\n";

// A flag zws does not know; a word that is none of its commands is the
// service manager's and goes to the dispatcher, as the service expects.
bool IsUnknownFlag(const std::vector<std::string>& words) {
  return !words.empty() && !words[0].empty() && words[0][0] == '-';
}



// A service started by root becomes the user its registration names
// (ZWS_USER) before it reads a request or starts a thread, keeping
// CAP_NET_BIND_SERVICE only for a port below the unprivileged ones. One
// started as that user (systemd's User=) has nothing to do; one that can
// become nobody it should be does not run.
bool BecomeServiceUser(std::string* why) {
  const char* name = std::getenv("ZWS_USER");
  if (name == nullptr || *name == '\0') return true;
  platform::UserAccount user;
  if (!platform::LookUpUser(name, &user)) {
    *why = std::string("the service's user ") + name + " is no user of this system";
    return false;
  }
  if (::geteuid() == user.uid) return true;
  if (::geteuid() != 0) {
    *why = std::string("the service runs as user ") + std::to_string(::geteuid()) +
           ", not as its user " + name;
    return false;
  }
  CServerSettings settings;
  settings.Load();
  const bool low_port = settings.port() < platform::UnprivilegedPortStart();
  std::string failed;
  if (!platform::BecomeUser(user, low_port, &failed)) {
    *why = std::string("the service cannot become its user ") + name + ": " + failed;
    return false;
  }
  return true;
}

bool IsDirectoryWeCanUse(const std::string& path, int mode, std::string* why) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    *why = platform::ErrnoName(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *why = "not a directory";
    return false;
  }
  if (::access(path.c_str(), mode) != 0) {
    *why = platform::ErrnoName(errno);
    return false;
  }
  return true;
}

// `zws check`: what a start would refuse, and what it would meet, said
// without starting; the port itself is not tried, since the running server
// may hold it.
int CheckSettingsAndLayout() {
  CServerSettings settings;
  settings.Load();
  std::vector<std::string> faults = settings.setting_problems();
  std::string why;
  if (!IsDirectoryWeCanUse(settings.root(), R_OK | X_OK, &why)) {
    faults.push_back("the document root " + settings.root() + " cannot be served: " + why);
  }
  for (const auto& alias : settings.aliases()) {
    if (!IsDirectoryWeCanUse(alias->Dir, R_OK | X_OK, &why)) {
      faults.push_back("the directory " + alias->Dir + " of the alias " + alias->Alias +
                       " cannot be served: " + why);
    }
  }
  if (!IsDirectoryWeCanUse(settings.log_dir(), W_OK | X_OK, &why)) {
    faults.push_back("the log directory " + settings.log_dir() + " cannot be written: " + why);
  }
  if (const char* address = std::getenv("ZWS_ADDRESS");
      address != nullptr && *address != '\0' && !platform::IsIpv4Address(address)) {
    faults.push_back(std::string("ZWS_ADDRESS=") + address +
                     " is not a dotted IPv4 address of this machine");
  }
  for (const std::string& unknown : settings.unknown_keys()) {
    std::printf("warning: %s\n", unknown.c_str());
  }
  for (const std::string& fault : faults) std::printf("error: %s\n", fault.c_str());
  if (!faults.empty()) {
    std::printf("%s: %zu fault(s); zws would not start with them\n", settings.ini_path().c_str(),
                faults.size());
    return 1;
  }
  std::printf("%s: the settings and the directories they name are sound (port %d)\n",
              settings.ini_path().c_str(), settings.port());
  return 0;
}

bool ControlFileModeChosen() {
  const char* chosen = std::getenv("ZWS_CONTROL_FILE");
  return chosen != nullptr && std::strcmp(chosen, "1") == 0;
}

}  // namespace

int CServerApp::RunByCommandLine(const std::vector<std::string>& words) {
  std::string command_line;
  for (const std::string& word : words) {
    if (!command_line.empty()) command_line += ' ';
    command_line += word;
  }
  std::string_view line = Trim(command_line);
  if (line == "--help" || line == "-h" || EqualsNoCase(line, "help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (std::string complaint; !HomeDirectoryIsUsable("zws", &complaint)) {
    std::fprintf(stderr, "%s\n", complaint.c_str());
    return 2;
  }
  if (line == "-t" || EqualsNoCase(line, "check")) return CheckSettingsAndLayout();
  if (EqualsNoCase(line, "application")) {
    if (ControlFileModeChosen()) {
      std::fputs(
          "zws: ZWS_CONTROL_FILE=1 steers a zws started any other way than \"zws application\",\n"
          "     which runs in the foreground as always; for the control file run\n"
          "     touch DIR/zws.srv; ZWS_CONTROL_FILE=1 zws &\n",
          stderr);
    }
    return RunServer(CHttpServer::RunMode::kInteractive);
  }
  // Where services are not used, every other command line runs the server
  // steered by its control file.
  if (ControlFileModeChosen()) return RunServer(CHttpServer::RunMode::kControlFile);
  if (IsUnknownFlag(words)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  service_control_.Init(kServiceName, kDisplayName);
  if (EqualsNoCase(line, "install")) return service_control_.Install() ? 0 : 1;
  if (EqualsNoCase(line, "remove")) return service_control_.Remove(false) ? 0 : 1;
  if (!words.empty() && words[0].size() >= 9 && EqualsNoCase(words[0].substr(0, 9), "uninstall")) {
    std::string question = "Do you really want to uninstall " + service_control_.display_name() + "?";
    if (!service_control_.Ask(question)) return 1;
    bool removed = service_control_.Remove(true);
    // The command is what follows the word, as the shell split it.
    std::vector<std::string> command;
    std::string rest = words[0].substr(9);
    if (!rest.empty()) command.push_back(rest);
    command.insert(command.end(), words.begin() + 1, words.end());
    bool started = service_control_.RunCommand(command);
    return removed && started ? 0 : 1;
  }
  const char* started_as = std::getenv("ZWS_SERVICE_NAME");
  if (started_as == nullptr || std::strcmp(started_as, kServiceName) != 0) {
    // Started by hand: there is no service to be, and a silent exit leaves
    // the operator guessing.
    std::fprintf(stderr,
                 "zws: %s is the service's command line, which the service manager runs;\n"
                 "     started by hand there is no service to run, so zws ends.\n"
                 "     \"zws application\" serves in the foreground, \"zws install\" installs\n"
                 "     and starts the service (zws --help).\n",
                 line.empty() ? "a command line without words" : ("\"" + std::string(line) + "\"").c_str());
    return 1;
  }
  std::unique_ptr<platform::ServiceConnection> connection =
      platform::ServiceConnection::Connect(GetServerDirectory(), kServiceName);
  if (!connection) return 1;
  if (std::string why; !BecomeServiceUser(&why)) {
    RecordStopReason(why);
    platform::ServiceStatus stopped;
    stopped.exit_code = 1;
    connection->SetStatus(stopped);
    return 1;
  }
  return RunAsService(connection.get());
}

void CServerApp::Configure(CHttpServer* server, CHttpServer::RunMode mode) const {
  server->set_run_mode(mode);
  server->set_stop_signal_fd(stop_signal_fd_);
  server->set_control_file_poll_ms(control_file_poll_ms_);
  if (mode == CHttpServer::RunMode::kInteractive) {
    server->set_stop_on_enter(platform::IsForegroundTerminal(0));
  } else {
    server->set_run_as_service(true);
  }
  // Where to listen is a matter of the machine, not of the settings the
  // manager edits: tests and the development server keep to loopback.
  if (const char* address = std::getenv("ZWS_ADDRESS")) server->set_listen_address(address);
}

int CServerApp::RunServer(CHttpServer::RunMode mode) {
  auto server = std::make_unique<CHttpServer>();
  Configure(server.get(), mode);
  server->Run();
  RecordStopReason(server->stop_reason());
  unfinished_threads_ = server->has_unfinished_threads();
  const int code = server->exit_code();
  // Its destructor would wait for the threads the stop left running; they
  // go with the process, which exits at once.
  if (unfinished_threads_) (void)server.release();
  return code;
}

int CServerApp::RunAsService(platform::ServiceConnection* connection) {
  connection->RunDispatcher(stop_signal_fd_, [this, connection] { ServiceMain(connection); });
  return 0;
}

void CServerApp::ServiceMain(platform::ServiceConnection* connection) {
  if (!service_control_.RegisterHandler(
          connection, [this](int control) { ServiceControlHandler(control); })) {
    service_control_.ReportStopped(errno != 0 ? errno : 1);
    return;
  }
  auto server = std::make_unique<CHttpServer>();
  Configure(server.get(), CHttpServer::RunMode::kService);
  // The stop signals belong to the dispatcher here.
  server->set_stop_signal_fd(-1);
  server->set_on_running(
      [this] { service_control_.ReportStatus(platform::kServiceRunning, 0, 0); });
  {
    std::lock_guard lock(server_mutex_);
    server_ = server.get();
  }
  server->Run();
  RecordStopReason(server->stop_reason());
  {
    std::lock_guard lock(server_mutex_);
    server_ = nullptr;
  }
  unfinished_threads_ = server->has_unfinished_threads();
  // A thread still inside a program may use the server: it goes with the
  // process.
  if (unfinished_threads_) (void)server.release();
  server.reset();
  // A port that could not be opened is a stop, not a failure of the
  // service.
  service_control_.ReportStopped(0);
}

void CServerApp::ServiceControlHandler(int control) {
  std::lock_guard lock(server_mutex_);
  switch (control) {
    case platform::kServiceControlStop:
      service_control_.ReportStatus(platform::kServiceStopPending, 0, 0);
      if (server_ != nullptr) server_->Stop();
      break;
    case platform::kServiceControlReload:
      if (server_ != nullptr && service_control_.current_state() == platform::kServiceRunning) {
        server_->Reload();
      }
      break;
    default:
      service_control_.ReportStatus(service_control_.current_state(), 0, 0);
      break;
  }
}
