#include "platform/time_zone.h"

#include <cstdlib>
#include <limits>
#include <optional>

namespace platform {
namespace {

struct ZoneState {
  bool captured = false;
  std::optional<std::string> own_tz;  // TZ as the process started, if set
  std::optional<std::string> current;  // TZ as last set by us; nullopt = own
  // The own zone was asked for but the library still holds `current`: going
  // back reads the own zone's file again, and the next conversion is mostly
  // to the same zone as the last, so the switch waits for a local-time call.
  bool own_pending = false;
};

ZoneState& State() {
  static ZoneState state;
  if (!state.captured) {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) state.own_tz = tz;
    state.captured = true;
  }
  return state;
}

// Applies a TZ value (nullopt: no TZ at all) and lets the library re-read it.
void Apply(const std::optional<std::string>& tz) {
  if (tz) {
    setenv("TZ", tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

int32_t ToTimeStamp(time_t t) {
  if (t < 0 || t > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(t);
}

}  // namespace

void UseTimeZone(const std::string& tz) {
  ZoneState& state = State();
  if (tz.empty()) {
    UseOwnTimeZone();
    return;
  }
  state.own_pending = false;
  if (state.current == tz) return;
  state.current = tz;
  Apply(state.current);
}

void UseOwnTimeZone() {
  ZoneState& state = State();
  if (state.current) state.own_pending = true;
}

void SettleTimeZone() {
  ZoneState& state = State();
  if (!state.own_pending) return;
  state.own_pending = false;
  state.current.reset();
  Apply(state.own_tz);
}

int32_t CurrentTimeStamp() {
  // A clock that tests (and demonstrations) stop: QRV_CLOCK holds the
  // seconds since 1970 that every request of the process takes for now.
  // Only the environment a program is started with sets it, never a request.
  static const int32_t fixed = [] {
    const char* text = std::getenv("QRV_CLOCK");
    if (text == nullptr || *text == '\0') return int32_t{-1};
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    if (*end != '\0' || seconds < 0 || seconds > std::numeric_limits<int32_t>::max()) return int32_t{-1};
    return static_cast<int32_t>(seconds);
  }();
  if (fixed >= 0) return fixed;
  time_t now = time(nullptr);
  if (now > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(now);
}

bool LocalFields(int32_t seconds, std::tm* fields) {
  if (seconds < 0) return false;
  time_t t = seconds;
  SettleTimeZone();
  return localtime_r(&t, fields) != nullptr;
}

bool UtcFields(int32_t seconds, std::tm* fields) {
  if (seconds < 0) return false;
  time_t t = seconds;
  return gmtime_r(&t, fields) != nullptr;
}

int32_t MakeLocalTimeStamp(std::tm* fields) {
  SettleTimeZone();
  return ToTimeStamp(mktime(fields));
}

int32_t MakeUtcTimeStamp(std::tm* fields) { return ToTimeStamp(timegm(fields)); }

ZoneNames OwnZoneNames() {
  UseOwnTimeZone();
  SettleTimeZone();
  tzset();
  ZoneNames names;
  names.standard_name = tzname[0] != nullptr ? tzname[0] : "";
  names.daylight_name = tzname[1] != nullptr ? tzname[1] : "";
  names.seconds_west = timezone;
  return names;
}

std::string CurrentZoneStandardName() {
  SettleTimeZone();
  tzset();
  return tzname[0] != nullptr ? tzname[0] : "";
}

}  // namespace platform
