// The "Calendar" commands of events: entry, changes and declines,
// deletions, free times and temporary events, banners, and the read stamp
// of a notice.
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/commands/calendar_commands.h"

#include <string>
#include <vector>

#include "framework/files/uploaded_files.h"
#include "framework/office/record_stamps.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/commands/calendar_command_helpers.h"
#include "modules/schedule/events/calendar_notify.h"
#include "modules/schedule/events/event_change.h"
#include "modules/schedule/events/event_delete.h"
#include "modules/schedule/events/event_entry.h"
#include "modules/schedule/events/free_times.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "store/base/store_errors.h"
#include "store/time/time_zone.h"

using namespace calendar_commands;

namespace {

// The texts of an event from the parameters "Event", "Detail", "Memo".
EventTexts ParameterTexts() {
  return {TextValue(Parameter("Event")), TextValue(Parameter("Detail")),
          TextValue(Parameter("Memo"))};
}

// An end at 0:00 of a later date than the start is 24:00 of the date
// before, so that the event is not listed on a day it does not reach.
void ApplyMidnightEnd(const CDateTime& start, CDateTime& end) {
  if (end.date.Compare(start.date) <= 0 || !start.time.IsValid()) return;
  if (!end.time.IsValid() || end.time.hour != 0 || end.time.minute != 0) return;
  end.date.PrevDay();
  end.time.Set(24, 0, 0, 0);
}

// A single event's span and chosen draft files as the form sends them: the
// start and end of "SetTime" and "EndTime" on the given dates, in server
// time, and the ids of "File".
struct SingleEventSpan {
  CDateTime start;
  CDateTime end;
  std::vector<int32_t> files;
};

SingleEventSpan ReadSingleEventSpan(const CDate& set_date, const CDate& end_date) {
  SingleEventSpan span{SessionToServer(set_date, Resolved("SetTime").AsTime()),
                       SessionToServer(end_date, Resolved("EndTime").AsTime()),
                       {}};
  ApplyMidnightEnd(span.start, span.end);
  // A start without an end time is a moment: its last date is kept as the
  // server date at the start's time, like the start's own date, so that
  // every viewer reads the same number of days after it.
  if (span.start.time.IsValid() && !span.end.time.IsValid() && end_date.IsValid()) {
    span.end.date = SessionToServer(end_date, span.start.time).date;
  }
  CollectIntParams("File", Parameters(), span.files);
  return span;
}

// The session zone of the request replaced for a while: a series' change
// is read in the zone the series repeats in, and a new series given with
// its zone is entered there.
class SessionZoneScope {
 public:
  explicit SessionZoneScope(const std::string& zone) : saved_(GetSessionTimeZone()) {
    SetSessionTimeZone(zone.c_str());
  }
  ~SessionZoneScope() { SetSessionTimeZone(saved_.c_str()); }
  SessionZoneScope(const SessionZoneScope&) = delete;
  SessionZoneScope& operator=(const SessionZoneScope&) = delete;

 private:
  const std::string saved_;
};

// The zone a new series is entered in: "Zone" (a series mailed with its
// zone is saved in that zone, its times and dates being that zone's),
// else the session's. 8193 for a text the system would not keep as it is.
std::string EntrySeriesZone() {
  std::string zone = Parameter("Zone").AsText();
  if (zone.empty()) return GetSessionTimeZone();
  std::string checked = zone;
  CheckZoneText(checked);
  if (checked != zone) throw kErrorBadZoneText;
  return zone;
}

}  // namespace

// --- entry ---------------------------------------------------------------------------

void CCalendarCommands::CollectMembers(std::vector<int32_t>& users,
                                       std::vector<int32_t>& facilities) {
  if (IntParameter("SH") != 0) {
    CollectIntParams("UID", Parameters(), users);
    if (IntParameter("BN") == 0) CollectIntParams("FID", Parameters(), facilities);
    return;
  }
  const int32_t id = IntParameter("ID");
  COffice* root = GetRoot();
  CObjectCollection* office_facilities =
      root ? GetObjectCollection(root->GetObject("Facilities")) : nullptr;
  if (office_facilities && office_facilities->Contains(id)) {
    facilities.push_back(id);
  } else {
    users.push_back(id);
  }
}

