/*
 * Walks one day's entries for templates, either one after another or as a grid of time rows. Begin
 * numbers overlapping entries if that is due, resets the walk and, in a grid without search text,
 * already looks up the first row. HasNext and Next then work on one shared cursor, and Next
 * answers the owner map's view, set anew on an entry or an empty cell. Spans are computed in the
 * session zone for display, while conflicts are compared in the server zone. Grid hours and search
 * text have to be set before Begin, which decides from them how the walk runs.
 */
#include "modules/schedule/maps/calendar_event_list.h"

#include <algorithm>
#include <utility>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/maps/calendar_event_view.h"
#include "modules/schedule/maps/calendar_map.h"
#include "modules/schedule/maps/occurrence_times.h"
#include "store/base/store_errors.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"

namespace {

constexpr int32_t kMinutesPerDay = 24 * 60;

int32_t Minutes(const CTimeOfDay& time) { return time.hour * 60 + time.minute; }

CTimeOfDay FromMinutes(int32_t minutes) {
  CTimeOfDay time;
  time.Set(minutes / 60, minutes % 60, 0, 0);
  return time;
}

const CTimeOfDay& Earlier(const CTimeOfDay& a, const CTimeOfDay& b) {
  return a.Compare(b) <= 0 ? a : b;
}

const CTimeOfDay& Later(const CTimeOfDay& a, const CTimeOfDay& b) {
  return a.Compare(b) >= 0 ? a : b;
}

// Rows of "Unit" minutes: more than 30 is an hour, and small units snap to
// 5, 10 or 15; anything else is half an hour.
int32_t UnitOf(int32_t minutes) {
  // Each result divides 60 and none is 0, which the row arithmetic relies on when it divides by
  // the unit: 7 becomes 10, 20 becomes 30, 45 becomes 60, and zero or a negative number becomes
  // 30.
  if (minutes > 30) return 60;
  if (minutes >= 1 && minutes <= 5) return 5;
  if (minutes >= 6 && minutes <= 10) return 10;
  if (minutes >= 11 && minutes <= 15) return 15;
  return 30;
}

CTimeOfDay HourOf(const CValue& value) {
  CTimeOfDay time;
  const int32_t hour = value.AsInt();
  // 24 is accepted so that a grid can run to the end of the day; any other hour outside 0 to 23
  // leaves the time unset.
  if (hour < 0 || hour > 24) return time;
  time.Set(hour, 0, 0, 0);
  return time;
}

// Overlap with both ends open, or one interval within the other with the
// ends included (an empty interval at another's end still conflicts).
bool Conflicts(const CSessionSpan& a, const CSessionSpan& b) {
  // 09:00-10:00 and 10:00-11:00 only touch and do not conflict, but a moment at 10:00 lies within
  // 09:00-10:00 and does.
  if (a.start.CompareFields(b.end) < 0 && b.start.CompareFields(a.end) < 0) return true;
  auto within = [](const CSessionSpan& inner, const CSessionSpan& outer) {
    return inner.start.CompareFields(outer.start) >= 0 && inner.end.CompareFields(outer.end) <= 0;
  };
  return within(a, b) || within(b, a);
}

}  // namespace

// --- session spans -----------------------------------------------------------------

void EndOnTheDayBefore(const CDateTime& start, CDateTime* end) {
  // The end's date must be later than the start's, so an end at 00:00 on the start's own day stays
  // as it is. 22:00 to 00:00 of the next day becomes 22:00 to 24:00 of one day.
  if (end->IsValid() && start.IsValid() && end->date.Compare(start.date) > 0 &&
      end->time.hour == 0 && end->time.minute == 0 && end->time.second == 0 &&
      end->time.hundredths == 0) {
    end->date.PrevDay();
    end->time.Set(24, 0, 0, 0);
  }
}

CDateTime SessionEndOf(const CSpotEntry& entry) {
  if (entry.end.time.IsValid() || !entry.start.time.IsValid()) {
    return ServerToSession(entry.end.date, entry.end.time);
  }
  // A moment's end date is a server date at the start's time.
  return CDateTime(ServerToSession(entry.end.date, entry.start.time).date, CTimeOfDay::Null());
}

