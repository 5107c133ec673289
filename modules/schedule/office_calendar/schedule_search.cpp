#include "modules/schedule/office_calendar/schedule_search.h"

#include <string>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/maps/calendar_event_view.h"
#include "store/base/store_errors.h"
#include "store/objects/locale.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"

CScheduleSearch::CScheduleSearch(CSharedEventView* view) : view_(view) {}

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
  entries_.push_back(entry.Clone());
  dates_.push_back(date);
  event_ids_.insert(entry.GetObjectId());
}

// --- script object -------------------------------------------------------------------

void* CScheduleSearch::GetInterface(int32_t kind) {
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
  cursor_ = position_ > 0 ? static_cast<size_t>(position_) : 0;
  if (cursor_ > entries_.size()) cursor_ = entries_.size();
}

namespace {

// Moves a single event's start forward onto the found day, as the session
// zone shows it, and never back: the found day is a session day, the
// stored start a server-zone moment, and the two taken apart put an evening
// event west of the server, found on its own day, on the day before (east
// of it a late one on the day after), as they did an event without times,
// which a west session lists from the day before. Within one zone the found
// day simply replaces the start date, as it always did.
void StartOnFoundDay(CSpotEntry& entry, const CDate& found) {
  const std::string& session = GetSessionTimeZone();
  if (entry.IsRepeating() || session.empty() || session == GetServerTimeZone()) {
    // (A series keeps only times: its start date carries the found day.)
    entry.start.date = found;
    return;
  }
  if (!entry.start.time.IsValid()) {
    if (entry.start.date.Compare(found) < 0) entry.start.date = found;
    return;
  }
  const CDateTime shown = ServerToSession(entry.start.date, entry.start.time);
  if (shown.date.Compare(found) >= 0) return;
  entry.start = SessionToServer(found, shown.time);
}

}  // namespace

CCalendarEventView* CScheduleSearch::Next() {
  if (!HasNext()) throw kErrorMissingNode;
  // A copy: the results stay as found for the next walk.
  std::unique_ptr<CSpotEntry> entry = entries_[cursor_]->Clone();
  const CDate found = dates_[cursor_];
  ++cursor_;
  StartOnFoundDay(*entry, found);
  view_->SetEntry(*entry, found);
  view_->SetFoundDate(found);
  view_->SetSpan(0);
  return view_;
}
