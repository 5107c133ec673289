// Names of the calendar: a "spot" is a single event (one start, one end), a
// "regular" event is a series (a pattern of days between a first and a
// limit date), and a "banner" (banners/) an event over a span of whole
// days.
//
// The entries of a calendar map's two trees.
//
// CSpotEntry: one single event (or, in an inner node, a link to a child
// node): the event's start and end in the server zone, each a date with a
// time that may be unset (an untimed event). Stored in 20 bytes: int32
// object id, then start and end in the store's 8-byte date-time form.
//
// CRegularEntry: one series. Its start and end hold only times (their
// dates stay unset); first date, limit date (unset: open-ended), pattern
// index and Day follow. Stored in 36 bytes: the 20 of the spot part, first
// date, limit date (4 bytes each), int32 pattern, int32 day.
//
// A new entry has everything unset (null dates and times, pattern and Day
// 0). The conflict number is the event list's and is never stored. Entries
// are copied (Clone) wherever they are kept beyond one tree operation, so
// that nothing outside a node points into it.
#ifndef MODULES_SCHEDULE_MAPS_SPOT_ENTRY_H_
#define MODULES_SCHEDULE_MAPS_SPOT_ENTRY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/objects/date_time.h"
#include "store/objects/object_ref.h"
#include "store/time/date.h"

class CObjectDatabase;
class CValueCollection;

class CSpotEntry : public CObjectRef {
 public:
  static constexpr int32_t kStoredSize = 20;

  CSpotEntry() = default;
  CSpotEntry(const CSpotEntry&) = default;
  CSpotEntry& operator=(const CSpotEntry&) = default;

  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override { return kStoredSize; }
  // Whether this is a series' entry.
  virtual bool IsRepeating() const { return false; }
  // A copy of the same class; error 2 when memory runs out.
  virtual std::unique_ptr<CSpotEntry> Clone() const;
  virtual std::string Describe() const;

  // The tree order: by start, then by end (fields compared; unset times
  // come before every time of the same date).
  static int Compare(const CSpotEntry& a, const CSpotEntry& b);
  // A date and time as one number in the order CDateTime::CompareFields
  // gives them: year, month, day, hour, minute, second, hundredths, each
  // signed field with its sign bit flipped, so that unset fields (-1) come
  // first as they do there.
  static uint64_t FieldOrder(const CDate& date, const CTimeOfDay& time) {
    return uint64_t{date.OrderKey()} << 32 | time.OrderKey();
  }
  // Start and end both set, the start before the end: a span that can
  // overlap a time.
  bool IsTimedSpan() const {
    return start.IsValid() && end.IsValid() && start.CompareFields(end) < 0;
  }

  CDateTime start;
  CDateTime end;
  int32_t conflict = 0;
};

class CRegularEntry : public CSpotEntry {
 public:
  static constexpr int32_t kStoredSize = 36;

  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override { return kStoredSize; }
  bool IsRepeating() const override { return true; }
  std::unique_ptr<CSpotEntry> Clone() const override;
  std::string Describe() const override;

  bool HasLimit() const { return limit.IsValid(); }

  // The pattern alone (neither the first date, the limit nor the
  // exceptions): whether the creator's calendar date matches. "twoweek"
  // matches Day's weekday in the even weeks counted from `anchor`, the
  // creator's date of the first start, and nothing before it. A date
  // without a computable weekday matches no weekday pattern.
  bool OccursOn(const CDate& date, const CDate& anchor) const;
  // The pattern, and the date is not among the event's exception dates
  // (its child "Exception", a value collection of date values). The event
  // is loaded from the database; a series whose event cannot be loaded
  // occurs nowhere. The first form finds the anchor itself.
  bool OccursOnDate(CObjectDatabase* database, const CDate& date);
  bool OccursOnDate(CObjectDatabase* database, const CDate& date, const CDate& anchor);

  // The tree order: series with a limit before those without; by limit,
  // then (no limits, or equal ones) by first date.
  static int Compare(const CRegularEntry& a, const CRegularEntry& b);

  CDate first;
  CDate limit;
  int32_t pattern = 0;
  int32_t day = 0;
};

// Texts for dumps: "2004-02-29", "10:00:00.00"; "none" when unset.
std::string DescribeDate(const CDate& date);
std::string DescribeTime(const CTimeOfDay& time);

// Whether the collection holds a date value (type 5) of the date: how a
// series' exception dates are looked up.
bool HoldsDate(CValueCollection& dates, const CDate& date);

#endif  // MODULES_SCHEDULE_MAPS_SPOT_ENTRY_H_
