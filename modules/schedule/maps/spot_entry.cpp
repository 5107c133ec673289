/*
 * Stores, orders and describes the entries of single events and series, and decides whether a
 * series occurs on a given date. The date test runs from cheap to costly: the pattern is checked
 * on the entry's own fields, and only a match loads the event to look through its exception dates.
 * Dates passed in must be creator dates, and the limit is not looked at here, so callers check it
 * themselves.
 */
#include "modules/schedule/maps/spot_entry.h"

#include <cstdio>
#include <new>

#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/maps/occurrence_times.h"
#include "store/base/store_errors.h"
#include "store/objects/object_stream.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// Days from 1970-01-01 (proleptic Gregorian calendar).
int64_t DayNumber(const CDate& date) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  const int64_t year = date.month <= 2 ? date.year - 1 : date.year;
  // Rounds down for negative years too: year -1 gives era -1 and year 399 of that era, where plain
  // division would give era 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t month = date.month;
  // Counts from 1 March as day 0. For 1 May the month term is (153 * 2 + 2) / 5 = 61, the days of
  // March and April.
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// T must be the entry's real class, which is why each class has its own Clone: copying a series as
// a CSpotEntry would lose its dates and pattern.
template <class T>
std::unique_ptr<CSpotEntry> CopyOf(const T& entry) {
  auto* copy = new (std::nothrow) T(entry);
  if (!copy) throw kErrorOutOfMemory;
  return std::unique_ptr<CSpotEntry>(copy);
}

}  // namespace

std::string DescribeDate(const CDate& date) {
  if (date.year == CDate::kNullYear) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string DescribeTime(const CTimeOfDay& time) {
  if (time.hour < 0) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", time.hour, time.minute, time.second,
                time.hundredths);
  return text;
}

bool HoldsDate(CValueCollection& dates, const CDate& date) {
  for (int32_t i = 0; i < dates.GetCount(); ++i) {
    const CValue& value = dates.GetAt(i);
    // Values of any other type in the collection are skipped, not treated as an error.
    if (value.GetType() == CValue::kDate && value.AsDate().Compare(date) == 0) return true;
  }
  return false;
}

// --- single events ---------------------------------------------------------------

void CSpotEntry::Read(CObjectStream& stream) {
  // The order of these reads is the stored layout and must stay the same as in Write.
  CObjectRef::Read(stream);
  ReadStoredDateTime(stream, start);
  ReadStoredDateTime(stream, end);
}

void CSpotEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  WriteStoredDateTime(stream, start);
  WriteStoredDateTime(stream, end);
}

std::unique_ptr<CSpotEntry> CSpotEntry::Clone() const { return CopyOf(*this); }

std::string CSpotEntry::Describe() const {
  return DescribeDate(start.date) + " " + DescribeTime(start.time) + " .. " +
         DescribeDate(end.date) + " " + DescribeTime(end.time);
}

int CSpotEntry::Compare(const CSpotEntry& a, const CSpotEntry& b) {
  const int order = a.start.CompareFields(b.start);
  return order != 0 ? order : a.end.CompareFields(b.end);
}

// --- series ------------------------------------------------------------------------

void CRegularEntry::Read(CObjectStream& stream) {
  CSpotEntry::Read(stream);
  ReadStoredDate(stream, first);
  ReadStoredDate(stream, limit);
  pattern = stream.ReadInt32();
  day = stream.ReadInt32();
}

void CRegularEntry::Write(CObjectStream& stream) {
  CSpotEntry::Write(stream);
  WriteStoredDate(stream, first);
  WriteStoredDate(stream, limit);
  stream.WriteInt32(pattern);
  stream.WriteInt32(day);
}

std::unique_ptr<CSpotEntry> CRegularEntry::Clone() const { return CopyOf(*this); }

std::string CRegularEntry::Describe() const {
  return DescribeDate(first) + " .. " + DescribeDate(limit) + ", " + DescribeTime(start.time) +
         "-" + DescribeTime(end.time) + ", pattern " + std::to_string(pattern) + " day " +
         std::to_string(day);
}

// Returns 0 for two series with the same limit and first date, even if times or pattern differ.
// VisitLimitedBefore relies on this order to stop early.
int CRegularEntry::Compare(const CRegularEntry& a, const CRegularEntry& b) {
  const bool a_limited = a.HasLimit();
  const bool b_limited = b.HasLimit();
  if (a_limited != b_limited) return a_limited ? -1 : 1;
  if (a_limited) {
    const int order = a.limit.Compare(b.limit);
    if (order != 0) return order;
  }
  return a.first.Compare(b.first);
}

bool CRegularEntry::OccursOn(const CDate& date, const CDate& anchor) const {
  if (!date.IsValid()) return false;
  if (pattern == kRepeatDay) return true;
  if (pattern == kRepeatMonth) {
    // Day 0 means the last day of the month. Any other day must exist in the month: a series on
    // day 31 skips April.
    return date.day == (day == 0 ? date.GetDaysInMonth() : day);
  }
  const int weekday = date.GetDayOfWeek();
  if (weekday < 0) return false;
  if (pattern == kRepeatWeekday) return weekday >= 1 && weekday <= 5;
  // From here on the date has the right weekday, so the cases below only decide which week counts.
  if (weekday != day) return false;
  switch (pattern) {
    case kRepeatWeek:
      return true;
    case kRepeatTwoWeek: {
      if (!anchor.IsValid()) return false;
      // Weeks are counted from the anchor date itself, which need not fall on the series' weekday.
      // Matching dates 5, 12 and 19 days after it give weeks 0, 1 and 2, so the first and third
      // occur; dates before the anchor never do.
      const int64_t days = DayNumber(date) - DayNumber(anchor);
      return days >= 0 && (days / 7) % 2 == 0;
    }
    case kRepeat1stWeek:
    case kRepeat2ndWeek:
    case kRepeat3rdWeek:
    case kRepeat4thWeek:
      // Needs the four constants to be consecutive. Days 8 to 14 give 1, the second week; days 29
      // to 31 give 4 and match none.
      return (date.day - 1) / 7 == pattern - kRepeat1stWeek;
    case kRepeatLastWeek:
      // In a month of 30 days this accepts 24 to 30, which holds each weekday once.
      return date.day > date.GetDaysInMonth() - 7;
    default:
      return false;
  }
}

bool CRegularEntry::OccursOnDate(CObjectDatabase* database, const CDate& date) {
  // Only the two-week pattern uses the anchor, so the others pass the first date and are spared
  // the zone calculation.
  if (pattern != kRepeatTwoWeek) return OccursOnDate(database, date, first);
  const COccurrenceTimes times = COccurrenceTimes::FromRegularEntry(*this, database);
  return OccursOnDate(database, date, times.GetCreatorStart().date);
}

bool CRegularEntry::OccursOnDate(CObjectDatabase* database, const CDate& date,
                                 const CDate& anchor) {
  // Most dates fail here, before the event has to be loaded.
  if (!OccursOn(date, anchor)) return false;
  CPersistentObject* event = GetObject(database);
  if (!event) return false;
  CValueCollection* exceptions = GetValueCollection(event->GetObject("Exception"));
  return !exceptions || !HoldsDate(*exceptions, date);
}
