// zwm: the manager of the zws server. On a terminal, "zwm" shows the
// manager's sheet; "zwm --script FILE" runs it on a script; "zwm
// status|start|stop|reload" controls the server from a shell.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "httpserver/manager/manager_app.h"
#include "httpserver/manager/manager_command.h"
#include "httpserver/manager/platform_service_access.h"
#include "httpserver/settings/server_settings.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_script.h"
#include "platform/files/file_system.h"
#include "platform/process/signals.h"
#include "platform/terminal/terminal_host.h"
#include "qrv_version.h"

namespace {

constexpr const char kUsage[] =
    "usage: zwm                      the manager's dialogs on this terminal\n"
    "       zwm --script FILE        run the manager's dialogs on a script (\"-\": "
    "standard input)\n"
    "       zwm status|start|stop|reload\n"
    "       zwm --help               this text\n"
    "       zwm --version            the suite's version\n"
    "The settings are zws.ini of the directory named by ZWS_HOME, else of zwm's own.\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}


// Message boxes of the shell commands go to standard error; they run no
// dialogs of their own.
class CommandHost : public platform::DialogHost {
 public:
  void RunModalLoop(platform::Dialog& dialog) override { dialog.InputCancel(); }
  int MessageBox(const std::string& text, const std::string&, platform::MessageBoxType) override {
    std::cerr << "zwm: " << text << '\n';
    return platform::kIdOk;
  }
};

int RunScript(CServerSettings& settings, CServiceAccess& services, const std::string& path) {
  std::ifstream file;
  if (path != "-") {
    file.open(path);
    if (!file) {
      std::cerr << "zwm: cannot read " << path << '\n';
      return 2;
    }
  }
  platform::ScriptHost host("zwm", path == "-" ? std::cin : file, std::cout, std::cerr);
  CManagerApp app(settings, services, host);
  app.InitInstance();
  return host.Finish();
}

// The sheet on the terminal. A quit signal cancels it like Esc; once the
// terminal is restored the program ends by that signal, as its sender
// expects.
int RunTerminal(CServerSettings& settings, CServiceAccess& services) {
  // Only the character type follows the environment, so that paths in the
  // user's encoding show right; numbers and the rest stay "C".
  std::setlocale(LC_CTYPE, "");
  platform::TerminalHost host;
  std::string error;
  if (!host.Open(&error)) {
    std::cerr << "zwm: " << error << '\n';
    return 1;
  }
  try {
    CManagerApp app(settings, services, host);
    app.InitInstance();
  } catch (const std::exception& failure) {
    host.Close();
    std::cerr << "zwm: " << failure.what() << '\n';
    return 1;
  }
  host.Close();
  if (int signal = host.quit_signal()) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "zwm")) return 0;
  platform::IgnoreBrokenPipe();
  const std::string word = argc > 1 ? argv[1] : "";
  if (argc == 2 && (word == "--help" || word == "-h" || word == "help")) {
    std::cout << kUsage;
    return 0;
  }
  if (std::string complaint; !HomeDirectoryIsUsable("zwm", &complaint)) {
    std::cerr << complaint << '\n';
    return 2;
  }
  CServerSettings settings;
  // What managers killed in the middle of a save left beside the settings.
  platform::SweepReplaceLeftovers(settings.executable_directory());
  CPlatformServiceAccess services(settings.executable_directory());
  std::string first = argc > 1 ? argv[1] : "";
  if (argc == 3 && first == "--script") return RunScript(settings, services, argv[2]);
  if (argc == 2 && IsManagerCommand(first)) {
    CommandHost host;
    CManagerApp app(settings, services, host);
    return RunManagerCommand(app, first, std::cout);
  }
  if (argc == 1 && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    return RunTerminal(settings, services);
  }
  return Usage();
}
