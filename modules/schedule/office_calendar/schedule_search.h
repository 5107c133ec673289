// CScheduleSearch: the schedule search of the office calendar, the object a
// page pages through when it opens the calendar with a search text.
//
// It keeps the search's settings (the text with its "SearchItems", the from
// and to dates, "Rows", "Position", "IDCheck") and the results of the last
// run: copies of the entries found, each with the date it was found on.
// The office calendar runs the search (CSharedCalendarMap::RunSearch) and
// fills the results; a template walks them as an object collection, which
// skips the first "Position" results and answers the office calendar's
// second view (CSharedEventView) positioned on each, its "SetDate" the date
// of the occurrence found.
//
// One search belongs to one office calendar and lives as long as the
// calendar is loaded; nothing of it is stored. A run replaces the results,
// and positioning the view replaces what an earlier caller read from it.
#ifndef MODULES_SCHEDULE_OFFICE_CALENDAR_SCHEDULE_SEARCH_H_
#define MODULES_SCHEDULE_OFFICE_CALENDAR_SCHEDULE_SEARCH_H_

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "modules/schedule/maps/spot_entry.h"
#include "store/maps/text_search.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/time/date.h"

class CCalendarEventView;
class CSharedEventView;

class CScheduleSearch : public CScriptObject, public CObjectCollection, public CTextSearch {
 public:
  static constexpr int32_t kDefaultRows = 20;

  // The results are shown through `view`, which outlives the search.
  explicit CScheduleSearch(CSharedEventView* view);
  ~CScheduleSearch() override;

  // --- settings ---
  const CDate& GetSetDate() const { return set_date_; }
  const CDate& GetEndDate() const { return end_date_; }
  void SetSetDate(const CDate& date) { set_date_ = date; }
  void SetEndDate(const CDate& date) { end_date_ = date; }
  int32_t GetRows() const { return rows_; }
  int32_t GetPosition() const { return position_; }
  int32_t GetIdCheck() const { return id_check_; }
  void SetRows(int32_t rows) { rows_ = rows; }
  void SetPosition(int32_t position) { position_ = position; }
  void SetIdCheck(int32_t id_check) { id_check_ = id_check; }
  // The text, parsed into words again.
  void SetText(const CValue& value);
  bool HasText() const { return !GetSourceText().IsEmpty(); }
  // Whether the search lists every event of its days, without a text (the
  // sync download walks the user's events so, each once with "IDCheck").
  bool MatchesAll() const { return match_all_ != 0; }
  void SetMatchAll(int32_t match_all) { match_all_ = match_all; }
  // Whether a day opened runs the search: with a text or matching all.
  bool IsActive() const { return HasText() || MatchesAll(); }
  // Whether the member is a result: every member when matching all.
  bool Accepts(CScriptObject* member) { return MatchesAll() || Matches(member); }

  // --- results ---
  // Empties both result lists and clears IsNext.
  void ClearResults();
  // Appends a copy of the entry with the date it was found on.
  void AddResult(const CSpotEntry& entry, const CDate& date);
  // Whether a result of that event was collected already.
  bool HoldsEvent(int32_t event_id) const { return event_ids_.count(event_id) != 0; }
  int32_t GetResultCount() const { return static_cast<int32_t>(entries_.size()); }
  int32_t IsNext() const { return is_next_; }
  void SetIsNext(int32_t is_next) { is_next_ = is_next; }

  // --- script object ---
  // Kind 5: the object collection.
  void* GetInterface(int32_t kind) override;
  // "SetDate", "EndDate" (dates), "Rows", "Position", "IDCheck"
  // (integers), "SearchText".
  void SetProperty(const char* name, const CValue& value) override;
  // "ItemCount" and "IsNext"; null for other names.
  const CValue& GetProperty(const char* name) override;
  // "SearchItems".
  CScriptObject* GetObject(const char* name) override;
  using CScriptObject::RemoveObject;
  using CObjectCollection::RemoveObject;

  // --- object collection: the results ---
  int32_t GetCount() override { return GetResultCount(); }
  bool IsEmpty() override { return entries_.empty(); }
  // Begins a walk and answers it.
  CObjectEnumerator* GetEnumerator() override;

  // --- the walk ---
  // Both cursors on the first results, then Position results skipped.
  void Begin();
  bool HasNext() const { return cursor_ < entries_.size(); }
  // The view on the next result, its "SetDate" the date the result was
  // found on; integer error 1 past the end. A single event that starts
  // before that day, as the session zone shows it, is shown from that day
  // at its own session time (an event begun before the searched days);
  // one that starts on it or later keeps its start, since the found day
  // is a session day and the stored start a server-zone moment (or, for
  // an event without times, the stored date itself).
  CCalendarEventView* Next();

 private:
  class Walk : public CObjectEnumerator {
   public:
    explicit Walk(CScheduleSearch* search) : search_(search) {}
    bool HasNext() override { return search_->HasNext(); }
    CScriptObject* Next() override;

   private:
    CScheduleSearch* const search_;
  };

  CSharedEventView* const view_;
  CDate set_date_;
  CDate end_date_;
  int32_t rows_ = kDefaultRows;
  int32_t position_ = 0;
  int32_t id_check_ = 0;
  int32_t match_all_ = 0;

  std::vector<std::unique_ptr<CSpotEntry>> entries_;
  std::vector<CDate> dates_;
  std::unordered_set<int32_t> event_ids_;
  int32_t is_next_ = 0;
  size_t cursor_ = 0;
  Walk walk_{this};
};

#endif  // MODULES_SCHEDULE_OFFICE_CALENDAR_SCHEDULE_SEARCH_H_
