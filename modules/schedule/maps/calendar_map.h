// CCalendarMap ("CalendarMap"): the index of schedule events. Each event is
// a record of its own in the same database; the calendar map keeps one
// entry per event that says when it takes place: single events in its spot
// map (start and end date-time), series in its regular map (first and limit
// date, times, pattern, Day). Lookups name a day and find the entries that
// cover it.
//
// Templates and modules reach it through its calendar index (interface
// kinds 7 and 8, CCalendarIndex). Key lists are checked for their value
// types before anything changes; the span checks of InsertSpot and
// InsertRegular run after a new member was stored, and a failing request
// skips its commit. Errors are thrown as int (schedule_errors.h; 1 when a
// node cannot be loaded, 2 without memory).
//
// The calendar map owns one event list (the entries of the day last opened)
// and one event view (the object its lookups answer, positioned on one
// entry). Both live as long as the map is loaded and are shared by all its
// callers within a request. Neither, nor the window length ("Days", 7) and
// the search value ("SID"), is stored.
//
// Derived calendars (the office calendar) replace the insertions and the
// hooks: whether an event is kept by PurgeBefore, whether a removed member
// is deleted, whether an entry may move to a new key, and the link an
// event view writes.
//
// Stored form after the record header: the spot map's record then the
// regular map's (int32 count, int32 root node id, each).
#ifndef MODULES_SCHEDULE_MAPS_CALENDAR_MAP_H_
#define MODULES_SCHEDULE_MAPS_CALENDAR_MAP_H_

#include <cstdint>

#include "modules/schedule/maps/calendar_entry_map.h"
#include "modules/schedule/maps/calendar_event_list.h"
#include "modules/schedule/maps/calendar_event_view.h"
#include "modules/schedule/maps/calendar_index.h"
#include "modules/schedule/maps/spot_entry.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"

class CValueCollection;

class CCalendarMap : public CPersistentObject, public CCalendarIndex {
 public:
  static constexpr int32_t kDefaultWindowDays = 7;

  explicit CCalendarMap(CObjectDatabase* database);
  ~CCalendarMap() override;

  // Kinds 7 and 8: the calendar index (as a CMapIndex*); kind 1 the map.
  void* GetInterface(int32_t kind) override;
  // "SID" keeps a copy of the value, "Days" sets the window length.
  void SetProperty(const char* name, const CValue& value) override;
  // "Spot" and "Regular": the embedded maps.
  CScriptObject* GetObject(const char* name) override;
  const char* GetClassName() override { return "CalendarMap"; }
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  // The header and both maps' estimates (each with a header of its own).
  int32_t SerializedSize() override;

  // --- the calendar index ---
  // The entry of that member covering the key's date is removed and its
  // member released: the spot map's first, else the regular map's.
  int32_t Remove(const CValue& key, int32_t member_id) override;
  void RemoveAll() override;
  bool Contains(const CValue& key, int32_t member_id) override;
  // A date alone finds nothing here: always false.
  bool ContainsKey(const CValue& key) override;
  // The event view on the entry of (key's date, member id).
  CScriptObject* GetMember(const CValue& key, int32_t member_id) override;
  // The row-set place: OpenDay.
  CScriptObject* OpenRowSet(const CValue& key) override;
  // A calendar is not iterated through its index: throws 1.
  CMapIterator* StartIteration() override;
  // Takes the member's entry out of whichever map holds it, wherever it is;
  // the member stays.
  int32_t RemoveMember(const CValue& key, CScriptObject* member) override;
  int32_t InsertByKey(const CValueCollection& keys, CScriptObject* member) override;
  int32_t ChangeKey(const CValue& date, int32_t member_id,
                    const CValueCollection& keys) override;
  using CCalendarIndex::ChangeKey;
  // Cuts the series at a new limit: removed whole (its record deleted) when
  // it has no occurrence up to the limit, else re-inserted with it. 10401
  // for an invalid date.
  int32_t SetLimit(const CDate& key_date, int32_t member_id, const CDate& limit) override;
  // Adds the date to the series' exception dates; 0 when it is there
  // already. 10401 for an invalid date, 101 when the list cannot be made.
  int32_t AddException(const CDate& key_date, int32_t member_id, const CDate& date) override;
  // The declines of single occurrences (h_decline_dates.h). The event is
  // found among series first, then (all but GetDecliningUsers and
  // ClearDeclines) among single events; 0 when it is not found. 10401 for
  // an invalid key date (GetDecliningUsers answers 0) or occurrence date.
  int32_t AddDecline(const CDate& key_date, int32_t member_id, const CDate& occurrence,
                     const CDeclineMemberInfo& info) override;
  int32_t GetDecliningUsers(const CDate& occurrence, const CDate& key_date, int32_t member_id,
                            std::set<uint32_t>& users) override;
  int32_t ClearDeclines(const CDate& key_date, int32_t member_id) override;
  int32_t RemoveDecline(const CDate& key_date, int32_t member_id, const CDate& occurrence,
                        int32_t user_id) override;
  int32_t GetDeclinedDates(const CDate& key_date, int32_t member_id, int32_t user_id,
                           std::vector<CDate>& dates) override;
  // Removes the single events that ended before the cut and the series
  // whose limit is before it (also those without any occurrence left),
  // unless the keep hook keeps them.
  int32_t PurgeBefore(const CDate& cut) override;
  int32_t IndexExisting(const CValueCollection& keys, CScriptObject* member) override;

