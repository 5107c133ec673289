// Appointments to calendar records and back.
#include <string>

#include "platform/pim/pim_error.h"
#include "syncclient/sync_fields.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {
namespace {

namespace pim = platform::pim;
using syncclient::SyncCalendarRecord;
using syncclient::SyncDate;
using syncclient::SyncTime;

constexpr int kNormal = 0;
// Uploading compares an appointment's sensitivity with this value alone, so whatever is not 2 goes
// up as not private and comes back from the server as kNormal.
constexpr int kPrivate = 2;
constexpr int kAllDayKind = 3;
constexpr int kMinutesPerDay = 1440;

// Throws instead of returning a result, so it belongs inside an AnswerOrReport lambda, ahead of
// the first use of the pointer. A shared pointer that is null would otherwise be dereferenced by
// the setters and getters that follow.
void CheckAppointment(const Appointment& appointment) {
  if (!appointment) throw ComError(E_POINTER, "No appointment");
}

bool IsValid(const SyncDate& date) { return syncclient::IsValidDate(date.year, date.month, date.day); }
bool IsValid(const SyncTime& time) { return syncclient::IsValidTime(time.hour, time.minute); }

pim::LocalTime At(const SyncDate& date, int hour, int minute) {
  return pim::MakeLocalTime(date.year, date.month, date.day, hour, minute, 0);
}

SyncDate DateOf(pim::LocalTime t) {
  const pim::CivilDate civil = pim::CivilFromDay(pim::DayOf(t));
  return SyncDate{civil.year, civil.month, civil.day};
}

SyncTime TimeOf(pim::LocalTime t) {
  // Seconds are cut off, not rounded, because a record's time holds hours and minutes. Second
  // 34259 of the day (09:30:59) gives 34259 / 3600 = 9 and 1859 / 60 = 30, so 09:30.
  const int64_t second = pim::SecondOfDay(t);
  return SyncTime{static_cast<int32_t>(second / 3600), static_cast<int32_t>(second % 3600 / 60)};
}

// The start date, which every event the server sends has.
const SyncDate& StartDate(const SyncCalendarRecord& record) {
  // The start date has no fallback, unlike the other dates and times here. The throw ends the
  // conversion of this record, so callers need to be inside AnswerOrReport.
  if (!IsValid(record.start_date)) throw ComError(E_INVALIDARG, "The calendar record has no valid start date");
  return record.start_date;
}

// A single event's or all-day event's end date; the start date without one.
const SyncDate& EndDate(const SyncCalendarRecord& record) {
  // Returns a reference into the record, which therefore has to outlive the result. With neither
  // date valid this throws through StartDate.
  return IsValid(record.end_date) ? record.end_date : StartDate(record);
}

// The start time; 00:00 when the record has none, as the server reads it.
SyncTime StartTime(const SyncCalendarRecord& record) {
  return IsValid(record.start_time) ? record.start_time : SyncTime{0, 0};
}

// The end of a single event: "ed" at "et". Without "et" the start time on
// the end date, except that an event over several days ends at 24:00.
pim::LocalTime SingleEnd(const SyncCalendarRecord& record) {
  // Three cases, tried in order. 3 to 5 May with an end time of 17:00 ends on 5 May at 17:00. The
  // same days without an end time end at 5 May 00:00 plus one day, which is 6 May 00:00. A one-day
  // event at 09:00 without an end time ends at 09:00 too and has no length.
  const SyncDate& end = EndDate(record);
  if (IsValid(record.end_time)) return At(end, record.end_time.hour, record.end_time.minute);
  const pim::LocalTime end_day = At(end, 0, 0);
  if (end_day > At(StartDate(record), 0, 0)) return end_day + pim::kSecondsPerDay;
  const SyncTime start = StartTime(record);
  return At(end, start.hour, start.minute);
}

// The end time of a series' occurrences; the start time without one.
SyncTime SeriesEndTime(const SyncCalendarRecord& record) {
  return IsValid(record.end_time) ? record.end_time : StartTime(record);
}

// Records hold UTF-8 and appointments ANSI text. This helper and SetUtf8 are where the two meet,
// so text is converted once in each direction.
std::string ToAnsi(const char* utf8) {
  std::string out;
  Utf8ToAnsi(utf8, &out);
  return out;
}

void SetUtf8(syncclient::SyncText* text, const std::string& ansi) {
  std::string out;
  AnsiToUtf8(ansi, &out);
  text->Set(out.c_str());
}

// An appointment's time as a local time: a zoned single appointment (a
// file's event of another zone, a detached occurrence of a zoned series)
// goes up as the instant it is, in the zone the server reads.
pim::LocalTime LocalOf(const Appointment& appointment, pim::LocalTime t) {
  // An empty zone name means the time is local already. If the zone's time cannot be converted,
  // the time goes up unchanged rather than failing the whole record.
  const std::string& zone = appointment->TimeZoneName();
  if (zone.empty()) return t;
  const auto local = pim::LocalFromZone(t, zone);
  return local ? *local : t;
}

// The zone of the record's times on the appointment: a series' own, else
// the local zone.
void UseRecordZone(const SyncCalendarRecord& record, const Appointment& appointment) {
  // All-day and single events get an empty zone, which also clears the one left on an appointment
  // that used to be a zoned series. The name is written only when it differs.
  const std::string zone = record.repeat_kind != 0 && !record.banner_flag ? record.zone.c_str() : "";
  if (appointment->TimeZoneName() != zone) appointment->SetTimeZoneName(zone);
}

// A refusal of the PIM is ignored: the pattern keeps its earlier value.
template <typename Set>
void TrySetting(Set set) {
  // Just these two exception types are swallowed; anything else passes through to the caller's
  // AnswerOrReport.
  try {
    set();
  } catch (const pim::PimError&) {
  } catch (const ComError&) {
  }
}

}  // namespace