CSessionSpan SessionSpanOf(const CSpotEntry& entry, const CDate& day,
                           CObjectDatabase* database) {
  CSessionSpan span;
  if (!entry.IsRepeating()) {
    span.start = ServerToSession(entry.start.date, entry.start.time);
    span.end = SessionEndOf(entry);
    EndOnTheDayBefore(span.start, &span.end);
    return span;
  }
  // The occurrence that starts on the day, from its creator's wall-clock
  // times on its own date: a series seen across a change of summer time
  // keeps its instant, not the offset of its first date.
  auto& series = const_cast<CRegularEntry&>(static_cast<const CRegularEntry&>(entry));
  // Only repeating entries get this far, which the downcast above relies on. The day asked for is
  // the viewer's, while start and end are computed from the series' own date for that occurrence.
  const COccurrenceTimes times = COccurrenceTimes::FromRegularEntry(series, database);
  const CDate occurrence = times.PatternDate(day);
  span.start = CDateTime(day, CTimeOfDay::Null());
  span.end = CDateTime(day, CTimeOfDay::Null());
  if (entry.start.time.IsValid()) {
    const CDateTime start = times.SessionStartOn(occurrence);
    span.start = CDateTime(start.date, start.time);
    // The start's date stands in as the end's date until an end time replaces both parts below.
    span.end = CDateTime(start.date, CTimeOfDay::Null());
    if (entry.end.time.IsValid()) {
      const CDateTime end = times.SessionEndOn(occurrence);
      span.end = CDateTime(end.date, end.time);
    }
  }
  return span;
}

// --- the list ------------------------------------------------------------------------

CCalendarEventList::CCalendarEventList(CCalendarMap* owner) : owner_(owner) {}

CCalendarEventList::~CCalendarEventList() = default;

void CCalendarEventList::InsertCopies(int32_t position, const std::vector<CSpotEntry*>& entries) {
  position = std::clamp(position, 0, GetCount());
  // The clones are complete before the list is touched, so an exception while copying leaves the
  // list as it was. The pointers passed in must not be null.
  std::vector<std::unique_ptr<CSpotEntry>> copies;
  copies.reserve(entries.size());
  for (CSpotEntry* entry : entries) copies.push_back(entry->Clone());
  entries_.insert(entries_.begin() + position, std::make_move_iterator(copies.begin()),
                  std::make_move_iterator(copies.end()));
}

void CCalendarEventList::AddTail(const CSpotEntry& entry) { entries_.push_back(entry.Clone()); }

void CCalendarEventList::InsertCopy(int32_t position, const CSpotEntry& entry) {
  position = std::clamp(position, 0, GetCount());
  entries_.insert(entries_.begin() + position, entry.Clone());
}

CSpotEntry* CCalendarEventList::GetEntry(int32_t position) const {
  if (position < 0 || position >= static_cast<int32_t>(entries_.size())) return nullptr;
  return entries_[static_cast<size_t>(position)].get();
}

// Successive answers share this view: setting it on another entry also changes what a caller still
// holds from an earlier Next or Get.
CCalendarEventView& CCalendarEventList::View() { return owner_->GetEventView(); }

CPersistentObject* CCalendarEventList::RecordOf(CSpotEntry& entry) {
  return entry.GetObject(owner_->GetDatabase());
}

bool CCalendarEventList::MatchesSearch(CSpotEntry& entry) {
  CPersistentObject* record = RecordOf(entry);
  // An entry whose record does not load is left out even when there is no search text.
  if (!record) return false;
  return !HasSearchText() || search_.Matches(record);
}

// --- conflicts -------------------------------------------------------------------------