CDate CCalendarCommands::ReadLimitDate() {
  const CDate limit = Resolved("LimitDate").AsDate();
  if (IntParameter("Limit") == 0) return CDate();
  if (!limit.IsValid()) throw kErrorScheduleDate;
  return limit;
}

int32_t CCalendarCommands::ReadRepeatPattern(CValue& pattern) {
  pattern.SetUString(Parameter("Type").AsUString());
  if (pattern.AsUString().CompareNoCase(u"week") != 0) return IntParameter("Day");
  pattern.SetUString(Parameter("Week").AsUString());
  return IntParameter("WDay");
}

const CValue& CCalendarCommands::Entry(CValueCollection*) {
  RequireUser();
  const CDate set_date = Resolved("SetDate").AsDate();
  const CDate end_date = Resolved("EndDate").AsDate();
  std::vector<int32_t> users;
  std::vector<int32_t> facilities;
  CollectMembers(users, facilities);
  const EventTexts texts = ParameterTexts();

  if (IntParameter("FT") != 0) return IntResult(EntryFreeTimeEvents(users, facilities));
  if (IntParameter("BN") != 0) {
    return IntResult(InsertBannerEvent(set_date, end_date, texts, users, facilities));
  }
  if (IntParameter("RP") != 0) {
    // Read, checked and stored in the series' zone: its weekday, times and
    // last date are that zone's, and so is the zone the series keeps.
    const SessionZoneScope in_series_zone(EntrySeriesZone());
    const CDate date = Resolved("Date").AsDate();
    CDate limit = ReadLimitDate();
    CValue pattern;
    const int32_t day = ReadRepeatPattern(pattern);
    const CTimeOfDay set_time = Resolved("SetTime").AsTime();
    const CTimeOfDay end_time = Resolved("EndTime").AsTime();
    if (set_time.IsValid() && end_time.IsValid() && set_time.Compare(end_time) > 0) {
      throw kErrorScheduleSpan;
    }
    // The limit is the last creator date on which an occurrence starts, so
    // it moves with the start time: with the end time, a series whose end
    // falls on the next server date would run one occurrence too far.
    if (limit.IsValid()) limit = SessionToServer(limit, set_time).date;
    const CDateTime start = SessionToServer(date, set_time);
    const CDateTime end = SessionToServer(date, end_time);
    return IntResult(InsertRepeatingEvent(start.date, limit, pattern, day, start.time, end.time,
                                          texts, IntParameter("Private"), users, facilities));
  }
  const SingleEventSpan span = ReadSingleEventSpan(set_date, end_date);
  return IntResult(InsertSingleEvent(span.start, span.end, texts, IntParameter("Private"), users,
                                     facilities, &GetRequestUploads(), span.files));
}

int32_t CCalendarCommands::EntryFreeTimeEvents(const std::vector<int32_t>& users,
                                               const std::vector<int32_t>& facilities) {
  std::vector<int32_t> chosen;
  CollectIntParams("ChooseDates", Parameters(), chosen);
  return InsertEventsFromFreeTimes(chosen, ParameterTexts(), IntParameter("Private"),
                                   IntParameter("Temporary"), users, facilities);
}

// --- changes and declines ----------------------------------------------------------

namespace {

// The "EID" parameter as the page gave it.
const CValue& EventIdResult() {
  CValue::Result.Assign(Parameter("EID"));
  return CValue::Result;
}

// The resolved "SetTime" and "EndTime" of a series; 10411 when the start
// comes after the end.
void ReadSeriesTimes(CTimeOfDay& set_time, CTimeOfDay& end_time) {
  set_time = Resolved("SetTime").AsTime();
  end_time = Resolved("EndTime").AsTime();
  if (set_time.IsValid() && end_time.IsValid() && set_time.Compare(end_time) > 0) {
    throw kErrorScheduleSpan;
  }
}

}  // namespace

