/*
 * Implements the manager's service interface on the platform's service control. Opening a service
 * first opens the service manager of the stored directory and then the named service in it; if
 * either fails, the caller gets null. The handle takes over both objects, so it can outlive the
 * call that made it.
 */
#include "httpserver/manager/platform_service_access.h"

#include <filesystem>
#include <system_error>

#include "platform/service/service_control.h"
#include "platform/service/service_user.h"

namespace {

class PlatformServiceHandle : public CServiceHandle {
 public:
  PlatformServiceHandle(std::unique_ptr<platform::ServiceManager> manager,
                        std::unique_ptr<platform::Service> service)
      : manager_(std::move(manager)), service_(std::move(service)) {}

  bool QueryState(int* state) override {
    platform::ServiceStatus status;
    // On failure the caller's state is left as it was.
    if (!service_->QueryStatus(&status)) return false;
    *state = status.current_state;
    return true;
  }
  bool Start() override { return service_->Start(); }
  bool Control(int control) override {
    platform::ServiceStatus status;
    return service_->Control(control, &status);
  }
  // The user of the process that runs, which an older registration that
  // names no user leaves to be root; else the registration's.
  std::string User() override {
    platform::ServiceStatus status;
    if (service_->QueryStatus(&status) && status.process_id > 0) {
      // A process whose user has no name falls through to the registration.
      if (std::string name = platform::ProcessUserName(status.process_id); !name.empty()) {
        return name;
      }
    }
    return service_->user();
  }

 private:
  std::unique_ptr<platform::ServiceManager> manager_;
  // Declared after manager_, so it is destroyed first, while the manager that opened it still
  // exists.
  std::unique_ptr<platform::Service> service_;
};

}  // namespace

CPlatformServiceAccess::CPlatformServiceAccess(std::string server_directory) {
  std::error_code error;
  // This overload reports a failure in `error` instead of throwing. It also resolves symbolic
  // links.
  std::filesystem::path absolute = std::filesystem::canonical(server_directory, error);
  // A directory that is missing stays as it was; opening the manager fails.
  directory_ = error ? server_directory : absolute.string();
}

std::unique_ptr<CServiceHandle> CPlatformServiceAccess::OpenService(const std::string& name) {
  std::unique_ptr<platform::ServiceManager> manager = platform::OpenServiceManager(directory_);
  if (manager == nullptr) return nullptr;
  std::unique_ptr<platform::Service> service = manager->OpenService(name);
  if (service == nullptr) return nullptr;
  return std::make_unique<PlatformServiceHandle>(std::move(manager), std::move(service));
}
