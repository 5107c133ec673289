// The manager program object: what every page and dialog of the manager
// shares. It holds the one settings object the pages edit (loaded once at
// start), the way to the server's service, the front end the dialogs run
// on, and which way the server is controlled: through its service, or
// (ZWS_CONTROL_FILE=1) through the control file "zws.srv" in the server
// directory and by starting "zws" from the manager's own directory.
#ifndef HTTPSERVER_MANAGER_MANAGER_APP_H_
#define HTTPSERVER_MANAGER_MANAGER_APP_H_

#include <string>

#include "httpserver/manager/service_access.h"
#include "httpserver/settings/server_settings.h"
#include "platform/dialogs/dialog_host.h"

class CManagerApp {
 public:
  // None of the three is owned.
  CManagerApp(CServerSettings& settings, CServiceAccess& services, platform::DialogHost& host);

  // Reads the way of control from the environment, loads the settings,
  // shows the sheet modally until it is closed, and answers false: the
  // program ends then.
  bool InitInstance();
  // The first half of InitInstance, for commands that show no sheet.
  void LoadEnvironment();

  CServerSettings& settings() const { return settings_; }
  CServiceAccess& services() const { return services_; }
  platform::DialogHost& host() const { return host_; }

  // True when the server runs as a service; false on the control-file path.
  bool platform_is_nt() const { return platform_is_nt_; }
  void set_platform_is_nt(bool on) { platform_is_nt_ = on; }
  // "zws.srv" in the server directory.
  std::string control_file_path() const;
  // The server program started on the control-file path: "zws" beside the
  // manager's executable unless set otherwise.
  const std::string& server_program() const { return server_program_; }
  void set_server_program(std::string path) { server_program_ = std::move(path); }

 private:
  CServerSettings& settings_;
  CServiceAccess& services_;
  platform::DialogHost& host_;
  bool platform_is_nt_ = true;
  std::string server_program_;
};

#endif  // HTTPSERVER_MANAGER_MANAGER_APP_H_
