/*
 * Turns a start date into the sequence of dates a calendar loop prints. GetEnumerator zeroes the
 * counter, picks the start and hands it to the subclass's Start; after that HasNext and Next
 * alternate on the same object. Since each range is its own enumerator, a second loop over the
 * same object restarts the first. Week and month step before giving a value, the year steps after
 * it.
 */
#include "framework/request/date_ranges.h"

#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/templates/template_host.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"

// --- shared ------------------------------------------------------------------------

void* CDateRange::GetInterface(int32_t kind) {
  return kind == kInterfaceValueCollection ? static_cast<CValueCollection*>(this) : nullptr;
}

const CValue& CDateRange::GetProperty(const char* name) {
  // Only the null date reads as null here; FindStart is stricter and passes over a date that is
  // set but not valid.
  if (!NameEquals(name, "Date") || date_.year == CDate::kNullYear) return CValue::Null;
  value_.SetDate(date_);
  return value_;
}

void CDateRange::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Date")) date_ = value.AsDate();
}

CValueEnumerator* CDateRange::GetEnumerator() {
  // The week and month Next take a zero count as "first call, do not step yet", so the reset must
  // come with every restart.
  count_ = 0;
  Start(FindStart());
  return this;
}

CDate CDateRange::RequestDate() const {
  if (root_ != nullptr) return root_->GetRequestDateTime().date;
  CDate today;
  today.SetToday();
  return today;
}

CDate CDateRange::FindStart() const {
  if (date_.IsValid()) return date_;
  const CValue& parameter = GetRequestParameters().GetValue("Date");
  if (parameter.GetType() == CValue::kDate ||
      (StartsAtDateTime() && parameter.GetType() == CValue::kDateTime)) {
    return parameter.AsDate();
  }
  return RequestDate();
}

// --- Week --------------------------------------------------------------------------

void CWeekIterator::Start(const CDate& start) { current_ = start; }

const CValue& CWeekIterator::GetAt(int32_t index) const {
  if (index < 0 || index > 6) return CValue::Null;
  CValue::Result.SetText(GetCurrentLocale()->GetFormat("Day", index).c_str());
  return CValue::Result;
}

const CValue& CWeekIterator::Next() {
  if (count_ > 0) current_.NextDay();
  ++count_;
  CTimeOfDay time = CTimeOfDay::Midnight();
  if (root_ != nullptr) {
    // Only the time of day is taken from the converted request time; the day walked is not shifted
    // by the zone. All seven values carry the same time.
    CDateTime now = root_->GetRequestDateTime();
    now.ToSessionZone();
    time = now.time;
  }
  value_.SetDateTime(CDateTime(current_, time));
  return value_;
}

// --- Month -------------------------------------------------------------------------

const CValue& CMonthIterator::GetProperty(const char* name) {
  if (!NameEquals(name, "Day")) return CDateRange::GetProperty(name);
  value_.SetInt(week_start_);
  return value_;
}

void CMonthIterator::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Day")) {
    week_start_ = value.AsInt();
  } else {
    CDateRange::SetProperty(name, value);
  }
}

void CMonthIterator::Start(const CDate& start) {
  // This also makes a valid start stick: the next loop finds it in date_ and no longer looks at
  // the request parameter.
  date_ = start;  // pages read the month they show from "Date"
  current_ = start;
  current_.day = 1;
  // Back to the row's first day; at most six steps, and none for a date
  // without a weekday.
  for (int i = 0; i < 6; ++i) {
    int weekday = current_.GetDayOfWeek();
    if (weekday < 0 || weekday == week_start_) break;
    current_.PrevDay();
  }
}

bool CMonthIterator::HasNext() {
  // current_ is the row last given, so the test looks one row ahead. For May 2024 with rows from
  // Monday, the rows start on 29 April and 6, 13, 20 and 27 May; the next would be 3 June, so the
  // walk ends after five. The month compared is that of date_, not of the first row, which may lie
  // in the month before.
  if (count_ < 4) return true;
  CDate next = current_;
  if (!next.AddDays(7)) return false;
  return next.year == date_.year && next.month == date_.month;
}

const CValue& CMonthIterator::Next() {
  if (count_ > 0) current_.AddDays(7);
  ++count_;
  value_.SetDate(current_);
  return value_;
}

// --- Year --------------------------------------------------------------------------

void CYearIterator::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Date") || NameEquals(name, "SetDate")) {
    date_ = value.AsDate();
  } else if (NameEquals(name, "EndDate")) {
    end_date_ = value.AsDate();
    // -1 selects end-date mode until "Months" is set again. If the end date is not valid, HasNext
    // falls through to count_ < -1 and the loop is empty.
    months_ = -1;
  } else if (NameEquals(name, "Months")) {
    int32_t months = value.AsInt();
    months_ = months > kMaxMonths ? kMaxMonths : months;
  } else if (NameEquals(name, "Step")) {
    step_day_ = NameEquals(value.AsText(), "Day") ? 1 : 0;
  } else if (NameEquals(name, "Top")) {
    // The type counts too: a text "1" leaves this off.
    top_ = value.GetType() == CValue::kInt && value.AsInt() != 0 ? 1 : 0;
  }
}

void CYearIterator::Start(const CDate& start) {
  current_ = start;
  // In end-date mode the walk begins on the start day itself; a run of months goes back to the
  // first.
  if (months_ == -1) return;
  current_.day = 1;
  if (top_ != 0) current_.month = 1;
}

bool CYearIterator::HasNext() {
  if (months_ == -1 && end_date_.IsValid()) {
    // A start that is no date cannot be walked up to a date: stepping it
    // would not reliably get past the end.
    return current_.IsValid() && current_.Compare(end_date_) <= 0;
  }
  return count_ < months_;
}

const CValue& CYearIterator::Next() {
  CValue::Result.SetDate(current_);
  if (step_day_ != 0) {
    current_.NextDay();
    // By day, a month counts once the step lands on the first of the next. One month from 1
    // February 2023 gives 28 values, then current_ is 1 March and count_ is 1.
    if (current_.day == 1) ++count_;
  } else {
    current_.NextMonth(1);
    ++count_;
  }
  return CValue::Result;
}
