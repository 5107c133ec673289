// CCalendarEventList: the entries of one day of a calendar map, in the order
// the calendar filled them (single events by start, then series), with the
// day they were collected for and the state of their conflict numbering.
//
// Templates walk it as an object collection: plainly (every entry whose
// record loads and matches the "SearchText"), or, once "SetHour" and
// "EndHour" are set, as a grid of rows of "Unit" minutes in which every
// step answers the map's view positioned on an entry or on an empty cell
// with the rows it spans. Overlapping timed entries are numbered into
// columns once per fill, when the owner asked for it.
//
// The list keeps copies of the entries (their fields, member id and
// conflict number), never pointers into the tree's nodes: a node may be
// changed, unloaded or deleted while the list lives. One list belongs to one
// calendar map and lives as long as the map is loaded; it is never stored.
#ifndef MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_LIST_H_
#define MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_LIST_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/schedule/maps/spot_entry.h"
#include "store/maps/text_search.h"
#include "store/objects/date_time.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/time/date.h"

class CCalendarEventView;
class CCalendarMap;
class CObjectDatabase;
class CPersistentObject;

// An occurrence as the session zone sees it, for the list's day.
struct CSessionSpan {
  CDateTime start;
  CDateTime end;
};

// A single entry's start and end in the session zone (an unset time leaves
// its date as stored); a series' occurrence that starts on `day` of the
// session zone, each of its moments its creator's wall-clock time on the
// occurrence's own date (COccurrenceTimes, reading the event's creator zone
// from `database`), so that it is the same instant for every viewer; a
// series without times gives the day with unset times.
CSessionSpan SessionSpanOf(const CSpotEntry& entry, const CDate& day, CObjectDatabase* database);
// A single entry's end in the session zone: a timed end converted, an end
// date without a time kept as stored, and the end date of a moment (a start
// time, no end time), a server date at the start's time, converted at it.
CDateTime SessionEndOf(const CSpotEntry& entry);
// An end on the viewer's midnight after the start's day becomes 24:00 of
// the day before, as an event without an end time is kept: 09:00 on one day
// to a later day ends at that day's 24:00 where its author is.
void EndOnTheDayBefore(const CDateTime& start, CDateTime* end);

// The rows' unit for a "Unit" in minutes: more than 30 is an hour, small
// units snap to 5, 10 or 15, anything else is half an hour.
int32_t RoundGridUnit(int32_t minutes);

class CCalendarEventList : public CScriptObject, public CObjectCollection {
 public:
  // The conflict state: never numbered (a plain calendar), to be numbered,
  // numbered.
  static constexpr int32_t kConflictsOff = -1;
  static constexpr int32_t kConflictsDue = 0;
  static constexpr int32_t kConflictsNumbered = 1;

  explicit CCalendarEventList(CCalendarMap* owner);
  ~CCalendarEventList() override;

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
  // Numbers the overlapping timed entries when due (then they are numbered).
  void NumberConflicts();

  // Copies of the entries, inserted at `position` (clamped to the list) in
  // their order.
  void InsertCopies(int32_t position, const std::vector<CSpotEntry*>& entries);
  void AddTail(const CSpotEntry& entry);
  using CObjectCollection::AddTail;
  // A copy of the entry before the element at `position` (clamped).
  void InsertCopy(int32_t position, const CSpotEntry& entry);

  // nullptr outside the list.
  CSpotEntry* GetEntry(int32_t position) const;
  // Takes out the entries for which `drop` answers true; the rest keep
  // their order.
  template <class Drop>
  void RemoveIf(Drop drop) {
    std::erase_if(entries_, [&](const std::unique_ptr<CSpotEntry>& entry) { return drop(*entry); });
  }

  // Grid settings.
  const CTimeOfDay& GetSetHour() const { return set_hour_; }
  const CTimeOfDay& GetEndHour() const { return end_hour_; }
  int32_t GetUnit() const { return unit_; }
  int32_t GetEndTimeFlag() const { return end_time_flag_; }
  CTextSearch& GetSearch() { return search_; }

  // The days of the window from the list's day, `days` long, that lie
  // within the entry's dates (a series: its occurrence on the list's day).
  int32_t CountWindowDays(const CSpotEntry& entry, int32_t days) const;

  // --- script object ---
  // Kind 5: the object collection.
  void* GetInterface(int32_t kind) override;
  // "List", "SetHour", "EndHour", "Unit", "EndTime", "AllEvents",
  // "SearchText".
  void SetProperty(const char* name, const CValue& value) override;
  // "SetHour" or "EndHour" clears both.
  void ResetProperty(const char* name) override;
  // "SearchItems" and "Banner".
  CScriptObject* GetObject(const char* name) override;
  using CScriptObject::RemoveObject;
  using CObjectCollection::RemoveObject;

  // --- object collection (members are event ids) ---
  int32_t GetCount() override { return static_cast<int32_t>(entries_.size()); }
  bool IsEmpty() override { return entries_.empty(); }
  bool Contains(int32_t id) override;
  bool ContainsObject(CScriptObject* object) override;
  // The view on the entry of that event; nullptr when absent or the record
  // does not load.
  CScriptObject* Get(int32_t id) override;
  // Begins a walk and answers it.
  CObjectEnumerator* GetEnumerator() override;

  // --- the walk ---
  void Begin();
  bool HasNext();
  // The view on the next entry or cell; integer error 1 past the end of a
  // plain walk.
  CCalendarEventView* Next();

 private:
  class Walk : public CObjectEnumerator {
   public:
    explicit Walk(CCalendarEventList* list) : list_(list) {}
    bool HasNext() override { return list_->HasNext(); }
    CScriptObject* Next() override;

   private:
    CCalendarEventList* const list_;
  };

  bool InGrid() const { return grid_cursor_.IsValid(); }
  // The entry's record, loaded; nullptr when it does not load.
  CPersistentObject* RecordOf(CSpotEntry& entry);
  bool MatchesSearch(CSpotEntry& entry);
  bool HasSearchText() const { return !search_.GetSourceText().IsEmpty(); }
  // Moves the cursor to the next entry that loads and matches; false at
  // the end.
  bool SkipToShown();
  // The next timed entry from the cursor whose rows end after the grid
  // cursor; the row finder rounds ends up, the all-events finder down.
  bool FindTimedEntry(bool round_up);
  void FindRow();
  void FindAllEventsRow();
  // Positions the view on the entry (or an empty cell when nullptr) from
  // `from` to `to` with the rows between.
  void SetCell(CSpotEntry* entry, const CTimeOfDay& from, const CTimeOfDay& to);
  CCalendarEventView* NextGridCell();
  CCalendarEventView* NextAllEventsCell();
  CCalendarEventView& View();

  CCalendarMap* const owner_;
  std::vector<std::unique_ptr<CSpotEntry>> entries_;
  CDate date_;
  int32_t conflict_state_ = kConflictsOff;
  CTextSearch search_;

  CTimeOfDay set_hour_;
  CTimeOfDay end_hour_;
  int32_t unit_ = 30;
  int32_t end_time_flag_ = 0;
  int32_t all_events_ = 0;

  size_t cursor_ = 0;
  CSpotEntry* current_ = nullptr;
  CTimeOfDay row_start_;
  CTimeOfDay row_end_;
  CTimeOfDay grid_cursor_;
  bool first_row_ = false;
  Walk walk_{this};
};

#endif  // MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_LIST_H_