// Works for a mask with exactly one day in it: 8 is bit 3 and gives weekday 3. An empty mask or
// one with several days, such as 10 (2 + 8), has no single weekday and gives -1.
int CScheduleSyncCoordinatorImp::MaskToWeekday(int mask) {
  switch (mask) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    case 64: return 6;
    default: return -1;
  }
}

// The inverse of MaskToWeekday, with bit 0 for weekday 0. The range check comes before the shift
// because a repeat parameter of -1 can arrive here, and shifting by a negative count is undefined
// in C++.
int CScheduleSyncCoordinatorImp::WeekdayToMask(int weekday) {
  if (weekday < 0 || weekday > 6) return 0;
  return 1 << weekday;
}

// Translates a record's repeat kind and parameter into the pattern's type, interval, day mask, day
// of month and instance. Fields that a kind does not set keep the defaults of PatternValues, and
// ApplyRepeatKind writes those to the pattern as well.
PatternValues CScheduleSyncCoordinatorImp::RepeatKindToPattern(int32_t kind, int32_t parameter) {
  PatternValues values;
  switch (kind) {
    case 1:  // "d"
      values.type = 0;
      values.interval = parameter == 1 ? 1 : 0;
      break;
    case 2:  // "n": Monday to Friday
      values.type = 1;
      // 62 is 2 + 4 + 8 + 16 + 32, the bits of weekdays 1 to 5. PatternToRepeatKind recognises the
      // kind by this same number.
      values.mask = 62;
      break;
    case 3:  // "w"
      values.type = 1;
      values.interval = 1;
      values.mask = WeekdayToMask(parameter);
      break;
    case 4:  // "m"; 0 is the month's last day
      if (parameter == 0) {
        // Type 3 picks the n-th day of the month that matches the mask. With all seven days in the
        // mask (127) and instance 5, which stands for the last match, that is the last day
        // whatever the month's length.
        values.type = 3;
        values.interval = 1;
        values.mask = 127;
        values.instance = 5;
      } else {
        values.type = 2;
        values.day_of_month = parameter;
      }
      break;
    case 5: case 6: case 7: case 8: case 9:  // "1" to "4" and "l"
      values.type = 3;
      values.mask = WeekdayToMask(parameter);
      // Kinds 5 to 8 become instances 1 to 4, and kind 9 becomes instance 5, the last such
      // weekday. Kind 6 with parameter 3 thus means the second weekday 3 of the month: instance 2,
      // mask 8.
      values.instance = kind - 4;
      break;
    default:
      break;
  }
  return values;
}