// Each timed entry's interval in the server zone is computed once; the
// pairs then compare fields only.
void CCalendarEventList::NumberConflicts() {
  if (conflict_state_ != kConflictsDue) return;
  conflict_state_ = kConflictsNumbered;
  struct Timed {
    CSpotEntry* entry;
    CSessionSpan interval;
  };
  std::vector<Timed> timed;
  for (const auto& owned : entries_) {
    CSpotEntry* entry = owned.get();
    // Cleared for entries without a time too, so a number from an earlier fill does not survive; 0
    // stands for no overlap.
    entry->conflict = 0;
    if (!entry->start.time.IsValid()) continue;
    CSessionSpan interval;
    if (entry->IsRepeating()) {
      const CSessionSpan occurrence = SessionSpanOf(*entry, date_, owner_->GetDatabase());
      // Back to the server zone, because single entries are compared by their stored server times
      // and both kinds must share one zone.
      interval.start = SessionToServer(occurrence.start.date, occurrence.start.time);
      interval.end = SessionToServer(occurrence.end.date, occurrence.end.time);
    } else {
      interval.start = CDateTime(entry->start.date.IsValid() ? entry->start.date : date_,
                                 entry->start.time);
      interval.end = CDateTime(entry->end.date.IsValid() ? entry->end.date : date_,
                               entry->end.time);
    }
    // A start without an end is a moment.
    if (!interval.end.time.IsValid()) interval.end = interval.start;
    timed.push_back({entry, interval});
  }
  // Each entry is compared with the ones before it and numbered one above the highest it meets.
  // For 09:00-11:00, 10:00-12:00 and 10:30-11:30, the second turns the first from 0 to 1 and takes
  // 2, and the third meets both and takes 3.
  for (size_t a = 0; a < timed.size(); ++a) {
    int32_t& number = timed[a].entry->conflict;
    for (size_t b = 0; b < a; ++b) {
      if (!Conflicts(timed[a].interval, timed[b].interval)) continue;
      int32_t& other = timed[b].entry->conflict;
      if (other == 0) other = 1;
      if (other + 1 > number) number = other + 1;
    }
  }
}

// --- window days ------------------------------------------------------------------------

int32_t CCalendarEventList::CountWindowDays(const CSpotEntry& entry, int32_t days) const {
  if (days <= 0 || !date_.IsValid()) return 0;
  // Dates without a time are the same for every viewer; timed ones count
  // the viewer's days, an end on their midnight the day before.
  CDate first = entry.start.date;
  CDate last = entry.end.date;
  if (entry.IsRepeating() || entry.start.time.IsValid()) {
    const CSessionSpan occurrence = SessionSpanOf(entry, date_, owner_->GetDatabase());
    first = occurrence.start.date;
    last = occurrence.end.date;
  }
  if (!first.IsValid() || !last.IsValid()) return 0;
  // Both ends are counted. Seven days from the 10th end on the 16th, so an entry from the 8th to
  // the 12th gives 12 - 10 + 1 = 3; without an overlap `to` falls before `from` and the answer is
  // 0.
  const int64_t window_first = DayNumberOf(date_);
  const int64_t window_last = window_first + days - 1;
  const int64_t from = std::max(DayNumberOf(first), window_first);
  const int64_t to = std::min(DayNumberOf(last), window_last);
  return to < from ? 0 : static_cast<int32_t>(to - from + 1);
}

// --- script object ----------------------------------------------------------------------

void* CCalendarEventList::GetInterface(int32_t kind) {
  // The cast has to come before the conversion to void*: the collection is the second base class,
  // and its address can differ from that of the object itself.
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return CScriptObject::GetInterface(kind);
}

void CCalendarEventList::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "List")) {
    if (value.AsInt() != 0) {
      set_hour_.SetNull();
      end_hour_.SetNull();
    }
  } else if (NameEquals(name, "SetHour")) {
    set_hour_ = HourOf(value);
    // A grid needs both hours, so setting one supplies the other: 20:00 here, 08:00 for a lone
    // "EndHour". An hour that is already set is kept.
    if (!end_hour_.IsValid()) end_hour_ = FromMinutes(20 * 60);
  } else if (NameEquals(name, "EndHour")) {
    end_hour_ = HourOf(value);
    if (!set_hour_.IsValid()) set_hour_ = FromMinutes(8 * 60);
  } else if (NameEquals(name, "Unit")) {
    unit_ = UnitOf(value.AsInt());
  } else if (NameEquals(name, "EndTime")) {
    end_time_flag_ = value.AsInt();
  } else if (NameEquals(name, "AllEvents")) {
    all_events_ = value.AsInt();
  } else if (NameEquals(name, "SearchText")) {
    search_.SetSearchText(value.AsUString());
    search_.ParseWords();
  }
}

void CCalendarEventList::ResetProperty(const char* name) {
  if (NameEquals(name, "SetHour") || NameEquals(name, "EndHour")) {
    set_hour_.SetNull();
    end_hour_.SetNull();
  }
}

