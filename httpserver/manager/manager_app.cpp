/*
 * Prepares the state shared by the manager's pages, then runs the sheet on the given host.
 * LoadEnvironment must come first, as pages copy settings when constructed.
 */
#include "httpserver/manager/manager_app.h"

#include <cstdlib>
#include <cstring>

#include "httpserver/manager/manager_sheet.h"
#include "platform/files/file_system.h"

CManagerApp::CManagerApp(CServerSettings& settings, CServiceAccess& services,
                         platform::DialogHost& host)
    : settings_(settings),
      services_(services),
      host_(host),
      server_program_(platform::GetExecutableDirectory() + "/zws") {}

void CManagerApp::LoadEnvironment() {
  const char* control_file = std::getenv("ZWS_CONTROL_FILE");
  // Only the exact value "1" selects the control file; unset, empty or "0" leaves service control
  // on.
  platform_is_nt_ = control_file == nullptr || std::strcmp(control_file, "1") != 0;
  settings_.Load();
}

bool CManagerApp::InitInstance() {
  LoadEnvironment();
  CManagerSheet sheet(*this);
  sheet.set_host(&host_);
  sheet.DoModal();
  return false;
}

std::string CManagerApp::control_file_path() const {
  return settings_.executable_directory() + "/zws.srv";
}
