// CCalendarEventList: the entries of one day of a calendar map, in the order
// the calendar filled them (single events by start, then series), with the
// day they were collected for and the state of their conflict numbering.
//
// The list keeps copies of the entries (their fields, member id and
// conflict number), never pointers into the tree's nodes: a node may be
// changed, unloaded or deleted while the list lives. One list belongs to one
// calendar map and lives as long as the map is loaded; it is never stored.
#ifndef MODULES_SCHEDULE_CALENDAR_EVENT_LIST_H_
#define MODULES_SCHEDULE_CALENDAR_EVENT_LIST_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/schedule/spot_entry.h"
#include "store/date.h"
#include "store/script_object.h"

class CCalendarMap;

class CCalendarEventList : public CScriptObject {
 public:
  // The conflict state: never numbered (a plain calendar), to be numbered,
  // numbered.
  static constexpr int32_t kConflictsOff = -1;
  static constexpr int32_t kConflictsDue = 0;
  static constexpr int32_t kConflictsNumbered = 1;

  explicit CCalendarEventList(CCalendarMap* owner) : owner_(owner) {}

  CCalendarMap* GetOwner() const { return owner_; }

  void Clear() { entries_.clear(); }
  const CDate& GetDate() const { return date_; }
  void SetDate(const CDate& date) { date_ = date; }
  int32_t GetConflictState() const { return conflict_state_; }
  void SetConflictState(int32_t state) { conflict_state_ = state; }
  // Before a new fill: numbering becomes due again unless it is off.
  void ResetConflicts() {
    if (conflict_state_ != kConflictsOff) conflict_state_ = kConflictsDue;
  }

  // Copies of the entries, inserted at `position` (clamped to the list) in
  // their order.
  void InsertCopies(int32_t position, const std::vector<CSpotEntry*>& entries);
  void AddTail(const CSpotEntry& entry);
  // A copy of the entry before the element at `position` (clamped).
  void InsertCopy(int32_t position, const CSpotEntry& entry);

  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // nullptr outside the list.
  CSpotEntry* GetEntry(int32_t position) const;

 private:
  CCalendarMap* const owner_;
  std::vector<std::unique_ptr<CSpotEntry>> entries_;
  CDate date_;
  int32_t conflict_state_ = kConflictsOff;
};

#endif  // MODULES_SCHEDULE_CALENDAR_EVENT_LIST_H_
