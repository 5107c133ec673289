#include "store/date_time.h"

#include <array>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/time_zone.h"
#include "store/locale.h"
#include "store/object_stream.h"
#include "store/time_zone.h"

namespace {

const std::string& OrServerZone(const std::string& zone) {
  return zone.empty() ? GetServerTimeZone() : zone;
}

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

// The offset east of UTC of a zone text that the C library reads as one
// fixed offset: a text CheckZoneText accepts, without a daylight part. Such
// a zone converts by adding the offset, which is all the library does for
// it, without making the zone current: going back to the process's own zone
// afterwards reads the machine's zone file again, and a day of the calendar
// converts hundreds of moments. Nothing for the empty text (the own zone), a
// zone with daylight time or a text CheckZoneText refuses; those take the
// library's way, which also throws the refusal.
std::optional<int32_t> ParseFixedOffsetEast(const std::string& zone) {
  if (zone.empty()) return std::nullopt;
  std::string tz = zone;
  try {
    CheckZoneText(tz);
  } catch (int) {
    return std::nullopt;
  }
  if (tz.size() == 3) return 0;  // applied as the name at UTC
  size_t pos = 3;
  // POSIX offsets are west of UTC; a "-" puts the zone east.
  const bool east = tz[pos] == '-';
  if (east) ++pos;
  int32_t fields[3] = {0, 0, 0};
  for (int field = 0; field < 3 && pos < tz.size(); ++field) {
    if (field > 0) {
      if (tz[pos] != ':') break;
      ++pos;
    }
    while (pos < tz.size() && tz[pos] >= '0' && tz[pos] <= '9') {
      fields[field] = fields[field] * 10 + (tz[pos++] - '0');
    }
  }
  if (pos != tz.size()) return std::nullopt;  // a daylight name follows
  const int32_t seconds = fields[0] * 3600 + fields[1] * 60 + fields[2];
  return east ? seconds : -seconds;
}

// The answers for the last few zone texts (a request converts between two
// or three), so that the text is checked once, not per conversion.
std::optional<int32_t> FixedOffsetEast(const std::string& zone) {
  struct Remembered {
    std::string zone;
    std::optional<int32_t> offset;
    bool used = false;
  };
  static std::array<Remembered, 4> remembered;
  static size_t next = 0;
  for (const Remembered& entry : remembered) {
    if (entry.used && entry.zone == zone) return entry.offset;
  }
  Remembered& entry = remembered[next];
  next = (next + 1) % remembered.size();
  entry.zone = zone;
  entry.offset = ParseFixedOffsetEast(zone);
  entry.used = true;
  return entry.offset;
}

}  // namespace

bool CDateTime::Set(int year, int month, int day, int hour, int minute, int second,
                    int hundredths) {
  date.Set(year, month, day);
  time.Set(hour, minute, second, hundredths);
  return IsValid();
}

bool CDateTime::SetFrom(const CDateTime& other) {
  date = other.date;
  time = other.time;
  return IsValid();
}

void CDateTime::SetNull() {
  date.SetNull();
  time.SetNull();
}

int CDateTime::CompareFields(const CDateTime& other) const {
  int result = date.Compare(other.date);
  return result != 0 ? result : time.Compare(other.time);
}

int CDateTime::Compare(const CDateTime& other) const {
  if (zone_ == other.zone_) return CompareFields(other);
  CDateTime converted = other;
  converted.ConvertToZone(zone_);
  return CompareFields(converted);
}

bool CDateTime::NextHour() {
  if (!IsValid()) return false;
  bool carry;
  time.NextHour(&carry);
  return carry && date.NextDay();
}

bool CDateTime::PrevHour() {
  if (!IsValid()) return false;
  bool borrow;
  time.PrevHour(&borrow);
  return borrow && date.PrevDay();
}

int32_t CDateTime::GetTimeStampInZone(const std::string& zone) const {
  if (IsValid()) {
    if (const std::optional<int32_t> east = FixedOffsetEast(zone)) {
      const int64_t seconds = DaysFromCivil(date.year, date.month, date.day) * kSecondsPerDay +
                              time.hour * 3600 + time.minute * 60 + time.second - *east;
      if (seconds < 0 || seconds > std::numeric_limits<int32_t>::max()) return -1;
      return static_cast<int32_t>(seconds);
    }
  }
  int32_t now = platform::CurrentTimeStamp();
  CZoneBracket bracket(zone);
  std::tm fields{};
  if (IsValid()) {
    fields.tm_year = date.year - 1900;
    fields.tm_mon = date.month - 1;
    fields.tm_mday = date.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    fields.tm_isdst = -1;
  } else {
    platform::LocalFields(now, &fields);
  }
  return platform::MakeLocalTimeStamp(&fields);
}