const CValue& CCalendarCommands::Modify(CValueCollection*) {
  RequireUser();
  const CDate date = Resolved("Date").AsDate();
  const CDate set_date = Resolved("SetDate").AsDate();
  const CDate end_date = Resolved("EndDate").AsDate();
  const EventTexts texts = ParameterTexts();
  std::vector<int32_t> users;
  std::vector<int32_t> facilities;
  CollectMembers(users, facilities);
  const int32_t id = IntParameter("EID");
  if (HasEditStamp()) {
    CValue key;
    key.SetDate(date);
    CheckEditStamp(GetSharedEvent(GetSharedCalendar(), key, id));
  }

  if (IntParameter("BN") != 0) {
    ModifyBannerEvent(date, id, set_date, end_date, texts, users, facilities);
    return EventIdResult();
  }
  if (IntParameter("RP") != 0) {
    // A series is changed in its own terms: the form gives the dates,
    // weekday and wall-clock times of the zone it repeats in, and the
    // change is read there, whoever makes it from wherever. The occurrence
    // the viewer chose on their own day is found first, then named by its
    // date in that zone.
    CValue key;
    key.SetDate(date);
    CScriptObject* view = GetSharedEvent(GetSharedCalendar(), key, id);
    if (view->GetProperty("IsRegular").AsInt() == 0) throw kErrorUnexpected;
    const std::string series_zone = view->GetProperty("ZoneText").AsText();
    const CDate occurrence = view->GetProperty("ZoneDate").AsDate();
    if (!occurrence.IsValid()) throw kErrorScheduleDate;
    const SessionZoneScope in_series_zone(series_zone);
    const CDate apply_date = Resolved("ApplyDate").AsDate();
    CDate limit = ReadLimitDate();
    CValue pattern;
    const int32_t day = ReadRepeatPattern(pattern);
    CTimeOfDay set_time;
    CTimeOfDay end_time;
    ReadSeriesTimes(set_time, end_time);
    // The limit as the entry takes it; the apply date is the date on which
    // the changed occurrence ends.
    if (limit.IsValid()) limit = SessionToServer(limit, set_time).date;
    const CDate apply = SessionToServer(apply_date, end_time).date;
    // The form shows the occurrence's wall-clock times, which are the
    // series' own in its zone (the session zone here) on every date: read
    // on the new first date they are its stored times.
    const CDateTime start = SessionToServer(set_date, set_time);
    const CDateTime end = SessionToServer(set_date, end_time);
    return IntResult(ModifyRepeatingEvent(occurrence, id, TextValue(Parameter("Apply")), apply,
                                          start.date, limit, pattern, day, start.time, end.time,
                                          texts, IntParameter("Private"), users, facilities));
  }
  const SingleEventSpan span = ReadSingleEventSpan(set_date, end_date);
  ModifySingleEvent(date, id, span.start, span.end, texts, IntParameter("Private"), users,
                    facilities, &GetRequestUploads(), span.files);
  return EventIdResult();
}

const CValue& CCalendarCommands::Decline(CValueCollection*) {
  RequireUser();
  const CDate date = Resolved("Date").AsDate();
  const CDate set_date = Resolved("SetDate").AsDate();
  const CValue note = TextValue(Parameter("UserNote"));
  const int32_t id = IntParameter("EID");

  if (IntParameter("BN") != 0) {
    DeclineBannerEvent(date, id, note);
    return EventIdResult();
  }
  if (IntParameter("RP") != 0) {
    const CDate apply_date = Resolved("ApplyDate").AsDate();
    const CDate limit = ReadLimitDate();
    CValue pattern;
    const int32_t day = ReadRepeatPattern(pattern);
    const CDateTime start = SessionToServer(set_date, Resolved("SetTime").AsTime());
    const CDateTime end = SessionToServer(set_date, Resolved("EndTime").AsTime());
    return IntResult(DeclineRepeatingEvent(date, id, TextValue(Parameter("Apply")), apply_date,
                                           set_date, limit, pattern, day, start.time, end.time,
                                           note));
  }
  DeclineSingleEvent(date, id, note);
  return EventIdResult();
}

