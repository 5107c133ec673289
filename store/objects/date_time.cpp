/*
 * Moves local date and time fields between zones by way of an int32 timestamp. ConvertToZone is
 * the centre: it reads the instant in the old zone, changes the zone, then fills the fields from
 * that instant. The session and server helpers only choose the zones for it. Zone texts are
 * interned, so date-times share them by pointer and compare them without looking at the
 * characters. The stored forms at the end carry the fields alone.
 */
#include "store/objects/date_time.h"

#include <ctime>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "platform/time/time_zone.h"
#include "store/objects/locale.h"
#include "store/objects/object_stream.h"
#include "store/time/time_zone.h"

namespace {

const std::string& OrServerZone(const std::string& zone) {
  return zone.empty() ? GetServerTimeZone() : zone;
}

}  // namespace

const std::string CDateTime::kNoZone;

// Texts are only ever added: a process meets as many zones as its requests
// and settings name, and a pointer handed out stays valid. The last text
// found on a thread is tried first, since conversions go back and forth
// between the same two or three zones.
const std::string* CDateTime::InternZone(std::string_view zone) {
  if (zone.empty()) return nullptr;
  thread_local const std::string* last = nullptr;
  // Comparing the text on this thread's own pointer avoids taking the lock.
  if (last != nullptr && *last == zone) return last;
  static std::mutex lock;
  // The set is never destroyed, and its elements stay in place when it grows, so the pointers
  // remain good even during static destruction.
  static auto* texts = new std::unordered_set<std::string>();
  std::lock_guard<std::mutex> hold(lock);
  // emplace answers the element already there for a known text, which is what makes equal zones
  // equal pointers.
  last = &*texts->emplace(zone).first;
  return last;
}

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

int CDateTime::Compare(const CDateTime& other) const {
  // Pointer equality is enough because the texts are interned.
  if (zone_ == other.zone_) return CompareFields(other);
  CDateTime converted = other;
  converted.ConvertToZone(GetZone());
  return CompareFields(converted);
}

bool CDateTime::NextHour() {
  if (!IsValid()) return false;
  bool carry;
  time.NextHour(&carry);
  // The date is touched only on a carry. An ordinary step within the day also answers false, so
  // false does not mean that the step failed.
  return carry && date.NextDay();
}

bool CDateTime::PrevHour() {
  if (!IsValid()) return false;
  bool borrow;
  time.PrevHour(&borrow);
  return borrow && date.PrevDay();
}

int32_t CDateTime::GetTimeStampInZone(const std::string& zone) const {
  const platform::ZoneRule& rule = ZoneRuleOf(zone);
  // Fields that are not valid stand for the present instant.
  if (!IsValid()) return platform::CurrentTimeStamp();
  std::tm fields{};
  // tm counts years from 1900 and months from 0: 2024-03-15 becomes 124, 2 and 15.
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  // Leaves it to the zone's rule whether daylight saving time applies.
  fields.tm_isdst = -1;
  const int64_t seconds = platform::MakeLocalTimeIn(rule, &fields);
  // 0 is a proper result, the first second of 1970 UTC; instants before it or past the int32 range
  // share the answer -1.
  if (seconds < 0 || seconds > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(seconds);
}

int32_t CDateTime::GetTimeStamp() const { return GetTimeStampInZone(OrServerZone(GetZone())); }

bool CDateTime::SetTimeStampInZone(int32_t seconds, const std::string& zone) {
  // The zone changes even when a negative timestamp then makes the call fail.
  SetZone(zone);
  const platform::ZoneRule& rule = ZoneRuleOf(GetZone());
  if (seconds < 0) return false;
  std::tm fields{};
  platform::LocalFieldsIn(rule, seconds, &fields);
  date.Set(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
  // A timestamp has whole seconds only, so a conversion sets the hundredths to 0.
  time.Set(fields.tm_hour, fields.tm_min, fields.tm_sec, 0);
  return IsValid();
}

bool CDateTime::SetTimeStamp(int32_t seconds) {
  // The interned text outlives the change of zone the call makes.
  return SetTimeStampInZone(seconds, OrServerZone(GetZone()));
}

void CDateTime::ConvertToZone(const std::string& zone) {
  // The instant must be taken before SetZone, or the old fields would be read in the new zone.
  // From "UTC" to "EST5", 12:00 becomes 07:00. Fields that are not valid come out as the present
  // time in the target zone.
  int32_t seconds = GetTimeStamp();
  // An empty target reads as an empty own zone does: the server zone.
  SetZone(zone);
  SetTimeStamp(seconds);
}

void CDateTime::ToSessionZone() { ConvertToZone(GetSessionTimeZone()); }

void CDateTime::ToServerZone() { ConvertToZone(GetServerTimeZone()); }

void ServerToSessionDateTime(const CDate& date, const CTimeOfDay& time, CDateTime& out) {
  // When either part is not valid, out keeps what it held.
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
  // This only states which zone the existing fields belong to; the fields themselves move in the
  // next call.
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
  // Four bytes, the year low byte first: 2024-03-15 is stored as E8 07 03 0F.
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
  // Reading into locals first leaves the date-time untouched if the stream ends early. Its zone is
  // kept in either case.
  ReadStoredDate(stream, date);
  ReadStoredTime(stream, time);
  date_time.date = date;
  date_time.time = time;
}

void WriteStoredDateTime(CObjectStream& stream, const CDateTime& date_time) {
  WriteStoredDate(stream, date_time.date);
  WriteStoredTime(stream, date_time.time);
}
