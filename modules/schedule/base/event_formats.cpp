/*
 * Turns schedule dates and times into locale text, moves them between the server's and the
 * session's time zone, and supplies the request's date. Conversions go through one of two
 * process-wide memories, keyed by DateTimeKey and emptied when either zone changes. The request
 * time is obtained in the server zone, and GetScheduleRequestDateTime sends it through the same
 * conversion. DayNumberOf gives the formatter its weekday.
 */
#include "modules/schedule/base/event_formats.h"

#include <ctime>
#include <string>
#include <unordered_map>

#include "framework/office/office.h"
#include "framework/templates/template.h"
#include "framework/templates/template_host.h"
#include "store/objects/locale.h"
#include "store/time/time_zone.h"

namespace {

constexpr int32_t kFormatBytes = 128;

// Past this many remembered answers the memory starts afresh.
constexpr size_t kMaxRemembered = 8192;

}  // namespace

// Each field is made unsigned at its own width before widening, because a negative one would
// otherwise sign-extend over the fields above it: hundredths of -1 set just the lowest byte, to
// 0xFF.
uint64_t DateTimeKey(const CDate& date, const CTimeOfDay& time) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(date.year)) << 48) |
         (static_cast<uint64_t>(static_cast<uint8_t>(date.month)) << 40) |
         (static_cast<uint64_t>(static_cast<uint8_t>(date.day)) << 32) |
         (static_cast<uint64_t>(static_cast<uint8_t>(time.hour)) << 24) |
         (static_cast<uint64_t>(static_cast<uint8_t>(time.minute)) << 16) |
         (static_cast<uint64_t>(static_cast<uint8_t>(time.second)) << 8) |
         static_cast<uint64_t>(static_cast<uint8_t>(time.hundredths));
}

namespace {

// Answers of one direction for the zone pair they were computed under.
class ConversionMemory {
 public:
  explicit ConversionMemory(bool to_session) : to_session_(to_session) {}

  CDateTime Convert(const CDate& date, const CTimeOfDay& time) {
    if (!date.IsValid() || !time.IsValid()) return CDateTime(date, time);
    const std::string& server = GetServerTimeZone();
    const std::string& session = GetSessionTimeZone();
    // The key holds no zone, so answers computed for another zone pair must go before the lookup,
    // or a stale moment would be returned.
    if (server != server_ || session != session_ || answers_.size() >= kMaxRemembered) {
      answers_.clear();
      server_ = server;
      session_ = session;
    }
    const uint64_t key = DateTimeKey(date, time);
    auto found = answers_.find(key);
    if (found != answers_.end()) return found->second;
    CDateTime moment(date, time, to_session_ ? server : session);
    if (to_session_) {
      moment.ToSessionZone();
    } else {
      moment.ToServerZone();
    }
    answers_.emplace(key, moment);
    return moment;
  }

 private:
  const bool to_session_;
  std::string server_;
  std::string session_;
  std::unordered_map<uint64_t, CDateTime> answers_;
};

// Each direction has its own instance, since the same key has a different answer the other way.
ConversionMemory& ToSessionMemory() {
  static ConversionMemory memory(true);
  return memory;
}

ConversionMemory& ToServerMemory() {
  static ConversionMemory memory(false);
  return memory;
}

}  // namespace

int64_t DayNumberOf(const CDate& date) {
  // Years run from March here, which puts the leap day last: January and February count to the
  // year before. 2000-03-01 gives era 5 and day_of_era 0, so 5 * 146097 - 719468 = 11017.
  const int64_t year = date.month <= 2 ? date.year - 1 : date.year;
  // Division truncates toward zero, so 399 is subtracted first to round negative years down: -1
  // gives era -1 and year_of_era 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t month = date.month;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

CDateTime ServerToSession(const CDate& date, const CTimeOfDay& time) {
  return ToSessionMemory().Convert(date, time);
}

CDateTime SessionToServer(const CDate& date, const CTimeOfDay& time) {
  return ToServerMemory().Convert(date, time);
}

int32_t FormatLocaleDateTime(const char* key, const CDateTime& value, CUString& out) {
  out.Empty();
  CLocale* locale = GetCurrentLocale();
  if (!locale) return 0;
  const std::string format = locale->GetFormat(key);
  if (format.empty()) return 0;
  CBrokenDownTime fields;
  // Negative time fields are formatted as 0, while the day and month are passed on as they are.
  fields.second = value.time.second < 0 ? 0 : value.time.second;
  fields.minute = value.time.minute < 0 ? 0 : value.time.minute;
  fields.hour = value.time.hour < 0 ? 0 : value.time.hour;
  fields.day = value.date.day;
  fields.month = value.date.month;
  fields.year = value.date.year - 1900;
  // Weekdays by day number, so that dates beyond the 32-bit clock have one.
  const int64_t weekday = (DayNumberOf(value.date) + 4) % 7;
  // Day 0 was a Thursday, hence the 4 with Sunday as 0. Earlier dates can leave a negative
  // remainder: day -5 gives -1, corrected to 6, a Saturday.
  fields.weekday = static_cast<int32_t>(weekday < 0 ? weekday + 7 : weekday);
  char buffer[kFormatBytes];
  locale->FormatDateTime(buffer, kFormatBytes, format.c_str(), fields);
  out.SetInLocaleEncoding(buffer, locale);
  return 1;
}

int32_t FormatTimeMiddle(const CDateTime& value, CUString& out) {
  return FormatLocaleDateTime("TimeMiddleFormat", value, out);
}

int32_t FormatDateShort(const CDateTime& value, CUString& out) {
  return FormatLocaleDateTime("DateShortFormat", value, out);
}

namespace {

CDateTime RequestDateTimeInServerZone() {
  if (COffice* root = GetRoot()) return root->GetRequestDateTime();
  if (CTemplate* page = GetPageTemplate()) {
    if (CTemplateRoot* root = page->GetRoot()) return root->GetRequestDateTime();
  }
  // Without a request: the present, converted once per second and zone.
  static int32_t last_second = -1;
  static std::string last_zone;
  static CDateTime now;
  const auto second = static_cast<int32_t>(std::time(nullptr));
  // The zone is compared too, since the same second has other fields in another zone.
  if (second != last_second || last_zone != GetServerTimeZone()) {
    now.SetTimeStampInZone(second, GetServerTimeZone());
    last_second = second;
    last_zone = GetServerTimeZone();
  }
  return now;
}

}  // namespace

CDate GetScheduleRequestDate() { return RequestDateTimeInServerZone().date; }

CDateTime GetScheduleRequestDateTime() {
  // Read once, so that date and time belong to the same moment even if the clock passes midnight
  // meanwhile.
  const CDateTime request = RequestDateTimeInServerZone();
  return ServerToSession(request.date, request.time);
}