// Turns pattern values into the record's kind and parameter. Some branches that answer kind 0
// leave the parameter alone, so the caller has to initialise it, as FillRecordRepeatKind does with
// -1.
void CScheduleSyncCoordinatorImp::PatternToRepeatKind(int type, int interval, int mask, int day_of_month,
                                                      int instance, int32_t* kind, int32_t* parameter) {
  switch (type) {
    case 0:
      if (interval == 1) {
        *kind = 1;
        *parameter = 1;
      } else {
        *kind = 0;
      }
      return;
    case 1:
      // The test for 62 has to come before the general weekly case: MaskToWeekday knows no weekday
      // for a mask of five days and would return -1.
      if (mask == 62) {
        *kind = 2;
        *parameter = -1;
      } else if (interval > 0) {
        *kind = 3;
        *parameter = MaskToWeekday(mask);
      } else {
        *kind = 0;
      }
      return;
    case 2:
      *kind = 4;
      *parameter = day_of_month;
      return;
    case 3:
      // With all seven days in the mask, the n-th match is simply the n-th of the month, so
      // instance 2 becomes day 2, while instance 5 is written as day 31. For other masks the kind
      // is 4 + instance: instance 2 with mask 8 gives kind 6, parameter 3.
      if (mask == 127) {
        *kind = 4;
        *parameter = instance >= 1 && instance <= 4 ? instance : 31;
      } else {
        *kind = instance >= 1 && instance <= 5 ? 4 + instance : 0;
        *parameter = MaskToWeekday(mask);
      }
      return;
    default:
      *kind = 0;
      return;
  }
}

bool CScheduleSyncCoordinatorImp::HasNoLimitDate(const SyncCalendarRecord& record) {
  // All three parts must be unset. A date that is only partly filled counts as a limit and is then
  // rejected by the validity check in FillAppointmentFromRecord, so a damaged limit does not turn
  // into an endless series.
  return record.end_date.year <= 0 && record.end_date.month <= 0 && record.end_date.day <= 0;
}

void CScheduleSyncCoordinatorImp::ApplyRepeatKind(const Pattern& pattern, const SyncCalendarRecord& record) {
  const PatternValues values = RepeatKindToPattern(record.repeat_kind, record.repeat_parameter);
  // The type goes first because it decides what the other values mean. Each setter has its own
  // TrySetting, so a value that does not suit the type is refused alone and the rest still get
  // through.
  TrySetting([&] { pattern->SetRecurrenceType(values.type); });
  TrySetting([&] { pattern->SetInterval(values.interval); });
  TrySetting([&] { pattern->SetDayOfMonth(values.day_of_month); });
  TrySetting([&] { pattern->SetInstance(values.instance); });
  TrySetting([&] { pattern->SetDayOfWeekMask(values.mask); });
}

