/*
 * Keeps the results of an event search and hands them out one by one through a single shared view.
 * Scripts set the search values by name; AddResult fills entries_ and dates_ in parallel, so one
 * index serves both. GetEnumerator rewinds cursor_ through Begin, and Next then advances it.
 */
#include "modules/schedule/schedule_search.h"

#include "modules/schedule/calendar_event_view.h"
#include "store/store_errors.h"
#include "store/value.h"

CScheduleSearch::CScheduleSearch(CCalendarEventView* view) : view_(view) {}

CScheduleSearch::~CScheduleSearch() = default;

void CScheduleSearch::SetText(const CValue& value) {
  SetSearchText(value.AsUString());
  ParseWords();
}

// --- results -------------------------------------------------------------------------

void CScheduleSearch::ClearResults() {
  entries_.clear();
  dates_.clear();
  event_ids_.clear();
  is_next_ = 0;
  cursor_ = 0;
}

void CScheduleSearch::AddResult(const CSpotEntry& entry, const CDate& date) {
  // The copy is the search's own, so Next can change its start date without touching the entry
  // passed in.
  entries_.push_back(entry.Clone());
  dates_.push_back(date);
  event_ids_.insert(entry.GetObjectId());
}

// --- script object -------------------------------------------------------------------

void* CScheduleSearch::GetInterface(int32_t kind) {
  // The cast comes before the pointer turns into void*, which could no longer be adjusted to the
  // collection base.
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return CScriptObject::GetInterface(kind);
}

void CScheduleSearch::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "SetDate")) {
    set_date_ = value.AsDate();
  } else if (NameEquals(name, "EndDate")) {
    end_date_ = value.AsDate();
  } else if (NameEquals(name, "Rows")) {
    rows_ = value.AsInt();
  } else if (NameEquals(name, "Position")) {
    position_ = value.AsInt();
  } else if (NameEquals(name, "IDCheck")) {
    id_check_ = value.AsInt();
  } else if (NameEquals(name, "SearchText")) {
    SetText(value);
  }
}

const CValue& CScheduleSearch::GetProperty(const char* name) {
  if (NameEquals(name, "ItemCount")) {
    // Result is shared, so the caller has to read it before another call overwrites it.
    CValue::Result.SetInt(GetResultCount());
    return CValue::Result;
  }
  if (NameEquals(name, "IsNext")) {
    CValue::Result.SetInt(is_next_);
    return CValue::Result;
  }
  return CValue::Null;
}

CScriptObject* CScheduleSearch::GetObject(const char* name) {
  return NameEquals(name, "SearchItems") ? &GetItems() : nullptr;
}

// --- the walk ---------------------------------------------------------------------------

CObjectEnumerator* CScheduleSearch::GetEnumerator() {
  Begin();
  return &walk_;
}

CScriptObject* CScheduleSearch::Walk::Next() { return search_->Next(); }

void CScheduleSearch::Begin() {
  // With 5 results, position 2 starts at the third, -1 at the first, and 9 is cut to 5, the end.
  cursor_ = position_ > 0 ? static_cast<size_t>(position_) : 0;
  if (cursor_ > entries_.size()) cursor_ = entries_.size();
}

CCalendarEventView* CScheduleSearch::Next() {
  if (!HasNext()) throw kErrorMissingNode;
  CSpotEntry& entry = *entries_[cursor_];
  entry.start.date = dates_[cursor_];
  ++cursor_;
  // The same view is returned each time, so its previous event is replaced here.
  view_->SetEntry(entry);
  view_->SetSpan(0);
  return view_;
}