CScriptObject* CCalendarEventList::GetObject(const char* name) {
  if (NameEquals(name, "SearchItems")) return &search_.GetItems();
  if (!NameEquals(name, "Banner")) return nullptr;
  // Only records this request has loaded already: a banner event shows in
  // a day list that was walked, and looking costs no reads.
  for (const auto& entry : entries_) {
    CPersistentObject* record = entry->FindLoaded(owner_->GetDatabase());
    if (!record) continue;
    const CValue& banner = record->GetProperty("Banner");
    // The value must be an integer 1; a text "1" does not make a banner.
    if (banner.GetType() != CValue::kInt || banner.AsInt() != 1) continue;
    View().SetEntry(*entry);
    return &View();
  }
  return nullptr;
}

// --- object collection -----------------------------------------------------------------

bool CCalendarEventList::Contains(int32_t id) {
  return std::any_of(entries_.begin(), entries_.end(),
                     [id](const auto& entry) { return entry->GetObjectId() == id; });
}

bool CCalendarEventList::ContainsObject(CScriptObject* object) {
  if (!object) return false;
  auto* stored = static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
  // An id identifies a record only within its database, so an object from another database is
  // refused even when its id is in the list.
  return stored && stored->GetDatabase() == owner_->GetDatabase() && Contains(stored->GetId());
}

CScriptObject* CCalendarEventList::Get(int32_t id) {
  for (const auto& entry : entries_) {
    if (entry->GetObjectId() != id) continue;
    if (!RecordOf(*entry)) return nullptr;
    View().SetEntry(*entry);
    return &View();
  }
  return nullptr;
}

CObjectEnumerator* CCalendarEventList::GetEnumerator() {
  // The list has one walk and one cursor, so asking for a second enumerator restarts the first.
  Begin();
  return &walk_;
}

CScriptObject* CCalendarEventList::Walk::Next() { return list_->Next(); }

// --- the walk -----------------------------------------------------------------------------

void CCalendarEventList::Begin() {
  NumberConflicts();
  cursor_ = 0;
  current_ = nullptr;
  row_start_.SetNull();
  row_end_.SetNull();
  grid_cursor_.SetNull();
  first_row_ = false;
  // The grid cursor stays null unless both hours are set, and a null cursor is what makes HasNext
  // and Next walk plainly.
  if (!set_hour_.IsValid() || !end_hour_.IsValid()) return;
  grid_cursor_ = set_hour_;
  if (HasSearchText()) return;
  if (all_events_) {
    FindAllEventsRow();
    // The first entry is found here already, so the first Next must show it instead of searching
    // on.
    first_row_ = true;
  } else {
    FindRow();
  }
}

bool CCalendarEventList::SkipToShown() {
  while (cursor_ < entries_.size()) {
    // Stops on the match without stepping past it, so asking HasNext repeatedly skips nothing.
    if (MatchesSearch(*entries_[cursor_])) return true;
    ++cursor_;
  }
  return false;
}

bool CCalendarEventList::HasNext() {
  if (!InGrid()) return SkipToShown();
  if (grid_cursor_.Compare(end_hour_) >= 0) return false;
  if (!HasSearchText()) return true;
  // A searched grid answers the matching entries without rows; it ends
  // with the last of them.
  if (SkipToShown()) return true;
  // Closes the grid, so that later calls end at the comparison above without searching again.
  grid_cursor_ = end_hour_;
  return false;
}

CCalendarEventView* CCalendarEventList::Next() {
  if (!InGrid() || HasSearchText()) {
    // HasNext also moves the cursor onto the next entry to show, so this call is needed even when
    // the caller has just asked. The row walks below do not test for their end and rely on the
    // caller asking first.
    if (!HasNext()) throw kErrorMissingNode;
    CSpotEntry* entry = entries_[cursor_++].get();
    View().SetEntry(*entry);
    View().SetSpan(0);
    return &View();
  }
  return all_events_ ? NextAllEventsCell() : NextGridCell();
}

