#include "store/time/time_zone.h"

#include <array>
#include <ctime>

#include "platform/time/time_zone.h"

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

// The zones of the personal zone list that keep summer time on other days
// than the United States: a text without a rule that names one of them (by
// its names, or the three letters older texts were cut to, and its offsets)
// takes its rule. The United States' zones of the list need none: that is
// the rule such a text has always had.
const char* const kListedRules[] = {
    "GMT0BST,M3.5.0/1,M10.5.0",      "CET-1CEST,M3.5.0,M10.5.0/3",
    "EET-2EEST,M3.5.0/3,M10.5.0/4",  "AEST-10AEDT,M10.1.0,M4.1.0/3",
    "NZST-12NZDT,M9.5.0,M4.1.0/3",
};

bool SameName(const std::string& given, const std::string& listed) {
  return given == listed || (given.size() == 3 && listed.compare(0, 3, given) == 0);
}

const char* ListedRuleFor(const platform::PosixZoneRule& rule) {
  for (const char* text : kListedRules) {
    platform::PosixZoneRule listed;
    platform::ParsePosixZoneText(text, &listed);
    if (listed.standard.offset_east == rule.standard.offset_east &&
        listed.daylight.offset_east == rule.daylight.offset_east &&
        SameName(rule.standard.abbreviation, listed.standard.abbreviation) &&
        SameName(rule.daylight.abbreviation, listed.daylight.abbreviation)) {
      return text;
    }
  }
  return nullptr;
}

// The cut older texts always had: name, offset and daylight name, three
// letters each.
void CutZoneText(std::string& zone) {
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

// The text whose rule a zone text stands for; `zone` is left as
// CheckZoneText leaves it. Throws as CheckZoneText.
std::string RuleTextOf(std::string& zone) {
  platform::PosixZoneRule rule;
  bool has_rule = false;
  std::string text = zone;
  if (!platform::ParsePosixZoneText(text, &rule, &has_rule)) {
    if (zone.find('/') != std::string::npos) {
      if (platform::FindZoneRule(zone) == nullptr) throw kErrorBadZoneText;
      return zone;
    }
    // A rule is kept or refused, never cut away unnoticed.
    if (zone.find(',') != std::string::npos) throw kErrorBadZoneText;
    CutZoneText(zone);
    // The C library would look a bare name up as a zone file; the system
    // reads a zone without offset as UTC under that name.
    text = zone.size() == 3 ? zone + "0" : zone;
    if (!platform::ParsePosixZoneText(text, &rule, &has_rule)) throw kErrorBadZoneText;
  }
  if (rule.has_daylight && !has_rule) {
    if (const char* listed = ListedRuleFor(rule)) return listed;
  }
  return text;
}

}  // namespace

const std::string& GetSessionTimeZone() { return SessionZone(); }

void SetSessionTimeZone(const char* zone) { SessionZone() = zone != nullptr ? zone : ""; }

void CheckZoneText(std::string& zone) { RuleTextOf(zone); }

bool IsUsableZone(const std::string& zone) {
  std::string copy = zone;
  try {
    RuleTextOf(copy);
  } catch (int) {
    return false;
  }
  return true;
}

const platform::ZoneRule& ZoneRuleOf(const std::string& zone) {
  if (zone.empty()) return platform::OwnZoneRule();
  // A request converts between two or three zones, hundreds of times.
  struct Remembered {
    std::string zone;
    const platform::ZoneRule* rule = nullptr;
  };
  static std::array<Remembered, 4> remembered;
  static size_t next = 0;
  for (const Remembered& entry : remembered) {
    if (entry.rule != nullptr && entry.zone == zone) return *entry.rule;
  }
  std::string checked = zone;
  const platform::ZoneRule* rule = platform::FindZoneRule(RuleTextOf(checked));
  if (rule == nullptr) throw kErrorBadZoneText;
  Remembered& entry = remembered[next];
  next = (next + 1) % remembered.size();
  entry.zone = zone;
  entry.rule = rule;
  return *rule;
}

void SetProcessTimeZone(const std::string& zone) {
  if (zone.empty()) {
    platform::UseOwnTimeZone();
    return;
  }
  std::string checked = zone;
  platform::UseTimeZone(RuleTextOf(checked));
}

void ResetProcessTimeZone() { platform::UseOwnTimeZone(); }

int GetZoneOffsetMinutes(const std::string& zone) {
  return ZoneRuleOf(zone).At(platform::CurrentTimeStamp()).offset_east / 60;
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
