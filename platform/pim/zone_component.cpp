/*
 * Connects time zone names with VTIMEZONE components by way of libical and the tz database. For
 * writing, ZoneComponentText makes a component's text from a database name and keeps it. For
 * reading, ZoneNameOfTzid searches for a database name behind a TZID, while UtcFromZoneComponent
 * works out an instant from the component's own rules and needs no such name.
 */
#include "platform/pim/zone_component.h"

#include <libical/ical.h>

#include <map>
#include <vector>

#include "platform/pim/content_line.h"

namespace platform::pim {
namespace {

std::string MakeComponentText(const std::string& name) {
  if (IsUtcZoneName(name)) return "";
  icaltimezone* zone = icaltimezone_get_builtin_timezone(name.c_str());
  if (zone == nullptr) return "";
  icalcomponent* component = icaltimezone_get_component(zone);
  if (component == nullptr) return "";
  // libical names its zones by its own prefix; the plain name is the one
  // every reader knows. The lines come back unfolded and refolded here.
  char* text = icalcomponent_as_ical_string_r(component);
  // The buffer belongs to the caller and is released once parsed; the lines are used after that,
  // so they must hold their own text.
  if (text == nullptr) return "";
  const std::vector<ContentLine> lines = ParseContentLines(text);
  icalmemory_free_buffer(text);
  std::string out;
  for (const ContentLine& line : lines) {
    if (line.name == "TZID") {
      AppendFolded(&out, "TZID:" + name);
    } else {
      AppendFolded(&out, line.raw);
    }
  }
  return out;
}

// The conversion is just a probe: its success shows that the name is known, and its result is
// dropped.
bool IsDatabaseName(const std::string& name) { return !name.empty() && UtcFromZone(0, name).has_value(); }

}  // namespace

std::string ZoneNameOfTzid(const std::string& tzid, const std::vector<ContentLine>& component) {
  if (IsDatabaseName(tzid)) return tzid;
  // Tries what follows each slash, longest first, so "x/Europe/Berlin" is tested as
  // "Europe/Berlin" before "Berlin".
  for (size_t slash = tzid.find('/'); slash != std::string::npos; slash = tzid.find('/', slash + 1)) {
    const std::string rest = tzid.substr(slash + 1);
    if (IsDatabaseName(rest)) return rest;
  }
  for (const ContentLine& line : component) {
    if (line.name == "X-LIC-LOCATION" && IsDatabaseName(line.value)) return line.value;
  }
  return "";
}

std::optional<int64_t> UtcFromZoneComponent(const std::vector<ContentLine>& component, LocalTime wall) {
  if (component.empty()) return std::nullopt;
  std::string text;
  for (const ContentLine& line : component) AppendFolded(&text, line.raw);
  icalcomponent* parsed = icalparser_parse_string(text.c_str());
  if (parsed == nullptr) return std::nullopt;
  if (icalcomponent_isa(parsed) != ICAL_VTIMEZONE_COMPONENT) {
    icalcomponent_free(parsed);
    return std::nullopt;
  }
  icaltimezone* zone = icaltimezone_new();
  // Until the component is set, it has to be freed apart from the zone, so this path releases
  // both.
  if (zone == nullptr || icaltimezone_set_component(zone, parsed) == 0) {
    if (zone != nullptr) icaltimezone_free(zone, 1);
    icalcomponent_free(parsed);
    return std::nullopt;
  }
  const CivilDate date = CivilFromDay(DayOf(wall));
  const int64_t second = SecondOfDay(wall);
  icaltimetype time = icaltime_null_time();
  time.year = date.year;
  time.month = date.month;
  time.day = date.day;
  time.hour = static_cast<int>(second / 3600);
  time.minute = static_cast<int>(second / 60 % 60);
  time.second = static_cast<int>(second % 60);
  // As a DATE the value would lose its time of day.
  time.is_date = 0;
  const time_t instant = icaltime_as_timet_with_zone(time, zone);
  // The zone owns the component now.
  icaltimezone_free(zone, 1);
  return static_cast<int64_t>(instant);
}

bool IsUtcZoneName(const std::string& name) {
  return name == "UTC" || name == "Etc/UTC" || name == "Etc/UCT" || name == "UCT" || name == "Zulu" ||
         name == "Etc/Zulu" || name == "Universal" || name == "Etc/Universal" || name == "GMT" ||
         name == "Etc/GMT";
}

// Failures are kept too, as "". Entries are never removed and a map does not move them, so the
// returned reference stays valid.
const std::string& ZoneComponentText(const std::string& name) {
  static std::map<std::string, std::string> made;
  auto found = made.find(name);
  if (found == made.end()) found = made.emplace(name, MakeComponentText(name)).first;
  return found->second;
}

}  // namespace platform::pim
