#include "httpserver/manager/manager_command.h"

#include <chrono>
#include <ostream>

#include "httpserver/manager/manager_app.h"
#include "httpserver/manager/manager_resources.h"
#include "httpserver/manager/server_page.h"
#include "httpserver/settings/ini_object.h"

namespace {

constexpr std::chrono::milliseconds kPendingPoll(1000);

// As the service's own removal does: look after a second, and again every
// second while the service is still on its way.
void WaitWhilePending(CManagerApp& app, CServerPage& page) {
  if (!app.platform_is_nt()) return;
  for (;;) {
    app.host().Sleep(kPendingPoll);
    int state = page.QueryServiceState();
    if (state != kStateStartPending && state != kStateStopPending) break;
  }
  page.ShowStatus(true);
}

}  // namespace

bool IsManagerCommand(const std::string& word) {
  return word == "status" || word == "start" || word == "stop" || word == "reload";
}

int RunManagerCommand(CManagerApp& app, const std::string& command, std::ostream& output) {
  app.LoadEnvironment();
  CServerPage page(app);
  page.set_host(&app.host());
  page.Create();  // shows the state as queried now
  if (command == "start" && !page.server_running()) {
    page.OnStartStop();
    WaitWhilePending(app, page);
  } else if (command == "stop" && page.server_running()) {
    page.OnStartStop();
    WaitWhilePending(app, page);
  } else if (command == "reload") {
    page.ReloadServer();
  }
  output << page.GetItemText(CServerPage::kStateText) << '\n';
  bool running = page.server_running();
  // A server that stopped of itself says why, which nothing else shows a
  // service's administrator.
  if (!running) {
    if (const std::string reason = LastStopReason(); !reason.empty()) {
      output << "It stopped because " << reason << ".\n";
    }
  } else if (command == "status") {
    std::unique_ptr<CServiceHandle> service = app.services().OpenService(kServiceName);
    const std::string user = service ? service->User() : "";
    if (user.empty()) {
      output << "The user it runs as cannot be told.\n";
    } else {
      output << "It runs as user " << user << ".\n";
    }
    if (user == "root") {
      // A service an earlier release installed: every request runs as root.
      output << "Warning: it runs as root, and so does every program it runs. As root, "
                "ZWS_HOME="
             << app.settings().executable_directory()
             << " zws install (after zws remove for one installed with ZWS_USER=root) gives it "
                "a user of its own and hands it its data.\n";
    }
  }
  if (command == "status") {
    // A saved typo: the server neither starts nor reloads with it.
    for (const std::string& problem : app.settings().setting_problems()) {
      output << "Refused: " << problem << ".\n";
    }
  }
  if (command == "stop") return running ? 1 : 0;
  if (command == "status" && !running) return 3;
  return running ? 0 : 1;
}
