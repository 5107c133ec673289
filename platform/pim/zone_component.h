// The VTIMEZONE component a calendar file carries for the zone its times
// are written in, so that any reader turns them into the same instants
// across every change of summer time.
#ifndef PLATFORM_PIM_ZONE_COMPONENT_H_
#define PLATFORM_PIM_ZONE_COMPONENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pim/content_line.h"
#include "platform/pim/pim_time.h"

namespace platform::pim {

// The component's lines (CRLF, folded) for a tz database name, its TZID the
// name itself, which readers that know the database look up and the others
// read from the component; "" for a zone none can be made for (UTC needs
// none: its times are written with "Z"). Made from the system's tzdata by
// libical, once per name and process.
const std::string& ZoneComponentText(const std::string& name);

// Whether the zone is UTC under one of its names.
bool IsUtcZoneName(const std::string& name);

// The tz database name a file's TZID stands for: the TZID itself, a name
// at its end ("/mozilla.org/20050126_1/Europe/Berlin"), or the
// X-LIC-LOCATION of the file's VTIMEZONE `component` of that TZID (empty
// when the file has none); "" when none of them is a name of the database.
std::string ZoneNameOfTzid(const std::string& tzid, const std::vector<ContentLine>& component);

// The instant of a wall-clock time by the rules of a VTIMEZONE component
// (a Windows zone name's, which no database holds); nullopt when libical
// cannot read the component.
std::optional<int64_t> UtcFromZoneComponent(const std::vector<ContentLine>& component, LocalTime wall);

}  // namespace platform::pim

#endif  // PLATFORM_PIM_ZONE_COMPONENT_H_
