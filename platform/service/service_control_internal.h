// What the service-control sources share among themselves; not for callers.
#ifndef PLATFORM_SERVICE_SERVICE_CONTROL_INTERNAL_H_
#define PLATFORM_SERVICE_SERVICE_CONTROL_INTERNAL_H_

#include <memory>
#include <string>

#include "platform/service/service_control.h"

namespace platform::service_internal {

// Names usable as file and unit names: letters, digits, "_", "-" and ".".
bool IsValidServiceName(const std::string& name);
// True when no value holds a line break or NUL and the module path is
// absolute.
bool IsValidConfig(const ServiceConfig& config);

// The directory absolute and without symbolic links; empty when it cannot
// be reached.
std::string ResolveDirectory(const std::string& directory);

// The status sink of a service registered with our own manager: the state
// file beside the registration, written only while the registration the
// service was started under is still in place.
std::unique_ptr<ServiceStatusSink> OpenOwnStatusSink(const std::string& directory,
                                                    const std::string& name);

}  // namespace platform::service_internal

#endif  // PLATFORM_SERVICE_SERVICE_CONTROL_INTERNAL_H_