// --- deletions and the current event -------------------------------------------------

const CValue& CCalendarCommands::Delete(CValueCollection*) {
  RequireUser();
  const CDate date = Resolved("Date").AsDate();
  const CValue apply = TextValue(Parameter("Apply"));
  const int32_t id = IntParameter("EID");
  if (IntParameter("RP") != 0) {
    DeleteRepeatingEvent(date, id, apply, 1);
  } else if (IntParameter("Temporary") != 0) {
    DeleteTemporaryEvents(date, id, apply);
  } else {
    DeleteEvent(date, id, 1);
  }
  return CValue::Null;
}

const CValue& CCalendarCommands::DeleteAttachment(CValueCollection*) {
  RequireUser();
  return IntResult(DeleteEventAttachment(Resolved("Date").AsDate(), IntParameter("EID"),
                                         IntParameter("FileID")));
}

const CValue& CCalendarCommands::RemoveMyselfFromBannerEvent(CValueCollection* arguments) {
  if (Count(arguments) != 2) throw kErrorTemplate;
  const CValue& id = arguments->GetAt(0);
  const CValue& date = arguments->GetAt(1);
  if (id.GetType() != CValue::kInt || !IsDateOrDateTime(date)) return CValue::Null;
  ::RemoveMyselfFromBannerEvent(id.AsInt(), date.AsDate());
  return CValue::Null;
}

const CValue& CCalendarCommands::GetCurrentEvent(CValueCollection* arguments) {
  if (Count(arguments) < 6) return CValue::Null;
  CScriptObject* event = FindCurrentEvent(
      arguments->GetAt(0).AsInt(), arguments->GetAt(1).AsDate(), arguments->GetAt(2).AsTime(),
      arguments->GetAt(3).AsInt(), arguments->GetAt(4).AsInt(), arguments->GetAt(5).AsInt());
  if (!event) return CValue::Null;
  CValue::Result.SetObjectRef(event);
  return CValue::Result;
}

// --- free times ------------------------------------------------------------------------

namespace {

// The parameter's number as a whole hour of the day (24: the day's end).
CTimeOfDay HourParameter(const char* name) {
  CTimeOfDay time;
  const int32_t hour = IntParameter(name);
  if (hour >= 0 && hour <= 24) time.Set(hour, 0, 0, 0);
  return time;
}

// Two years on (29 February: none).
bool AddYears(CDate& date, int32_t years) { return date.Set(date.year + years, date.month, date.day); }

}  // namespace

const CValue& CCalendarCommands::LookupFreeTime(CValueCollection*) {
  RequireUser();
  const CDate set_date = Resolved("SetDate").AsDate();
  const CDate end_date = Resolved("EndDate").AsDate();
  const CTimeOfDay set_hour = HourParameter("SetTime");
  const CTimeOfDay end_hour = HourParameter("EndTime");
  // A range that names no days finds nothing: the old list must not pass
  // for its answer.
  if (!set_date.IsValid() || !end_date.IsValid() || !set_hour.IsValid() || !end_hour.IsValid()) {
    ClearFreeTimes();
    return CValue::Null;
  }
  CDateTime start = SessionToServer(set_date, set_hour);
  CDateTime end = SessionToServer(end_date, end_hour);
  // A start before today is taken for a date of the coming years, and a
  // range from December into another month for one into the next year.
  bool valid = true;
  if (start.date.Compare(GetScheduleRequestDate()) < 0) valid = AddYears(start.date, 2);
  if (valid && start.date.month == 12 && end.date.month != 12) valid = AddYears(end.date, 1);
  if (!valid) {
    ClearFreeTimes();
    return CValue::Null;
  }
  CValue from;
  from.SetDate(start.date);
  const CDate month_on = ShiftMonthsForward(from, 1);
  if (month_on.IsValid() && month_on.Compare(end.date) < 0) end.date = month_on;

  std::vector<int32_t> users;
  std::vector<int32_t> facilities;
  CollectMembers(users, facilities);
  LookupFreeTimes(start, end, IntParameter("Type"), start.time.hour, end.time.hour,
                  IntParameter("Unit"), IntParameter("Term"), users, facilities,
                  IntParameter("MaxCount"));
  return CValue::Null;
}