  // --- the calendar's own operations ---
  // Fills the event list with the entries of the value's day (a date or
  // date-time value with a valid date) and answers it; nullptr otherwise.
  virtual CScriptObject* OpenDay(const CValue& value);
  // Inserts an entry for a stored member; throws 10401 or 10411 for a span
  // that cannot be.
  virtual CSpotEntry* InsertSpot(const CDateTime& start, const CDateTime& end,
                                 CPersistentObject* member);
  virtual CRegularEntry* InsertRegular(const CDate& first, const CDate& limit,
                                       const CTimeOfDay& start, const CTimeOfDay& end,
                                       int32_t pattern, int32_t day, CPersistentObject* member);
  // Overwrites the times, pattern and Day of a series' entry in place (its
  // dates, and so its place in the tree, stay); the same checks as
  // InsertRegular.
  virtual void UpdateRegularEntry(CRegularEntry* entry, CObjectMapNode* node,
                                  const CTimeOfDay& start, const CTimeOfDay& end,
                                  int32_t pattern, int32_t day);

  // --- hooks for derived calendars ---
  // Whether PurgeBefore keeps a member it would remove (asked with the day
  // it was found on).
  virtual int32_t KeepMember(const CValue& /*date*/, int32_t /*member_id*/) { return 0; }
  // The link of an event view's "View" method; nothing here.
  virtual const CValue& WriteEventLink(CSpotEntry* /*entry*/, CCalendarEventView* /*view*/,
                                       CValueCollection* /*arguments*/) {
    return CValue::Null;
  }
  // Whether a member removed from the spot map is deleted.
  virtual int32_t MayReleaseMember(CPersistentObject* /*member*/) { return 1; }
  // Whether a single event found on `old_date` may move to a new span.
  virtual int32_t MayChangeKey(const CDate& /*old_date*/, const CDateTime& /*start*/,
                               const CDateTime& /*end*/, CPersistentObject* /*member*/) {
    return 1;
  }

  // --- key checks: throw the code of the first value of a wrong type ---
  static void CheckDayKey(const CValueCollection& keys);
  static void CheckSpotKey(const CValueCollection& keys);
  static void CheckRepeatKey(const CValueCollection& keys);
  // A date or date-time value that holds a valid date.
  static bool IsDateValue(const CValue& value);

  // The insertion under a key list, for a new member (stored first) or, with
  // `existing`, one that is already stored.
  int32_t InsertByKey(const CValueCollection& keys, CScriptObject* member, bool existing);
  // The calendar is stored and the member is a new object of its database;
  // then the member is stored.
  bool CanStoreMember(CPersistentObject* member);
  // The entry of (day, member id): in the spot map, else in the regular map.
  CSpotEntry* FindEntry(const CDate& day, int32_t member_id, CObjectMapNode** node = nullptr);

  CSpotMap& GetSpotMap() { return spot_map_; }
  CRegularMap& GetRegularMap() { return regular_map_; }
  CCalendarEventList& GetEventList() { return event_list_; }
  CCalendarEventView& GetEventView() { return event_view_; }
  int32_t GetWindowDays() const { return window_days_; }
  const CValue& GetSearchValue() const { return search_value_; }

 private:
  int32_t ReinsertSpot(const CDate& old_date, int32_t member_id, const CDateTime& start,
                       const CDateTime& end);
  int32_t ReinsertRegular(const CDate& old_date, int32_t member_id, const CRegularEntry& key);
  // Puts a removed entry back as it was (no checks, no hooks).
  void PutBack(CCalendarEntryMap& map, const CSpotEntry& entry, CPersistentObject* member);
  void PurgeSpotsBefore(const CDate& cut);
  void PurgeSeriesBefore(const CDate& cut);
  // The event of the series of (key date, member id), else (unless
  // `series_only`) of the single event; nullptr when not found or it does
  // not load.
  CPersistentObject* FindEvent(const CDate& key_date, int32_t member_id, bool series_only);

  CSpotMap spot_map_;
  CRegularMap regular_map_;
  CCalendarEventList event_list_;
  CCalendarEventView event_view_;
  int32_t window_days_ = kDefaultWindowDays;
  CValue search_value_;
};

#endif  // MODULES_SCHEDULE_MAPS_CALENDAR_MAP_H_
