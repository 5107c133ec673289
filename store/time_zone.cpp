#include "store/time_zone.h"

#include <ctime>

#include "platform/time_zone.h"

namespace {

std::string& SessionZone() {
  static std::string zone;
  return zone;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One or two digits at `pos` no larger than `max`; moves `pos` past them.
bool ReadOffsetField(const std::string& text, size_t& pos, int max) {
  int value = 0;
  size_t start = pos;
  while (pos < text.size() && IsDigit(text[pos]) && pos - start < 2) value = value * 10 + (text[pos++] - '0');
  return pos > start && value <= max;
}

// The POSIX form of what is kept after the cut; 0 when it is sound, else the
// error to throw.
int CheckPosixForm(const std::string& zone) {
  for (size_t i = 0; i < 3; ++i) {
    if (!IsAsciiLetter(zone[i])) return kErrorBadZoneText;
  }
  if (zone.size() == 3) return 0;
  size_t pos = 3;
  if (zone[pos] == '-') ++pos;
  if (!ReadOffsetField(zone, pos, 24)) return kErrorBadZoneText;
  for (int field = 0; field < 2 && pos < zone.size() && zone[pos] == ':'; ++field) {
    ++pos;
    if (!ReadOffsetField(zone, pos, 59)) return kErrorBadZoneText;
  }
  if (pos == zone.size()) return 0;
  if (zone.size() - pos != 3) return kErrorBadDaylightName;
  for (size_t i = pos; i < zone.size(); ++i) {
    if (!IsAsciiLetter(zone[i])) return kErrorBadDaylightName;
  }
  return 0;
}

// Three letters naming a zone: the first character, the one after the
// first space and the one after the last space.
std::string AbbreviateZoneName(const std::string& name) {
  if (name.size() <= 3) return "   ";
  auto after = [&name](size_t space) {
    return space != std::string::npos && space + 1 < name.size() ? name[space + 1] : name[0];
  };
  std::string letters;
  letters += name[0];
  letters += after(name.find(' '));
  letters += after(name.rfind(' '));
  return letters;
}

}  // namespace

const std::string& GetSessionTimeZone() { return SessionZone(); }

void SetSessionTimeZone(const char* zone) { SessionZone() = zone != nullptr ? zone : ""; }

void CheckZoneText(std::string& zone) {
  size_t offset = zone.find_first_of("-0123456789");
  if (offset == std::string::npos) {
    if (zone.size() < 3) throw kErrorBadZoneText;
    zone.resize(3);
  } else {
    if (offset < 3) throw kErrorBadZoneText;
    zone.erase(3, offset - 3);
  }
  size_t daylight = 3;
  while (daylight < zone.size() && !(zone[daylight] >= 'A' && zone[daylight] <= 'Z')) ++daylight;
  if (daylight < zone.size()) {
    if (zone.size() - daylight < 3) throw kErrorBadDaylightName;
    zone.resize(daylight + 3);
  }
  if (int error = CheckPosixForm(zone)) throw error;
}

void SetProcessTimeZone(const std::string& zone) {
  if (zone.empty()) {
    platform::UseOwnTimeZone();
    return;
  }
  std::string tz = zone;
  CheckZoneText(tz);
  // The C library would look a bare name up as a zone file; the system reads
  // a zone without offset as UTC under that name.
  if (tz.size() == 3) tz += '0';
  platform::UseTimeZone(tz);
}

void ResetProcessTimeZone() { platform::UseOwnTimeZone(); }

int GetZoneOffsetMinutes(const std::string& zone) {
  int32_t now = platform::CurrentTimeStamp();
  std::tm fields{};
  {
    CZoneBracket bracket(zone);
    if (!platform::LocalFields(now, &fields)) return 0;
  }
  return static_cast<int>((static_cast<int64_t>(platform::MakeUtcTimeStamp(&fields)) - now) / 60);
}

std::string MakeZoneTextFromNames(const std::string& standard_name,
                                  const std::string& daylight_name, long seconds_west) {
  return AbbreviateZoneName(standard_name) + std::to_string(seconds_west / 3600) +
         AbbreviateZoneName(daylight_name);
}

std::string BuildDefaultZoneText() {
  platform::ZoneNames names = platform::OwnZoneNames();
  return MakeZoneTextFromNames(names.standard_name, names.daylight_name, names.seconds_west);
}
