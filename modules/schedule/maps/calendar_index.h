// CCalendarIndex: the map index of a calendar map (interface kinds 7 and 8),
// the store's twelve map index operations followed by twelve of the
// schedule's own.
//
// A calendar map answers both kinds with this interface as a CMapIndex*;
// GetCalendarIndex converts it back. The store's places keep their meaning
// for a calendar: the row-set place opens a day (so a template's day
// selection lists that day's events), removal and lookup name a date and a
// member id. Key lists are value collections: two date-times (a single
// event), a date with a start and an end time (an event of one day), or
// seven values (a series: first date, limit date or anything else, start
// time, end time, pattern name, Day, second day).
//
// Every operation answers 0 here; the calendar map replaces what it offers.
#ifndef MODULES_SCHEDULE_MAPS_CALENDAR_INDEX_H_
#define MODULES_SCHEDULE_MAPS_CALENDAR_INDEX_H_

#include <cstdint>
#include <set>
#include <vector>

#include "store/objects/map_index.h"
#include "store/time/date.h"

class CDeclineMemberInfo;
class CScriptObject;
class CValue;
class CValueCollection;

class CCalendarIndex : public CMapIndex {
 public:
  using CMapIndex::ChangeKey;

  // Indexes a new member under a key list; the member is stored first.
  virtual int32_t InsertByKey(const CValueCollection& /*keys*/, CScriptObject* /*member*/) {
    return 0;
  }
  // Moves the entry of (date, member id) to a new key list.
  virtual int32_t ChangeKey(const CValue& /*date*/, int32_t /*member_id*/,
                            const CValueCollection& /*keys*/) {
    return 0;
  }
  // Whether the key list clashes with a stored event (a derived calendar's
  // check).
  virtual int32_t CheckConflict(const CValueCollection& /*keys*/) { return 0; }
  // Cuts the series of (key date, member id) at a new limit date.
  virtual int32_t SetLimit(const CDate& /*key_date*/, int32_t /*member_id*/,
                           const CDate& /*limit*/) {
    return 0;
  }
  // Cancels the occurrence on a date of the series of (key date, member id).
  virtual int32_t AddException(const CDate& /*key_date*/, int32_t /*member_id*/,
                               const CDate& /*date*/) {
    return 0;
  }
  // The declines of single occurrences.
  virtual int32_t AddDecline(const CDate& /*key_date*/, int32_t /*member_id*/,
                             const CDate& /*occurrence*/, const CDeclineMemberInfo& /*info*/) {
    return 0;
  }
  virtual int32_t GetDecliningUsers(const CDate& /*occurrence*/, const CDate& /*key_date*/,
                                    int32_t /*member_id*/, std::set<uint32_t>& /*users*/) {
    return 0;
  }
  virtual int32_t ClearDeclines(const CDate& /*key_date*/, int32_t /*member_id*/) { return 0; }
  virtual int32_t RemoveDecline(const CDate& /*key_date*/, int32_t /*member_id*/,
                                const CDate& /*occurrence*/, int32_t /*user_id*/) {
    return 0;
  }
  virtual int32_t GetDeclinedDates(const CDate& /*key_date*/, int32_t /*member_id*/,
                                   int32_t /*user_id*/, std::vector<CDate>& /*dates*/) {
    return 0;
  }
  // Removes what ended before the date.
  virtual int32_t PurgeBefore(const CDate& /*cut*/) { return 0; }
  // Indexes a member that is already stored.
  virtual int32_t IndexExisting(const CValueCollection& /*keys*/, CScriptObject* /*member*/) {
    return 0;
  }
};

// The calendar index of an object (asked for by kind 8), or nullptr when it
// offers none.
CCalendarIndex* GetCalendarIndex(CScriptObject* object);

#endif  // MODULES_SCHEDULE_MAPS_CALENDAR_INDEX_H_
