// The manager's way to the server's service through the platform's service
// control: the service manager of the server directory (made absolute, as
// the server registers itself under that name).
#ifndef HTTPSERVER_MANAGER_PLATFORM_SERVICE_ACCESS_H_
#define HTTPSERVER_MANAGER_PLATFORM_SERVICE_ACCESS_H_

#include <memory>
#include <string>

#include "httpserver/manager/service_access.h"

class CPlatformServiceAccess : public CServiceAccess {
 public:
  explicit CPlatformServiceAccess(std::string server_directory);

  std::unique_ptr<CServiceHandle> OpenService(const std::string& name) override;

 private:
  std::string directory_;
};

#endif  // HTTPSERVER_MANAGER_PLATFORM_SERVICE_ACCESS_H_