HRESULT CScheduleSyncCoordinatorImp::ApplyRecordTexts(const SyncCalendarRecord& record,
                                                      const Appointment& appointment) {
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    std::string detail = record.detail.c_str();
    std::string location;
    // The brackets are sought while the text is still UTF-8, where the byte of '[' or ']' is never
    // part of another character. In some double-byte ANSI code pages it can be, so converting
    // first could split a character.
    const size_t first = detail.find('[');
    const size_t last = detail.rfind(']');
    if (first != std::string::npos && last != std::string::npos) {
      // The location runs from the first '[' to the last ']', so "Review[Room [4]]" yields "Room
      // [4]" and leaves "Review". If the last ']' stands before the first '[', everything after
      // the '[' is the location.
      location = last > first ? detail.substr(first + 1, last - first - 1) : detail.substr(first + 1);
      detail.erase(first);
    }
    // The colon is written even for an empty event. FillRecordTexts splits at the first colon, so
    // ":Lunch" goes back up as an empty event with the detail "Lunch".
    const std::string subject = std::string(record.event.c_str()) + ":" + detail;
    if (!location.empty()) appointment->SetLocation(ToAnsi(location.c_str()));
    appointment->SetSubject(ToAnsi(subject.c_str()));
    appointment->SetBody(ToAnsi(record.memo.c_str()));
    return S_OK;
  });
}

// Removes the series' cancelled dates one at a time. Each date has its own try block, so a bad one
// is reported and turns the result into E_FAIL while the remaining dates are still handled. A null
// pattern is reported once per date, and with no dates the result is S_OK.
HRESULT CScheduleSyncCoordinatorImp::DeleteExceptionOccurrences(const Pattern& pattern,
                                                                const SyncCalendarRecord& record) {
  const SyncTime start = StartTime(record);
  HRESULT result = S_OK;
  for (const SyncDate& date : record.exception_dates) {
    try {
      if (!pattern) throw ComError(E_POINTER, "No recurrence pattern");
      if (!IsValid(date)) throw ComError(E_INVALIDARG, "An exception date of the record is no valid date");
      // An occurrence is found by its full start, so the date is joined with the same start time
      // that the pattern was given: 5 May in a 09:30 series is looked up as 5 May 09:30.
      pattern->GetOccurrence(At(date, start.hour, start.minute))->Delete();
    } catch (...) {
      ReportCurrentException();
      result = E_FAIL;
    }
  }
  return result;
}

