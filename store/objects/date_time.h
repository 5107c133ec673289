// CDateTime: a date and a time of day that are local time of a zone, and
// the conversions between such fields and timestamps (int32 seconds since
// 1970-01-01 00:00 UTC).
//
// The zone text is a POSIX TZ text or a tz name (store/time/time_zone.h); an
// empty one stands for the server zone where the fields are read or filled
// through the date-time's own zone, and for the process's own zone where a zone is
// given explicitly. Timestamps exist from 1970 to 2038-01-19 only: fields
// outside give -1, and -1 or any negative timestamp fills nothing.
#ifndef STORE_OBJECTS_DATE_TIME_H_
#define STORE_OBJECTS_DATE_TIME_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "store/time/date.h"
#include "store/time/time_of_day.h"

class CObjectStream;

class CDateTime {
 public:
  CDate date;
  CTimeOfDay time;

  // The null date, the null time and an empty zone.
  CDateTime() = default;
  CDateTime(const CDate& d, const CTimeOfDay& t, std::string_view zone = {})
      : date(d), time(t), zone_(InternZone(zone)) {}

  bool Set(int year, int month, int day, int hour, int minute, int second, int hundredths);
  // Copies date and time, not the zone; answers their validity.
  bool SetFrom(const CDateTime& other);
  void SetNull();
  bool IsValid() const { return date.IsValid() && time.IsValid(); }

  // The text stays valid for the life of the process.
  const std::string& GetZone() const { return zone_ ? *zone_ : kNoZone; }
  void SetZone(std::string_view zone) { zone_ = InternZone(zone); }

  // Dates first, then times; the zones play no part.
  int CompareFields(const CDateTime& other) const {
    const uint64_t a = uint64_t{date.OrderKey()} << 32 | time.OrderKey();
    const uint64_t b = uint64_t{other.date.OrderKey()} << 32 | other.time.OrderKey();
    return (a > b) - (a < b);
  }
  // As CompareFields when the zones are equal; otherwise after a copy of the
  // other was converted into this one's zone.
  int Compare(const CDateTime& other) const;

  // One hour forward or back for a valid date-time, moving the date on a
  // carry; true when the date moved and the result is valid.
  bool NextHour();
  bool PrevHour();

  // The instant of the fields read as local time of the zone; fields that
  // are not valid give the present instant.
  int32_t GetTimeStampInZone(const std::string& zone) const;
  // The same in the own zone, or the server zone when that is empty.
  int32_t GetTimeStamp() const;
  // The zone text becomes the given one and the fields the local time of the
  // instant there; false (fields kept) when there is no such local time.
  bool SetTimeStampInZone(int32_t seconds, const std::string& zone);
  // The same in the own zone, or the server zone when that is empty.
  bool SetTimeStamp(int32_t seconds);

  // Keeps the instant and changes the zone (an empty one: the server zone,
  // whose text the date-time then takes). When the fields have no
  // timestamp, only the zone text changes.
  void ConvertToZone(const std::string& zone);
  void ToSessionZone();
  void ToServerZone();

 private:
  // The one copy of the zone text in the process (null for the empty one):
  // a program meets a few zones, and a date-time is kept in every calendar
  // entry and copied through every conversion, which a text of its own made
  // five times the size of its fields and an allocation for a long tz name.
  // Equal texts are the same pointer.
  static const std::string* InternZone(std::string_view zone);
  static const std::string kNoZone;

  const std::string* zone_ = nullptr;
};

// The date and time, joined in the server zone, converted to the session
// zone (and the other way round); nothing when either is not valid.
void ServerToSessionDateTime(const CDate& date, const CTimeOfDay& time, CDateTime& out);
void SessionToServerDateTime(const CDate& date, const CTimeOfDay& time, CDateTime& out);
// The date-time takes the zone (the server zone when empty) and is converted
// to the session zone; 0 when no date-time is given.
int ConvertToSessionZone(CDateTime* date_time, const std::string& zone);
// The same from the zone (the session zone when empty) to the server zone.
int ConvertToServerZone(CDateTime* date_time, const std::string& zone);

// The four-byte stored date and the eight-byte stored date-time (the date,
// then hour, minute, second, hundredths; the zone is not stored).
void ReadStoredDate(CObjectStream& stream, CDate& date);
void WriteStoredDate(CObjectStream& stream, const CDate& date);
void ReadStoredTime(CObjectStream& stream, CTimeOfDay& time);
void WriteStoredTime(CObjectStream& stream, const CTimeOfDay& time);
void ReadStoredDateTime(CObjectStream& stream, CDateTime& date_time);
void WriteStoredDateTime(CObjectStream& stream, const CDateTime& date_time);

#endif  // STORE_OBJECTS_DATE_TIME_H_
