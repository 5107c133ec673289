// The VTIMEZONE component a calendar file carries for the zone its times
// are written in, so that any reader turns them into the same instants
// across every change of summer time.
#ifndef PLATFORM_PIM_ZONE_COMPONENT_H_
#define PLATFORM_PIM_ZONE_COMPONENT_H_

#include <string>

namespace platform::pim {

// The component's lines (CRLF, folded) for a tz database name, its TZID the
// name itself, which readers that know the database look up and the others
// read from the component; "" for a zone none can be made for (UTC needs
// none: its times are written with "Z"). Made from the system's tzdata by
// libical, once per name and process.
const std::string& ZoneComponentText(const std::string& name);

// Whether the zone is UTC under one of its names.
bool IsUtcZoneName(const std::string& name);

}  // namespace platform::pim

#endif  // PLATFORM_PIM_ZONE_COMPONENT_H_