const CValue& CCalendarCommands::FixTempEvent(CValueCollection*) {
  RequireUser();
  const CValue date = Parameter("Date");
  const int32_t id = IntParameter("EID");
  CCalendarIndex* index = GetCalendarIndex(GetSharedCalendar());
  CScriptObject* event = index ? index->GetMember(date, id) : nullptr;
  if (!event) throw kErrorObjectNotFound;
  CValueCollection* candidates = GetValueCollection(event->GetObject("TempEvents"));
  if (!candidates) throw kErrorNoCandidates;
  // The first candidate the page ticked ("TempFix<id>" not empty), else
  // the last one.
  int32_t chosen = 0;
  for (int32_t i = 0; i < candidates->GetCount(); ++i) {
    chosen = candidates->GetAt(i).AsInt();
    const std::string name = "TempFix" + std::to_string(chosen);
    if (!Parameter(name.c_str()).IsEmpty()) break;
  }
  ::FixTempEvent(date.AsDate(), chosen, 1);
  return IntResult(chosen);
}

const CValue& CCalendarCommands::ModifyBannerEventField(CValueCollection* arguments) {
  if (Count(arguments) != 7) throw kErrorTemplate;
  const CValue& id = arguments->GetAt(0);
  const CValue& date = arguments->GetAt(1);
  const CValue& start = arguments->GetAt(2);
  const CValue& end = arguments->GetAt(3);
  if (id.GetType() != CValue::kInt || !IsDateOrDateTime(date) || !IsDateOrDateTime(start) ||
      !IsDateOrDateTime(end)) {
    return CValue::Null;
  }
  RequireUser();
  // An empty text leaves its field as it is.
  CValue texts[3];
  const CValue* given[3] = {};
  for (int32_t i = 0; i < 3; ++i) {
    const CValue& text = arguments->GetAt(4 + i);
    if (text.IsEmpty()) continue;
    texts[i] = TextValue(text);
    given[i] = &texts[i];
  }
  ::ModifyBannerEventField(id.AsInt(), date.AsDate(), start.AsDate(), end.AsDate(), given[0],
                           given[1], given[2]);
  return CValue::Null;
}

const CValue& CCalendarCommands::EntryBannerEvent(CValueCollection* arguments) {
  if (Count(arguments) != 5) throw kErrorTemplate;
  const CValue& start = arguments->GetAt(0);
  const CValue& end = arguments->GetAt(1);
  if (!IsDateOrDateTime(start) || !IsDateOrDateTime(end)) return CValue::Null;
  const EventTexts texts = {TextValue(arguments->GetAt(2)), TextValue(arguments->GetAt(3)),
                            TextValue(arguments->GetAt(4))};
  CValue::Result.SetObjectRef(::EntryBannerEvent(start.AsDate(), end.AsDate(), texts));
  return CValue::Result;
}

const CValue& CCalendarCommands::RemoveMember(CValueCollection*) {
  // The page reads its inputs, but the member stays: nothing changes here.
  return CValue::Null;
}

const CValue& CCalendarCommands::GetDefaultLimitDate(CValueCollection* arguments) {
  if (Count(arguments) < 2 || !IsDateOrDateTime(arguments->GetAt(0))) return CValue::Null;
  return DateResult(DefaultLimitDate(arguments->GetAt(0).AsDate(), arguments->GetAt(1).AsInt()));
}
// --- read stamps ---------------------------------------------------------------------

const CValue& CCalendarCommands::UpdateAccessTime(CValueCollection*) {
  StampEventRead(IntParameter("NID"));
  return CValue::Null;
}