// Writes a record into an appointment along one of three paths: all-day, single or series. The
// all-day and series paths save the appointment themselves, while the single path leaves that to
// the caller. An error part way keeps the changes made up to then, since nothing is rolled back.
HRESULT CScheduleSyncCoordinatorImp::FillAppointmentFromRecord(const SyncCalendarRecord& record,
                                                               const Appointment& appointment) {
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    // The result is not looked at, so a text that cannot be set does not keep the dates from being
    // filled in.
    ApplyRecordTexts(record, appointment);
    appointment->SetSensitivity(record.private_flag ? kPrivate : kNormal);
    const SyncDate& start_date = StartDate(record);
    UseRecordZone(record, appointment);
    if (record.banner_flag) {
      // A refill of a series or a timed appointment makes it a single
      // all-day one, as the record is.
      if (appointment->IsRecurring()) appointment->ClearRecurrencePattern();
      appointment->SetStart(At(start_date, 0, 0));
      appointment->SetEnd(At(EndDate(record), 0, 0));
      appointment->Save();
      // The record's end date is the last day itself, while the appointment needs the whole of
      // that day included. For 3 to 5 May the two midnights lie 2880 minutes apart, and adding
      // 1440 gives 4320, three days. A one-day event gives 0 + 1440. FillAllDayRecordDates takes
      // the extra day off again.
      const int64_t seconds = appointment->End() - appointment->Start();
      const int64_t minutes = seconds / 60 + kMinutesPerDay;
      appointment->SetAllDayEvent(true);
      appointment->SetDuration(minutes);
      // Stored here because ApplyRecordToAppointment sets no kind after filling, and the
      // appointment may have been of another kind before.
      GetOutlookStore()->SetEventKind(appointment, kAllDayKind);
      appointment->Save();
      return S_OK;
    }
    // The record's times would be lost on an all-day appointment.
    if (appointment->AllDayEvent()) appointment->SetAllDayEvent(false);
    const SyncTime start_time = StartTime(record);
    const pim::LocalTime start = At(start_date, start_time.hour, start_time.minute);
    if (record.repeat_kind == 0) {
      if (appointment->IsRecurring()) appointment->ClearRecurrencePattern();
      appointment->SetStart(start);
      appointment->SetEnd(SingleEnd(record));
      // Nothing is saved yet on this path. CreateAppointmentFromRecord and
      // ApplyRecordToAppointment both save after calling this method.
      return S_OK;
    }
    // The old pattern is dropped even if the appointment is a series already, so the new one is
    // built from the record instead of on top of earlier settings.
    appointment->ClearRecurrencePattern();
    Pattern pattern = appointment->GetRecurrencePattern();
    ApplyRepeatKind(pattern, record);
    appointment->SetStart(start);
    // One value serves both pattern setters. On the way up, FillRecurringRecord takes only the
    // date from the pattern's start date and only the time from its start time.
    pattern->SetPatternStartDate(start);
    pattern->SetStartTime(start);
    const SyncTime end_time = SeriesEndTime(record);
    if (HasNoLimitDate(record)) {
      TrySetting([&] { pattern->SetNoEndDate(true); });
      const pim::LocalTime end = At(start_date, end_time.hour, end_time.minute);
      appointment->SetEnd(end);
      pattern->SetEndTime(end);
    } else {
      // The limit date is the series' last day itself: a day added here
      // would move it on at every upload.
      if (!IsValid(record.end_date)) throw ComError(E_INVALIDARG, "The calendar record's limit date is no valid date");
      TrySetting([&] { pattern->SetNoEndDate(false); });
      // The limit carries the last day and the occurrences' end time together: a limit of 30 June
      // with an end at 10:00 passes 30 June 10:00 to all three setters. The end time is not the
      // length of the series.
      const pim::LocalTime limit = At(record.end_date, end_time.hour, end_time.minute);
      appointment->SetEnd(limit);
      pattern->SetPatternEndDate(limit);
      pattern->SetEndTime(limit);
    }
    // Applied a second time now that the dates and times are set, so a value that was refused
    // before they were in place gets another chance.
    ApplyRepeatKind(pattern, record);
    // The pattern has to be complete and saved before single occurrences are looked up in it.
    // Exceptions deleted earlier would belong to a pattern that is still changing.
    appointment->Save();
    // A failure is reported inside and not passed on; the series stays even if one of its
    // exceptions could not be deleted.
    DeleteExceptionOccurrences(pattern, record);
    return S_OK;
  });
}

// Adds the save that the single-event path leaves out. The returned result is that of this last
// step, not of the filling before it.
HRESULT CScheduleSyncCoordinatorImp::ApplyRecordToAppointment(const SyncCalendarRecord& record,
                                                              const Appointment& appointment) {
  FillAppointmentFromRecord(record, appointment);
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    appointment->Save();
    return S_OK;
  });
}

HRESULT CScheduleSyncCoordinatorImp::FillRecordTexts(const Appointment& appointment, SyncCalendarRecord* record) {
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    SetUtf8(&record->memo, appointment->Body());
    const std::string& subject = appointment->Subject();
    std::string event;
    std::string detail = subject;
    // Only the first colon separates, so "Work:Call: Ann" gives the event "Work" and the detail
    // "Call: Ann". A subject without a colon becomes the detail, with an empty event.
    if (const size_t colon = subject.find(':'); colon != std::string::npos) {
      event = subject.substr(0, colon);
      detail = subject.substr(colon + 1);
    }
    if (const std::string& location = appointment->Location(); !location.empty()) {
      // Puts the location where ApplyRecordTexts looks for it: detail "Review" and location "Room
      // 4" go up as "Review[Room 4]".
      detail += "[" + location + "]";
    }
    SetUtf8(&record->event, event);
    SetUtf8(&record->detail, detail);
    return S_OK;
  });
}

