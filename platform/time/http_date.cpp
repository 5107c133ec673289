/*
 * Splits a count of seconds into UTC fields and prints them as HTTP date text, with day and month
 * names from fixed English tables so that the locale has no say.
 */
#include "platform/time/http_date.h"

#include <cstdio>
#include <ctime>

namespace platform {

std::string HttpDateText(int64_t seconds) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t time = static_cast<time_t>(seconds);
  tm fields{};
  // The _r form fills our own struct instead of a shared static one.
  gmtime_r(&time, &fields);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[fields.tm_wday],
                fields.tm_mday, kMonths[fields.tm_mon], fields.tm_year + 1900, fields.tm_hour,
                fields.tm_min, fields.tm_sec);
  return text;
}

}  // namespace platform
