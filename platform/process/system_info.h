// What the system tells of itself: the name and release of the operating
// system, shown by pages that report the server's environment.
#ifndef PLATFORM_PROCESS_SYSTEM_INFO_H_
#define PLATFORM_PROCESS_SYSTEM_INFO_H_

#include <string>

namespace platform {

// "Linux 6.1.0-13-amd64" (system name and release); false when the system
// will not tell.
bool GetOperatingSystemText(std::string* text);

}  // namespace platform

#endif  // PLATFORM_PROCESS_SYSTEM_INFO_H_