HRESULT CScheduleSyncCoordinatorImp::FillSingleRecordTimes(const Appointment& appointment,
                                                           SyncCalendarRecord* record) {
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    const pim::LocalTime start = LocalOf(appointment, appointment->Start());
    const pim::LocalTime end = LocalOf(appointment, appointment->End());
    // The times have just been converted to local ones, so a zone name sent along with them would
    // have them read in the wrong zone.
    record->zone.Set(nullptr);
    record->start_date = DateOf(start);
    record->start_time = TimeOf(start);
    record->end_date = DateOf(end);
    record->end_time = TimeOf(end);
    record->occurrence_date = record->start_date;
    record->repeat_date = SyncDate{};
    record->repeat_kind = 0;
    record->repeat_parameter = -1;
    return S_OK;
  });
}

void CScheduleSyncCoordinatorImp::SetEndDateToDayBefore(SyncCalendarRecord* record, pim::LocalTime date) {
  const SyncDate day = DateOf(date);
  // Going back 24 hours from noon lands in the middle of the day before, whatever time was passed
  // in. An end of 1 June 00:00 becomes 1 June 12:00, then 31 May 12:00, and so 31 May; DateOf
  // takes care of the month change.
  record->end_date = DateOf(At(day, 12, 0) - pim::kSecondsPerDay);
}

HRESULT CScheduleSyncCoordinatorImp::FillAllDayRecordDates(const Appointment& appointment,
                                                           SyncCalendarRecord* record) {
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    record->banner_flag = appointment->AllDayEvent();
    record->zone.Set(nullptr);
    // All-day dates skip LocalOf on purpose of their meaning: they are calendar days, and
    // converting a midnight from another zone could land on the neighbouring day.
    record->start_date = DateOf(appointment->Start());
    SetEndDateToDayBefore(record, appointment->End());
    record->start_time = SyncTime{};
    record->end_time = SyncTime{};
    record->occurrence_date = record->start_date;
    record->repeat_date = SyncDate{};
    record->repeat_kind = 0;
    record->repeat_parameter = -1;
    return S_OK;
  });
}

HRESULT CScheduleSyncCoordinatorImp::FillRecordRepeatKind(const Pattern& pattern, SyncCalendarRecord* record) {
  return AnswerOrReport([&]() -> HRESULT {
    if (!pattern) throw ComError(E_POINTER, "No recurrence pattern");
    // These starting values are what remains when a pattern has no matching kind, because
    // PatternToRepeatKind may leave the parameter untouched.
    int32_t kind = 0;
    int32_t parameter = -1;
    switch (pattern->RecurrenceType()) {
      case 0:
        PatternToRepeatKind(0, pattern->Interval(), pattern->DayOfWeekMask(), 0, 0, &kind, &parameter);
        break;
      case 1:
        PatternToRepeatKind(1, pattern->Interval(), pattern->DayOfWeekMask(), 0, 0, &kind, &parameter);
        break;
      case 2:
        PatternToRepeatKind(2, pattern->Interval(), 0, pattern->DayOfMonth(), 0, &kind, &parameter);
        break;
      case 3:
        PatternToRepeatKind(3, pattern->Interval(), pattern->DayOfWeekMask(), 0, pattern->Instance(), &kind,
                            &parameter);
        break;
      default:  // yearly patterns never reach a record
        return S_OK;
    }
    record->repeat_kind = kind;
    record->repeat_parameter = parameter;
    return S_OK;
  });
}

HRESULT CScheduleSyncCoordinatorImp::FillRecordExceptionDates(const Pattern& pattern, SyncCalendarRecord* record) {
  // Cleared outside the lambda, so that the list does not keep earlier dates when the pattern
  // turns out to be null.
  record->exception_dates.clear();
  return AnswerOrReport([&]() -> HRESULT {
    if (!pattern) throw ComError(E_POINTER, "No recurrence pattern");
    const platform::pim::Exceptions exceptions = pattern->GetExceptions();
    const int count = exceptions.Count();
    // The PIM's collections count from 1, so the last valid index is the count itself.
    for (int index = 1; index <= count; ++index) {
      std::shared_ptr<pim::Exception> exception = exceptions.Item(index);
      record->exception_dates.push_back(exception->Deleted() ? DateOf(exception->OriginalDate())
                                                             : DateOf(exception->AppointmentItem()->Start()));
    }
    return S_OK;
  });
}

