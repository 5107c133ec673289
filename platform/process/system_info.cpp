/*
 * Builds the operating system text from uname's sysname and release, joined by one space.
 */
#include "platform/process/system_info.h"

#include <sys/utsname.h>

namespace platform {

bool GetOperatingSystemText(std::string* text) {
  struct utsname name{};
  if (::uname(&name) != 0) return false;
  *text = std::string(name.sysname) + " " + name.release;
  return true;
}

}  // namespace platform
