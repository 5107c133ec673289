/*
 * Answers the property, object and method requests that pages make for one calendar entry. A
 * positioning call comes first: SetEntry or SetSlot fills the start and end values that later
 * answers rest on. GetProperty then asks the view's own table, for a series the pattern table, and
 * last the event record. In those tables nullptr means that the name is not theirs and the search
 * goes on, while a pointer to CValue::Null is a final, empty answer. Computed answers share the
 * one CValue::Result, so a caller must use or copy one before it asks for the next.
 */
#include "modules/schedule/maps/calendar_event_view.h"

#include <strings.h>

#include <algorithm>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/event_privacy.h"
#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/maps/calendar_map.h"
#include "modules/schedule/maps/occurrence_times.h"
#include "store/objects/persistent_object.h"
#include "store/objects/u_string.h"

namespace {

CValue& ResultDate(const CDate& date) {
  CValue::Result.SetDate(date);
  return CValue::Result;
}

CValue& ResultInt(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

// Answers with the shared constants, so a flag leaves CValue::Result as it was.
const CValue& Flag(bool on) { return on ? CValue::True : CValue::False; }

// The texts of a private event that only its readers see.
bool IsHiddenText(const char* name) {
  // GetProperty gives "Title" and "Event" the private marker and answers nothing for the others,
  // so a name added here reads as empty to those who may not read the event.
  for (const char* text : {"Title", "Event", "Detail", "Memo", "LineMemo"}) {
    if (NameEquals(name, text)) return true;
  }
  return false;
}

// The dash does not depend on a second part: a first part with a bare dash stands for a span whose
// end is not shown.
void JoinParts(CUString& text, const CUString& first, const CUString* second, bool dash) {
  text = first;
  if (dash) text.AppendChar(u'-');
  if (second) text.Append(*second);
}

}  // namespace

// --- positioning -----------------------------------------------------------------

void CCalendarEventView::SetEntry(const CSpotEntry& entry) {
  SetEntry(entry, owner_->GetEventList().GetDate());
}

void CCalendarEventView::SetEntry(const CSpotEntry& entry, const CDate& day) {
  // The old copy is released only after the new one is made, so the view's own entry may be passed
  // in. The span goes back to 0 here, so SetSpan has to follow the positioning.
  entry_ = entry.Clone();
  span_ = 0;
  // A single entry gets full date-times as its start and end; a series, below, gets times of day
  // only.
  if (!entry_->IsRepeating()) {
    // A date without a time of day is the same date for every viewer.
    start_value_.SetDateTime(entry_->start.time.IsValid()
                                 ? ServerToSession(entry_->start.date, entry_->start.time)
                                 : entry_->start);
    end_value_.SetDateTime(SessionEndOf(*entry_));
    if (entry_->start.time.IsValid() && entry_->end.time.IsValid()) {
      CDateTime end = end_value_.AsDateTime();
      EndOnTheDayBefore(start_value_.AsDateTime(), &end);
      end_value_.SetDateTime(end);
    }
    return;
  }
  // Only a series records its day, which "ZoneDate" later turns into the date in the creator's
  // zone.
  const CDate& occurrence_day = day.IsValid() ? day : owner_->GetEventList().GetDate();
  day_ = occurrence_day;
  const CSessionSpan span = SessionSpanOf(*entry_, occurrence_day, owner_->GetDatabase());
  start_value_.SetTime(span.start.time);
  end_value_.SetTime(span.end.time);
}

void CCalendarEventView::SetSlot(const CTimeOfDay& from, const CTimeOfDay& to) {
  // Without an entry the id is 0 and there is no record, yet "SetTime" and "EndTime" still answer
  // with the cell's bounds.
  entry_.reset();
  const CDate& day = owner_->GetEventList().GetDate();
  start_value_.SetDateTime(CDateTime(day, from));
  end_value_.SetDateTime(CDateTime(day, to));
}

CPersistentObject* CCalendarEventView::GetRecord() {
  return entry_ ? entry_->GetObject(owner_->GetDatabase()) : nullptr;
}

int32_t CCalendarEventView::GetId() { return entry_ ? entry_->GetObjectId() : 0; }

// --- the time text ----------------------------------------------------------------

void CCalendarEventView::FormatTimeText(CUString& text) {
  text.Empty();
  if (!entry_) return;
  // Each end is shown as a time if it falls on the list's day and as a date if not. For an event
  // from 2 May to 4 May, the list of 2 May shows start time, dash, end date; that of 3 May shows
  // both dates; that of 4 May shows start date, dash, end time. With the end switched off, 2 May
  // shows the start time alone, and the later days the start date with a bare dash.
  const CCalendarEventList& list = owner_->GetEventList();
  const CSessionSpan span = SessionSpanOf(*entry_, list.GetDate(), owner_->GetDatabase());
  const CDateTime& s = span.start;
  const CDateTime& e = span.end;
  const bool show_end = list.GetEndTimeFlag() != 0;
  CUString start_part;
  CUString end_part;
  auto time_of = [](const CDateTime& moment, CUString& out) { FormatTimeMiddle(moment, out); };
  auto date_of = [](const CDateTime& moment, CUString& out) { FormatDateShort(moment, out); };

  // Without an end time, or with an end equal to the start, one time says it all, whatever the end
  // switch says.
  if (!e.time.IsValid() || s.CompareFields(e) == 0) {
    time_of(s, text);
    return;
  }
  if (s.date.Compare(e.date) == 0) {
    time_of(s, start_part);
    if (!show_end) {
      text = start_part;
      return;
    }
    time_of(e, end_part);
  } else if (s.date.Compare(list.GetDate()) == 0) {
    time_of(s, start_part);
    if (!show_end) {
      text = start_part;
      return;
    }
    date_of(e, end_part);
  } else {
    date_of(s, start_part);
    if (e.date.Compare(list.GetDate()) == 0) {
      time_of(e, end_part);
    } else {
      date_of(e, end_part);
    }
    if (!show_end) {
      JoinParts(text, start_part, nullptr, true);
      return;
    }
  }
  JoinParts(text, start_part, &end_part, true);
}

// --- properties ------------------------------------------------------------------------

const CValue* CCalendarEventView::GetSeriesProperty(const CRegularEntry& series,
                                                    const char* name) {
  if (NameEquals(name, "Regular")) {
    CValue::Result.SetText("*");
    return &CValue::Result;
  }
  // These are the dates as the series stores them, without conversion; "FirstDate" and "LastDate"
  // below are the ones for the session zone.
  if (NameEquals(name, "SetDate")) return &ResultDate(series.first);
  if (NameEquals(name, "EndDate") || NameEquals(name, "LimitDate")) {
    return &ResultDate(series.limit);
  }
  if (NameEquals(name, "Limit")) return &Flag(series.limit.IsValid());
  // The first and the last date in the session zone, each taken with the
  // series' start or end time, as a client that reads its times there
  // names them.
  if (NameEquals(name, "FirstDate") || NameEquals(name, "LastDate")) {
    const bool first = NameEquals(name, "FirstDate");
    const CDate& date = first ? series.first : series.limit;
    const CTimeOfDay& time = first ? series.start.time : series.end.time;
    if (!date.IsValid()) return &CValue::Null;
    if (!time.IsValid()) return &ResultDate(date);
    // The conversion can change the date: a first start at 20:00 on 3 May, for a session nine
    // hours ahead of the server, is 05:00 on 4 May, so the answer is 4 May.
    if (first) return &ResultDate(ServerToSession(date, time).date);
    // The session date of the last occurrence's start (the limit is the
    // server date of that start).
    const COccurrenceTimes times = COccurrenceTimes::FromRegularEntry(
        const_cast<CRegularEntry&>(series), owner_->GetDatabase());
    return &ResultDate(times.SessionStartOn(times.CreatorDateOf(date)).date);
  }
  if (NameEquals(name, "FirstSetTime") || NameEquals(name, "FirstEndTime")) {
    const bool start = NameEquals(name, "FirstSetTime");
    if (!(start ? series.start.time : series.end.time).IsValid()) return &CValue::Null;
    const COccurrenceTimes times = COccurrenceTimes::FromRegularEntry(
        const_cast<CRegularEntry&>(series), owner_->GetDatabase());
    // The times are taken on the first occurrence's date, not on the day the view stands on, for
    // which "SetTime" and "EndTime" answer.
    const CDate& first = times.GetCreatorStart().date;
    CValue::Result.SetTime((start ? times.SessionStartOn(first) : times.SessionEndOn(first)).time);
    return &CValue::Result;
  }
  // The series in its own terms, those of the zone it repeats in (its
  // creator's): the zone, the date there of the occurrence the view stands
  // for, its first and last date and its wall-clock times. A change form
  // shows and sends these, and a change is read in that zone.
  if (strncasecmp(name, "Zone", 4) == 0) return GetSeriesZoneProperty(series, name + 4);
  // The pattern indexes both name tables, so a value outside them must answer null before either
  // is read.
  const bool known = series.pattern >= 0 && series.pattern < kRepeatTypeCount;
  if (NameEquals(name, "Type") || NameEquals(name, "TypeOmit")) {
    if (!known) return &CValue::Null;
    const char* text = NameEquals(name, "Type") ? kRepeatTypeNames[series.pattern]
                                                 : kRepeatTypeCodes[series.pattern];
    CValue::Result.SetText(text);
    return &CValue::Result;
  }
  if (NameEquals(name, "Day")) return &ResultInt(series.day);
  return nullptr;
}

const CValue* CCalendarEventView::GetSeriesZoneProperty(const CRegularEntry& series,
                                                        const char* name) {
  // The times object gives the creator's side of the series; the cast is there because its factory
  // takes a reference that is not const.
  const COccurrenceTimes times = COccurrenceTimes::FromRegularEntry(
      const_cast<CRegularEntry&>(series), owner_->GetDatabase());
  if (NameEquals(name, "Text")) {
    CValue::Result.SetText(times.GetCreatorZone().c_str());
    return &CValue::Result;
  }
  if (NameEquals(name, "IsOwn")) return &Flag(times.CreatorZoneIsSessionZone());
  if (NameEquals(name, "Date")) {
    // A view positioned without a valid day falls back to the list's day; if that is not valid
    // either, there is no date to convert.
    const CDate& day = day_.IsValid() ? day_ : owner_->GetEventList().GetDate();
    return day.IsValid() ? &ResultDate(times.PatternDate(day)) : &CValue::Null;
  }
  if (NameEquals(name, "FirstDate")) return &ResultDate(times.GetCreatorStart().date);
  if (NameEquals(name, "LimitDate")) {
    if (!series.limit.IsValid()) return &CValue::Null;
    return &ResultDate(times.CreatorDateOf(series.limit));
  }
  if (NameEquals(name, "SetTime") || NameEquals(name, "EndTime")) {
    const bool start = NameEquals(name, "SetTime");
    if (!(start ? series.start.time : series.end.time).IsValid()) return &CValue::Null;
    CValue::Result.SetTime((start ? times.GetCreatorStart() : times.GetCreatorEnd()).time);
    return &CValue::Result;
  }
  // An unknown "Zone" name ends here with an empty answer and never reaches the record.
  return &CValue::Null;
}

const CValue* CCalendarEventView::GetOwnProperty(const char* name) {
  // Names answered in this table hide properties of the same name in the record.
  if (NameEquals(name, "SetTime")) return &start_value_;
  if (NameEquals(name, "EndTime")) return &end_value_;
  if (NameEquals(name, "Span")) return &ResultInt(span_);
  if (NameEquals(name, "OverDay")) {
    // "OverDay" and "Time" exclude each other: the first answers only for an entry without a start
    // time, the second only for one with it.
    if (!entry_ || HasStartTime()) return &CValue::Null;
    CValue::Result.SetText("<li>");
    return &CValue::Result;
  }
  if (NameEquals(name, "Time")) {
    if (!HasStartTime()) return &CValue::Null;
    CUString text;
    FormatTimeText(text);
    CValue::Result.SetUString(text);
    return &CValue::Result;
  }
  if (NameEquals(name, "Critical")) return &Flag(HasStartTime());
  if (NameEquals(name, "DateSpan")) {
    if (!entry_) return &CValue::Null;
    const CCalendarEventList& list = owner_->GetEventList();
    return &ResultInt(list.CountWindowDays(*entry_, owner_->GetWindowDays()));
  }
  if (NameEquals(name, "Conflict")) return &Flag(entry_ && entry_->conflict != 0);
  if (NameEquals(name, "ConflictPos")) {
    // The stored conflict number is the column plus one, with 0 for no conflict: 3 gives position
    // 2 and 1 gives position 0. As 0 also gives position 0, "Conflict" is needed to tell the two
    // apart.
    return &ResultInt(entry_ ? std::max(entry_->conflict - 1, 0) : 0);
  }
  if (NameEquals(name, "IsRegular")) return &Flag(entry_ && entry_->IsRepeating());
  if (entry_ && entry_->IsRepeating()) {
    // The cast relies on IsRepeating() being true only for a CRegularEntry.
    return GetSeriesProperty(static_cast<const CRegularEntry&>(*entry_), name);
  }
  return nullptr;
}

const CValue& CCalendarEventView::GetProperty(const char* name) {
  if (const CValue* own = GetOwnProperty(name)) return *own;
  CPersistentObject* record = GetRecord();
  if (!record) return CValue::Null;
  // The check stands before the record is asked, since the record's own answer would carry the
  // text.
  if (IsHiddenText(name) && !MayReadEvent(*record)) {
    if (!NameEquals(name, "Title") && !NameEquals(name, "Event")) return CValue::Null;
    CValue::Result.SetText(kPrivateEventMarker);
    return CValue::Result;
  }
  return record->GetProperty(name);
}

void CCalendarEventView::SetProperty(const char* name, const CValue& value) {
  // Writes go straight to the record, even for a name the view computes itself, so the view's
  // start and end stay as positioned. Without a record the write is dropped.
  if (CPersistentObject* record = GetRecord()) record->SetProperty(name, value);
}

void CCalendarEventView::ResetProperty(const char* name) {
  if (CPersistentObject* record = GetRecord()) record->ResetProperty(name);
}

CScriptObject* CCalendarEventView::GetObject(const char* name) {
  CPersistentObject* record = GetRecord();
  if (!record) return nullptr;
  if (NameEquals(name, "Inner")) return record;
  if (NameEquals(name, "Files") && !MayReadEvent(*record)) return nullptr;
  return record->GetObject(name);
}

const CValue& CCalendarEventView::Invoke(const char* name, CValueCollection* arguments) {
  // Handled before the record is looked up, so an empty cell can have a link too; the owner then
  // gets a null entry.
  if (NameEquals(name, "View")) return owner_->WriteEventLink(entry_.get(), this, arguments);
  CPersistentObject* record = GetRecord();
  return record ? record->Invoke(name, arguments) : CValue::Null;
}

// --- the shared calendar's view ---------------------------------------------------------

const CValue& CSharedEventView::GetProperty(const char* name) {
  // For a series this takes the place of the base answer, the first date: if it began on 6 May and
  // the search found 20 May, the answer is 20 May. Positioning does not clear the found date,
  // which is why it must be set again each time.
  if (!NameEquals(name, "SetDate")) return CCalendarEventView::GetProperty(name);
  const CSpotEntry* entry = GetEntry();
  if (!entry) return CValue::Null;
  if (found_date_.IsValid()) return ResultDate(found_date_);
  if (!entry->start.date.IsValid()) return CValue::Null;
  return ResultDate(entry->start.date);
}
