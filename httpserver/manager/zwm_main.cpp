// zwm: the manager of the zws server. "zwm --script FILE" runs the
// manager's sheet on a script; "zwm status|start|stop|reload" controls the
// server from a shell.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

#include "httpserver/manager/manager_app.h"
#include "httpserver/manager/manager_command.h"
#include "httpserver/manager/platform_service_access.h"
#include "httpserver/settings/server_settings.h"
#include "platform/dialog.h"
#include "platform/dialog_script.h"
#include "platform/signals.h"

namespace {

int Usage() {
  std::cerr << "usage: zwm --script FILE        run the manager's dialogs on a script (\"-\": "
               "standard input)\n"
               "       zwm status|start|stop|reload\n";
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

}  // namespace

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  CServerSettings settings;
  CPlatformServiceAccess services(settings.executable_directory());
  std::string first = argc > 1 ? argv[1] : "";
  if (argc == 3 && first == "--script") return RunScript(settings, services, argv[2]);
  if (argc == 2 && IsManagerCommand(first)) {
    CommandHost host;
    CManagerApp app(settings, services, host);
    return RunManagerCommand(app, first, std::cout);
  }
  // The sheet itself needs a terminal front end, which this build lacks.
  return Usage();
}
