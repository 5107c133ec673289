// CCalendarEventView: the object that page templates and callers see for
// one entry of a calendar map. The map, its lookups and its event list
// position the one view of a map on an entry (or, in a day grid, on an
// empty cell) at a time; a caller that needs two entries copies what it
// needs before positioning the view again.
//
// The view keeps a copy of the entry (never a pointer into a node) and
// loads the entry's event record from the map's database on first use. It
// computes what a page shows of the occurrence: start and end in the
// session zone ("SetTime", "EndTime"), the time text ("Time"), the grid
// rows ("Span"), the days of the window it covers ("DateSpan"), its
// conflict column and, for a series, the fields of its pattern, its first
// and last dates in the session zone ("FirstDate", "LastDate") and the
// session times of its first occurrence ("FirstSetTime", "FirstEndTime":
// what a client that repeats the series in its own calendar starts from). Every
// other property, object and method is the record's ("Inner" is the record
// itself), and "View" is handed to the calendar's link operation. For a
// private event that the logged-in user may not read (event_privacy.h),
// "Readable" is false, "Title" and "Event" answer "(Private)", "Detail",
// "Memo" and "LineMemo" nothing and "Files" no object, so no page shows
// more of it than its time. Computed
// answers live in CValue::Result. Nothing of it is stored.
#ifndef MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_VIEW_H_
#define MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_VIEW_H_

#include <cstdint>
#include <memory>

#include "modules/schedule/maps/spot_entry.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

class CCalendarMap;
class CPersistentObject;

class CCalendarEventView : public CScriptObject {
 public:
  explicit CCalendarEventView(CCalendarMap* owner) : owner_(owner) {}

  // Positions the view on a copy of the entry and sets its start and end
  // values in the session zone (a series: the times of its occurrence that
  // starts on `day`, the list's day in the first form).
  void SetEntry(const CSpotEntry& entry);
  void SetEntry(const CSpotEntry& entry, const CDate& day);
  // An empty cell of the list's day from `from` to `to`: no entry.
  void SetSlot(const CTimeOfDay& from, const CTimeOfDay& to);
  void ClearEntry() { entry_.reset(); }
  void SetSpan(int32_t span) { span_ = span; }
  // The copy of the current entry, or nullptr.
  CSpotEntry* GetEntry() const { return entry_.get(); }
  // The current entry's event record, loaded on first use; nullptr without
  // an entry or when it cannot be loaded.
  CPersistentObject* GetRecord();
  CCalendarMap* GetOwner() const { return owner_; }

  // The record's id; 0 without an entry.
  int32_t GetId() override;
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  void ResetProperty(const char* name) override;
  CScriptObject* GetObject(const char* name) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  // The time text of the current entry (see the list's EndTime switch).
  void FormatTimeText(CUString& text);

 private:
  // The names of the view's own table; nullptr when the name is not one.
  const CValue* GetOwnProperty(const char* name);
  const CValue* GetSeriesProperty(const CRegularEntry& series, const char* name);
  // "Zone..." of a series, `name` without its prefix.
  const CValue* GetSeriesZoneProperty(const CRegularEntry& series, const char* name);
  bool HasStartTime() const { return entry_ && entry_->start.time.IsValid(); }

  CCalendarMap* const owner_;
  std::unique_ptr<CSpotEntry> entry_;
  CValue start_value_;
  CValue end_value_;
  // The session day the view was positioned on (a series' occurrence).
  CDate day_;
  int32_t span_ = 0;
};

// The office calendar's second view, which its schedule search positions:
// "SetDate" is the date of the occurrence the search found (a session-zone
// day), set after each positioning; the entry's own start date before any.
class CSharedEventView : public CCalendarEventView {
 public:
  using CCalendarEventView::CCalendarEventView;

  void SetFoundDate(const CDate& date) { found_date_ = date; }
  const CValue& GetProperty(const char* name) override;

 private:
  CDate found_date_;
};

#endif  // MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_VIEW_H_