HRESULT CScheduleSyncCoordinatorImp::FillRecurringRecord(const Appointment& appointment,
                                                         SyncCalendarRecord* record) {
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    // Call this for recurring appointments only, as FillRecordFromAppointment does. Elsewhere in
    // these conversions the same getter is what supplies a pattern right after the old one was
    // cleared, so it is no test for recurrence.
    Pattern pattern = appointment->GetRecurrencePattern();
    FillRecordRepeatKind(pattern, record);
    // A zoned series goes up in its own zone, which it keeps on the server.
    record->zone.Set(appointment->TimeZoneName().c_str());
    record->start_date = DateOf(pattern->PatternStartDate());
    record->start_time = TimeOf(pattern->StartTime());
    // A blank date stands for a series without a limit. Otherwise the last day goes up unchanged,
    // matching the way FillAppointmentFromRecord reads it.
    record->end_date = pattern->NoEndDate() ? SyncDate{} : DateOf(pattern->PatternEndDate());
    record->end_time = TimeOf(pattern->EndTime());
    record->occurrence_date = record->start_date;
    record->repeat_date = record->start_date;
    FillRecordExceptionDates(pattern, record);
    return S_OK;
  });
}

// Builds a record from an appointment; the result is that of the path that fills the dates. Pass a
// freshly made record: the all-day flag is set only on the all-day path and the exception dates
// only on the series path, so old values would survive on the others.
HRESULT CScheduleSyncCoordinatorImp::FillRecordFromAppointment(const Appointment& appointment,
                                                               SyncCalendarRecord* record) {
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    FillRecordTexts(appointment, record);
    record->private_flag = appointment->Sensitivity() == kPrivate;
    record->id = 0;
    record->timestamp = 0;
    // Recurrence is tested before the all-day flag, so an all-day series goes up as a series with
    // its pattern rather than as a single all-day event.
    if (appointment->IsRecurring()) return FillRecurringRecord(appointment, record);
    if (appointment->AllDayEvent()) return FillAllDayRecordDates(appointment, record);
    return FillSingleRecordTimes(appointment, record);
  });
}

HRESULT CScheduleSyncCoordinatorImp::CopyOccurrenceToAppointment(const Appointment& occurrence, Appointment* copy) {
  // Emptied before anything can fail, so the caller does not mistake an old pointer for the new
  // copy. The argument may be null when the copy itself is not needed.
  if (copy != nullptr) copy->reset();
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(occurrence);
    COutlookScheduleImp* store = GetOutlookStore();
    Appointment created;
    int32_t local_id = -1;
    store->CreateAppointmentOfKind(&created, &local_id, 1);
    if (!created) return E_FAIL;
    // Takes back the id drawn at creation. An id of 0 is also what a new appointment is put back
    // to when ids are revoked, so the copy counts as one not yet synchronised.
    store->SetRecordId(created, 0);
    // The zone is copied together with unconverted times, so both still name the same instant.
    // LocalOf does the conversion when the copy goes up.
    created->SetTimeZoneName(occurrence->TimeZoneName());
    created->SetAllDayEvent(occurrence->AllDayEvent());
    created->SetBody(occurrence->Body());
    created->SetSensitivity(occurrence->Sensitivity());
    created->SetSubject(occurrence->Subject());
    created->SetStart(occurrence->Start());
    created->SetEnd(occurrence->End());
    created->SetDuration(occurrence->Duration());
    created->Save();
    // Replaces the kind 1 used at creation with the occurrence's own, which may be all-day.
    store->SetEventKind(created, GetOutlookEventKind(occurrence));
    if (copy != nullptr) *copy = created;
    return S_OK;
  });
}

}  // namespace synccontrol