bool CCalendarEventList::FindTimedEntry(bool round_up) {
  const int32_t end_hour = Minutes(end_hour_);
  const int32_t cursor = Minutes(grid_cursor_);
  while (cursor_ < entries_.size()) {
    CSpotEntry* entry = entries_[cursor_++].get();
    if (!entry->start.time.IsValid() || !RecordOf(*entry)) continue;
    const CSessionSpan span = SessionSpanOf(*entry, date_, owner_->GetDatabase());
    // An entry that began on an earlier day starts at 00:00 of this one.
    int32_t start = 0;
    if (entry->IsRepeating() || span.start.date.Compare(date_) == 0) {
      start = Minutes(span.start.time);
      start -= start % unit_;
    }
    if (end_hour <= start) {
      cursor_ = entries_.size();
      return false;
    }
    int32_t end = start;
    if (span.end.date.Compare(date_) > 0) {
      end = kMinutesPerDay;
    } else if (span.end.time.IsValid()) {
      end = Minutes(span.end.time);
      // With 30-minute rows, 09:10-09:40 starts at 09:00 and ends at 10:00 rounded up or 09:30
      // rounded down.
      if (end % unit_ != 0) end = round_up ? end + unit_ - end % unit_ : end - end % unit_;
    }
    // A moment, or an end rounded down onto the start, still takes one row.
    if (end <= start) end = start + unit_;
    // Passes over entries that end before the grid or, in the row walk, inside rows already
    // filled: after 09:00-11:00, an entry at 10:00-10:30 is skipped, while 10:00-12:00 is kept for
    // its last hour.
    if (end <= cursor) continue;
    current_ = entry;
    row_start_ = FromMinutes(start);
    row_end_ = FromMinutes(end);
    return true;
  }
  return false;
}

void CCalendarEventList::FindRow() {
  if (FindTimedEntry(true)) return;
  current_ = nullptr;
  // With both bounds at the end hour, the remaining rows form one gap up to the end of the grid.
  row_start_ = end_hour_;
  row_end_ = end_hour_;
}

void CCalendarEventList::FindAllEventsRow() {
  if (FindTimedEntry(false)) return;
  current_ = nullptr;
  grid_cursor_ = end_hour_;
}

void CCalendarEventList::SetCell(CSpotEntry* entry, const CTimeOfDay& from, const CTimeOfDay& to) {
  if (entry) {
    View().SetEntry(*entry);
  } else {
    View().SetSlot(from, to);
  }
  // The minute part may be negative and is made up by the hours: 09:30 to 11:00 in 30-minute rows
  // is -1 + 2 * 2 = 3 rows. This is exact because both times lie on row boundaries.
  View().SetSpan((to.minute - from.minute) / unit_ + (to.hour - from.hour) * (60 / unit_));
}

CCalendarEventView* CCalendarEventList::NextGridCell() {
  // Each call answers one row. With hours 8 to 12, unit 60 and an entry at 09:00-11:00, 08:00
  // gives a gap of 1, 09:00 the entry with 2, 10:00 an empty cell with 0, and 11:00 a gap of 1.
  const CTimeOfDay cursor = grid_cursor_;
  const bool row_boundary =
      cursor.Compare(set_hour_) == 0 || cursor.Compare(row_end_) == 0;
  if (!row_boundary) {
    if (current_ && cursor.Compare(row_start_) == 0) {
      SetCell(current_, cursor, Earlier(row_end_, end_hour_));
    } else {
      SetCell(nullptr, cursor, cursor);  // a row an earlier cell covers
    }
  } else {
    // Must run before the grid cursor advances, since the search compares the entries' ends with
    // it.
    if (cursor.Compare(row_end_) == 0) FindRow();
    if (!current_ || row_start_.Compare(cursor) > 0) {
      SetCell(nullptr, cursor, row_start_);  // a gap up to the next entry
    } else {
      // An entry that began before this row gets only the rows it has left.
      SetCell(current_, cursor, Earlier(row_end_, end_hour_));
    }
  }
  grid_cursor_ = FromMinutes(Minutes(cursor) + unit_);
  return &View();
}

CCalendarEventView* CCalendarEventList::NextAllEventsCell() {
  if (first_row_) {
    first_row_ = false;
    if (current_) {
      SetCell(current_, Later(row_start_, grid_cursor_), Earlier(row_end_, end_hour_));
      return &View();
    }
  } else {
    FindAllEventsRow();
    if (current_) {
      SetCell(current_, row_start_, Earlier(row_end_, end_hour_));
      return &View();
    }
  }
  // Once the entries run out, the walk closes with one empty cell of zero rows; the failed search
  // has already moved the grid cursor to the end hour, so HasNext then answers false.
  SetCell(nullptr, end_hour_, end_hour_);
  return &View();
}

// Gives callers outside the list the same rounding that "Unit" gets.
int32_t RoundGridUnit(int32_t minutes) { return UnitOf(minutes); }
