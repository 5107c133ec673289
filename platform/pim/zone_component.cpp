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

}  // namespace

bool IsUtcZoneName(const std::string& name) {
  return name == "UTC" || name == "Etc/UTC" || name == "Etc/UCT" || name == "UCT" || name == "Zulu" ||
         name == "Etc/Zulu" || name == "Universal" || name == "Etc/Universal" || name == "GMT" ||
         name == "Etc/GMT";
}

const std::string& ZoneComponentText(const std::string& name) {
  static std::map<std::string, std::string> made;
  auto found = made.find(name);
  if (found == made.end()) found = made.emplace(name, MakeComponentText(name)).first;
  return found->second;
}

}  // namespace platform::pim