int32_t CDateTime::GetTimeStamp() const { return GetTimeStampInZone(OrServerZone(zone_)); }

bool CDateTime::SetTimeStampInZone(int32_t seconds, const std::string& zone) {
  zone_ = zone;
  if (const std::optional<int32_t> east = FixedOffsetEast(zone_)) {
    if (seconds < 0) return false;
    const int64_t local = int64_t{seconds} + *east;
    const int64_t days = (local >= 0 ? local : local - (kSecondsPerDay - 1)) / kSecondsPerDay;
    const int64_t in_day = local - days * kSecondsPerDay;
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, &year, &month, &day);
    date.Set(year, month, day);
    time.Set(static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
             static_cast<int>(in_day % 60), 0);
    return IsValid();
  }
  std::tm fields{};
  {
    CZoneBracket bracket(zone_);
    if (!platform::LocalFields(seconds, &fields)) return false;
  }
  date.Set(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
  time.Set(fields.tm_hour, fields.tm_min, fields.tm_sec, 0);
  return IsValid();
}

bool CDateTime::SetTimeStamp(int32_t seconds) {
  std::string zone = OrServerZone(zone_);
  return SetTimeStampInZone(seconds, zone);
}

void CDateTime::ConvertToZone(const std::string& zone) {
  int32_t seconds = GetTimeStamp();
  // An empty target reads as an empty own zone does: the server zone.
  zone_ = zone;
  SetTimeStamp(seconds);
}

void CDateTime::ToSessionZone() { ConvertToZone(GetSessionTimeZone()); }

void CDateTime::ToServerZone() { ConvertToZone(GetServerTimeZone()); }

void ServerToSessionDateTime(const CDate& date, const CTimeOfDay& time, CDateTime& out) {
  if (!time.IsValid() || !date.IsValid()) return;
  out = CDateTime(date, time, GetServerTimeZone());
  out.ToSessionZone();
}

void SessionToServerDateTime(const CDate& date, const CTimeOfDay& time, CDateTime& out) {
  if (!time.IsValid() || !date.IsValid()) return;
  out = CDateTime(date, time, GetSessionTimeZone());
  out.ToServerZone();
}

int ConvertToSessionZone(CDateTime* date_time, const std::string& zone) {
  if (date_time == nullptr) return 0;
  date_time->SetZone(zone.empty() ? GetServerTimeZone() : zone);
  date_time->ToSessionZone();
  return 1;
}

int ConvertToServerZone(CDateTime* date_time, const std::string& zone) {
  if (date_time == nullptr) return 0;
  date_time->SetZone(zone.empty() ? GetSessionTimeZone() : zone);
  date_time->ToServerZone();
  return 1;
}

void ReadStoredDate(CObjectStream& stream, CDate& date) {
  int16_t year = stream.ReadInt16();
  int8_t month = stream.ReadInt8();
  int8_t day = stream.ReadInt8();
  date.year = year;
  date.month = month;
  date.day = day;
}

void WriteStoredDate(CObjectStream& stream, const CDate& date) {
  stream.WriteInt16(date.year);
  stream.WriteInt8(date.month);
  stream.WriteInt8(date.day);
}

void ReadStoredTime(CObjectStream& stream, CTimeOfDay& time) {
  int8_t fields[4];
  stream.Read(fields, 4);
  time.hour = fields[0];
  time.minute = fields[1];
  time.second = fields[2];
  time.hundredths = fields[3];
}

void WriteStoredTime(CObjectStream& stream, const CTimeOfDay& time) {
  int8_t fields[4] = {time.hour, time.minute, time.second, time.hundredths};
  stream.Write(fields, 4);
}

void ReadStoredDateTime(CObjectStream& stream, CDateTime& date_time) {
  CDate date;
  CTimeOfDay time;
  ReadStoredDate(stream, date);
  ReadStoredTime(stream, time);
  date_time.date = date;
  date_time.time = time;
}

void WriteStoredDateTime(CObjectStream& stream, const CDateTime& date_time) {
  WriteStoredDate(stream, date_time.date);
  WriteStoredTime(stream, date_time.time);
}
