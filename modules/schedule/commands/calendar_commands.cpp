#include "modules/schedule/commands/calendar_commands.h"

#include <algorithm>
#include <string>

#include "framework/files/uploaded_files.h"
#include "framework/groupware/csv_import.h"
#include "framework/groupware/groupware_office.h"
#include "framework/module_api/command_parameters.h"
#include "framework/module_api/module_services.h"
#include "framework/office/office.h"
#include "framework/templates/template.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/events/calendar_notify.h"
#include "modules/schedule/events/event_change.h"
#include "modules/schedule/events/event_delete.h"
#include "modules/schedule/events/event_entry.h"
#include "modules/schedule/events/free_times.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "modules/schedule/memos/phone_memos.h"
#include "modules/schedule/time_card/time_card.h"
#include "store/name_value_list.h"
#include "store/object_collection.h"
#include "store/store_errors.h"
#include "store/time_zone.h"
#include "store/u_string.h"
#include "store/value.h"
#include "store/value_collection.h"

namespace {

TCommandFactory<CCalendarCommands> commands_factory("Calendar");

// The framework's code for a template call with wrong arguments.
constexpr int kErrorBadCall = 301;

// What the page's "$name" stands for: the request parameter, the template
// variable or the root object's property; without a page (tools, tests)
// the request parameter.
const CValue& Resolved(const char* name) {
  if (CTemplate* page = GetPageTemplate()) return page->ResolveVariable(name);
  return Parameter(name);
}

// The text of a value as a text value (the locale's encoding).
CValue TextValue(const CValue& value) {
  CValue text;
  text.SetText(value.AsText());
  return text;
}

int32_t Count(const CValueCollection* arguments) { return arguments ? arguments->GetCount() : 0; }

const CValue& Argument(const CValueCollection* arguments, int32_t index) {
  return index < Count(arguments) ? arguments->GetAt(index) : CValue::Null;
}

bool IsDateOrDateTime(const CValue& value) {
  return value.GetType() == CValue::kDate || value.GetType() == CValue::kDateTime;
}

bool IsTimeOrDateTime(const CValue& value) {
  return value.GetType() == CValue::kTime || value.GetType() == CValue::kDateTime;
}

// An event needs its creator, and a change or decline someone whose
// calendar access the participants' checks can weigh.
void RequireUser() {
  COffice* root = GetRoot();
  if (!root || root->GetCurrentUserId() == 0) throw kErrorNotLoggedIn;
}

// A valid date as a date value; null otherwise.
const CValue& DateResult(const CDate& date) {
  if (!date.IsValid()) return CValue::Null;
  CValue::Result.SetDate(date);
  return CValue::Result;
}

// Calls the handler with every request parameter of the name, in request
// order.
template <class Handler>
void ForEachParameter(const char* name, Handler handler) {
  for (const CNameValuePair* pair : Parameters().pairs()) {
    if (NameEquals(pair->name.c_str(), name)) handler(pair->value);
  }
}

// A time that a day view can show: 0:00 to 23:59:59.99, or 24:00 exactly.
bool IsShowableTime(const CTimeOfDay& time) {
  if (time.hour == 24) return time.minute == 0 && time.second == 0 && time.hundredths == 0;
  return time.IsValid() && time.hour < 24;
}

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

}  // namespace

const CCalendarCommands::Command CCalendarCommands::kCommands[kCommandCount] = {
    {"GetTimeFromInt", &CCalendarCommands::GetTimeFromInt},
    {"UpdateViewSpan", &CCalendarCommands::UpdateViewSpan},
    {"Entry", &CCalendarCommands::Entry},
    {"Modify", &CCalendarCommands::Modify},
    {"Delete", &CCalendarCommands::Delete},
    {"Decline", &CCalendarCommands::Decline},
    {"RemoveMember", &CCalendarCommands::RemoveMember},
    {"GetDefaultLimitDate", &CCalendarCommands::GetDefaultLimitDate},
    {"GetCurrentEvent", &CCalendarCommands::GetCurrentEvent},
    {"GetCurrentStatus", &CCalendarCommands::GetCurrentStatus},
    {"EntryMemo", &CCalendarCommands::EntryMemo},
    {"SetContactMemo", &CCalendarCommands::SetContactMemo},
    {"GetUserTimeCard", &CCalendarCommands::GetUserTimeCard},
    {"SetTimeCard", &CCalendarCommands::SetTimeCard},
    {"ModifyTimeCard", &CCalendarCommands::ModifyTimeCard},
    {"GetDateHour", &CCalendarCommands::GetDateHour},
    {"SetDateHour", &CCalendarCommands::SetDateHour},
    {"GetWorkedHours", &CCalendarCommands::GetWorkedHours},
    {"SetHoliday", &CCalendarCommands::SetHoliday},
    {"DeleteHolidays", &CCalendarCommands::DeleteHolidays},
    {"DeleteAllHolidays", &CCalendarCommands::DeleteAllHolidays},
    {"ImportHolidayCSV", &CCalendarCommands::ImportHolidayCSV},
    {"SetAccess", &CCalendarCommands::SetAccess},
    {"GetPersonalConfig", &CCalendarCommands::GetPersonalConfig},
    {"SetUserEventMenu", &CCalendarCommands::SetUserEventMenu},
    {"SetUserAssitant", &CCalendarCommands::SetUserAssitant},
    {"SetUserMemoForward", &CCalendarCommands::SetUserMemoForward},
    {"SetUserAnniversary", &CCalendarCommands::SetUserAnniversary},
    {"DeleteUserAnniversaries", &CCalendarCommands::DeleteUserAnniversaries},
    {"DeleteAllUserAnniversaries", &CCalendarCommands::DeleteAllUserAnniversaries},
    {"ImportUserAnniversaryCSV", &CCalendarCommands::ImportUserAnniversaryCSV},
    {"LookupFreeTime", &CCalendarCommands::LookupFreeTime},
    {"FixTempEvent", &CCalendarCommands::FixTempEvent},
    {"UpdateAccessTime", &CCalendarCommands::UpdateAccessTime},
    {"PrevMonthDate", &CCalendarCommands::PrevMonthDate},
    {"NextMonthDate", &CCalendarCommands::NextMonthDate},
    {"DeleteAttachment", &CCalendarCommands::DeleteAttachment},
    {"EntryBannerEvent", &CCalendarCommands::EntryBannerEvent},
    {"ModifyBannerEventField", &CCalendarCommands::ModifyBannerEventField},
    {"RemoveMyselfFromBannerEvent", &CCalendarCommands::RemoveMyselfFromBannerEvent},
    {"SetDisplayedDate", &CCalendarCommands::SetDisplayedDate},
    {"UnsetDisplayedDate", &CCalendarCommands::UnsetDisplayedDate},
};

CCalendarCommands::CCalendarCommands() : time_card_database_(kTimeCardGrowthUnit) {}

CCalendarCommands::~CCalendarCommands() { time_card_database_.Close(); }

const CValue& CCalendarCommands::Invoke(const char* name, CValueCollection* arguments) {
  for (const Command& command : kCommands) {
    if (!NameEquals(name, command.name)) continue;
    return command.handler ? (this->*command.handler)(arguments) : CValue::Null;
  }
  return CValue::Null;
}

// --- times and view spans --------------------------------------------------------

const CValue& CCalendarCommands::GetTimeFromInt(CValueCollection* arguments) {
  const int32_t count = Count(arguments);
  if (count < 1 || count > 2) throw kErrorBadCall;
  for (int32_t i = 0; i < count; ++i) {
    if (arguments->GetAt(i).GetType() != CValue::kInt) throw kErrorBadCall;
  }
  const int32_t hour = arguments->GetAt(0).AsInt();
  const int32_t minute = count == 2 ? arguments->GetAt(1).AsInt() : 0;
  const bool in_day = hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
  if (!in_day && !(hour == 24 && minute == 0)) throw kErrorBadCall;
  CDateTime moment;
  moment.date.SetToday();
  moment.time.Set(hour, minute, 0, 0);
  CValue::Result.SetDateTime(moment);
  return CValue::Result;
}

const CValue& CCalendarCommands::UpdateViewSpan(CValueCollection* arguments) {
  if (Count(arguments) < 4) return CValue::Null;
  CNameValuePair* start_pair = Parameters().Find(arguments->GetAt(0).AsText());
  CNameValuePair* end_pair = Parameters().Find(arguments->GetAt(1).AsText());
  CScriptObject* event = arguments->GetAt(2).AsObject();
  const CValue& day = arguments->GetAt(3);
  if (!start_pair || !end_pair || !event || !IsDateOrDateTime(day)) return CValue::Null;
  const CDate h = day.AsDate();
  const int32_t s0 = start_pair->value.AsInt();
  const int32_t e0 = end_pair->value.AsInt();

  // The event's span as the view shows it on h.
  CDateTime s;
  CDateTime e;
  if (event->GetProperty("IsRegular").AsInt() == 0) {
    s = event->GetProperty("SetTime").AsDateTime();
    e = event->GetProperty("EndTime").AsDateTime();
  } else {
    // A series on h; without a start time it is taken from the day's
    // start.
    const CValue& set_time = event->GetProperty("SetTime");
    s = CDateTime(h, IsTimeOrDateTime(set_time) ? set_time.AsTime() : CTimeOfDay::Midnight());
    const CValue& end_time = event->GetProperty("EndTime");
    if (IsTimeOrDateTime(end_time)) {
      e = CDateTime(h, end_time.AsTime());
      if (e.time.Compare(s.time) < 0) e.date.NextDay();
    } else {
      e = CDateTime(h, CTimeOfDay());
    }
  }
  const int32_t sh = s.time.hour;
  const int32_t eh = e.time.hour;
  const bool starts_on_h = s.date.Compare(h) == 0;
  const bool ends_on_h = e.date.Compare(h) == 0;
  const bool ends_later = e.date.Compare(s.date) > 0;
  int32_t vs = s0;
  int32_t ve = e0;
  bool set_start = false;
  bool set_end = false;
  auto start_to = [&](int32_t hour) {
    vs = hour;
    set_start = true;
  };
  auto end_to = [&](int32_t hour) {
    ve = hour;
    set_end = true;
  };

  if (ends_later) {
    if (starts_on_h) {
      if (vs > sh) start_to(sh);
      end_to(24);
    } else if (ends_on_h) {
      start_to(0);
    } else {
      end_to(24);
      start_to(0);
    }
  } else if (starts_on_h) {
    if (sh < s0) start_to(sh);
  } else if (ends_on_h) {
    if (eh <= s0) start_to(eh - 1);
  }

  const int32_t a = sh + (s.time.minute != 0 ? 1 : 0) + 1;
  const int32_t b = eh + (e.time.minute != 0 ? 1 : 0);
  if (!IsShowableTime(e.time)) {
    if (starts_on_h && a > e0) end_to(a);
  } else if (ends_on_h) {
    const int32_t wanted = starts_on_h ? std::max(a, b) : b;
    if (wanted > e0) end_to(wanted);
  } else if (ends_later) {
    if (starts_on_h) end_to(24);
  } else if (a > e0) {
    end_to(a);
  }
  if (set_start) start_pair->value.SetInt(vs);
  if (set_end) end_pair->value.SetInt(ve);
  return CValue::Null;
}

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
  const CDateTime start = SessionToServer(set_date, Resolved("SetTime").AsTime());
  CDateTime end = SessionToServer(end_date, Resolved("EndTime").AsTime());
  ApplyMidnightEnd(start, end);
  std::vector<int32_t> files;
  CollectIntParams("File", Parameters(), files);
  return IntResult(InsertSingleEvent(start, end, texts, IntParameter("Private"), users,
                                     facilities, &GetRequestUploads(), files));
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

int32_t CCalendarCommands::IsEventOfSessionZone(const CDate& date, int32_t id) {
  CValue key;
  key.SetDate(date);
  CScriptObject* event = GetSharedEvent(GetSharedCalendar(), key, id);
  if (!event->GetObject("Inner")) return 0;
  return GetSessionTimeZone() == event->GetProperty("CreatorLocalZone").AsText() ? 1 : 0;
}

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

  if (IntParameter("BN") != 0) {
    ModifyBannerEvent(date, id, set_date, end_date, texts, users, facilities);
    return EventIdResult();
  }
  if (IntParameter("RP") != 0) {
    if (!IsEventOfSessionZone(date, id)) return CValue::Null;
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
    CDateTime start = SessionToServer(set_date, set_time);
    CDateTime end = SessionToServer(set_date, end_time);
    // A series kept across a change of daylight saving keeps its wall-clock
    // hour in the session zone.
    const int32_t shift = CompareZoneShift(start, date);
    if (shift == 1) {
      start.NextHour();
      end.NextHour();
    } else if (shift == 2) {
      start.PrevHour();
      end.PrevHour();
    }
    return IntResult(ModifyRepeatingEvent(date, id, TextValue(Parameter("Apply")), apply,
                                          start.date, limit, pattern, day, start.time, end.time,
                                          texts, IntParameter("Private"), users, facilities));
  }
  const CDateTime start = SessionToServer(set_date, Resolved("SetTime").AsTime());
  CDateTime end = SessionToServer(end_date, Resolved("EndTime").AsTime());
  ApplyMidnightEnd(start, end);
  std::vector<int32_t> files;
  CollectIntParams("File", Parameters(), files);
  ModifySingleEvent(date, id, start, end, texts, IntParameter("Private"), users, facilities,
                    &GetRequestUploads(), files);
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
  if (Count(arguments) != 2) throw kErrorBadCall;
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
  if (Count(arguments) != 7) throw kErrorBadCall;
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
  if (Count(arguments) != 5) throw kErrorBadCall;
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

// --- holidays ------------------------------------------------------------------------

const CValue& CCalendarCommands::SetHoliday(CValueCollection*) {
  AddHoliday(Resolved("HDate").AsDate(), TextValue(Parameter("Name")));
  return CValue::Null;
}

const CValue& CCalendarCommands::DeleteHolidays(CValueCollection*) {
  ForEachParameter("Item", [](const CValue& item) { DeleteHoliday(item.AsDate()); });
  return CValue::Null;
}

const CValue& CCalendarCommands::DeleteAllHolidays(CValueCollection*) {
  DeleteHolidaysOfYear(IntParameter("Year"));
  return CValue::Null;
}

const CValue& CCalendarCommands::ImportHolidayCSV(CValueCollection*) {
  // The rows replace office-wide data: checked once, before any row.
  RequireCalendarAdministrator();
  const int32_t refused = ImportCSV("Calendar", "Calendar", "Holiday", IntParameter("ItemName"),
                                    ImportHolidayRow, &Parameters());
  if (refused < 0) throw kErrorObjectNotFound;
  return IntResult(refused);
}

// --- users and the personal calendar ---------------------------------------------

const CValue& CCalendarCommands::SetAccess(CValueCollection*) {
  SetUserCalendarAccess(IntParameter("ID"), Parameters());
  return CValue::Null;
}

const CValue& CCalendarCommands::GetPersonalConfig(CValueCollection*) {
  CValue::Result.SetObjectRef(GetPersonalCalendar());
  return CValue::Result;
}

const CValue& CCalendarCommands::SetUserEventMenu(CValueCollection*) {
  SetPersonalEventMenu(TextValue(Parameter("Event")));
  return CValue::Null;
}

const CValue& CCalendarCommands::SetUserAssitant(CValueCollection*) { return CValue::Null; }

const CValue& CCalendarCommands::SetUserAnniversary(CValueCollection*) {
  ::SetUserAnniversary(IntParameter("Month"), IntParameter("Day"), TextValue(Parameter("Name")));
  return CValue::Null;
}

const CValue& CCalendarCommands::DeleteUserAnniversaries(CValueCollection*) {
  ForEachParameter("Item", [](const CValue& item) {
    const CDate& date = item.AsDate();
    ::DeleteUserAnniversaries(date.month, date.day);
  });
  return CValue::Null;
}

const CValue& CCalendarCommands::DeleteAllUserAnniversaries(CValueCollection*) {
  ::DeleteAllUserAnniversaries();
  return CValue::Null;
}

const CValue& CCalendarCommands::ImportUserAnniversaryCSV(CValueCollection*) {
  COffice* root = GetRoot();
  // The uploaded file is named by the user's id.
  if (!root || !root->GetCurrentUser()) throw kErrorNotLoggedIn;
  const std::string file = std::to_string(root->GetCurrentUserId()) + "/Anniversary";
  const int32_t refused = ImportCSV("Calendar", "Personal", file.c_str(),
                                    IntParameter("ItemName"), ImportAnniversaryRow, &Parameters());
  if (refused < 0) throw kErrorObjectNotFound;
  return IntResult(refused);
}

// --- phone memos and read stamps ----------------------------------------------------

const CValue& CCalendarCommands::EntryMemo(CValueCollection*) {
  AddPhoneMemo(IntParameter("ID"), Parameters());
  return CValue::Null;
}

const CValue& CCalendarCommands::SetUserMemoForward(CValueCollection*) {
  SetMemoForwarding(IntParameter("MemoForward"), TextValue(Parameter("MemoForwardType")),
                    TextValue(Parameter("MemoForwardAddress")));
  return CValue::Null;
}

const CValue& CCalendarCommands::UpdateAccessTime(CValueCollection*) {
  StampEventRead(IntParameter("NID"));
  return CValue::Null;
}

// --- dates ---------------------------------------------------------------------------

namespace {

// The value and count of the month steps: the first argument (none: the
// request date), and the second as the count when there are exactly two.
template <class Step>
const CValue& StepMonths(CValueCollection* arguments, Step step) {
  const int32_t count = Count(arguments) == 2 ? arguments->GetAt(1).AsInt() : 1;
  return DateResult(step(Argument(arguments, 0), count));
}

}  // namespace

const CValue& CCalendarCommands::PrevMonthDate(CValueCollection* arguments) {
  return StepMonths(arguments, ShiftMonthsBack);
}

const CValue& CCalendarCommands::NextMonthDate(CValueCollection* arguments) {
  return StepMonths(arguments, ShiftMonthsForward);
}

const CValue& CCalendarCommands::SetDisplayedDate(CValueCollection* arguments) {
  if (Count(arguments) != 1) throw kErrorBadCall;
  if (!IsDateOrDateTime(arguments->GetAt(0))) return CValue::Null;
  StoreDisplayedDate(arguments->GetAt(0).AsDate());
  return CValue::Null;
}

const CValue& CCalendarCommands::UnsetDisplayedDate(CValueCollection* arguments) {
  if (Count(arguments) != 0) throw kErrorBadCall;
  ClearDisplayedDate();
  return CValue::Null;
}

// --- the time card -------------------------------------------------------------------

namespace {

bool IsAdministratorRequest() {
  auto* office = dynamic_cast<CGroupwareOffice*>(GetRoot());
  return office && office->GetAdminAccess().CheckCookie() != 0;
}

const CValue& TextResult(const std::string& text) {
  CValue::Result.SetUString(CUString::FromLocal(text.c_str()));
  return CValue::Result;
}

}  // namespace

const CValue& CCalendarCommands::GetCurrentStatus(CValueCollection* arguments) {
  if (Count(arguments) < 1) return CValue::Null;
  return TextResult(GetPresenceStatus(arguments->GetAt(0).AsInt()));
}

const CValue& CCalendarCommands::SetContactMemo(CValueCollection*) {
  ::SetContactMemo(IntParameter("ID"), TextValue(Parameter("Memo")));
  return CValue::Null;
}

const CValue& CCalendarCommands::GetUserTimeCard(CValueCollection*) {
  time_card_database_.Close();
  // It may open, and even make, another user's database.
  RequireUser();
  CValue::Result.SetObjectRef(
      GetUserTimeCardMap(IntParameter("ID"), time_card_database_, CDatabaseEntry::kReadOnly));
  return CValue::Result;
}

const CValue& CCalendarCommands::SetTimeCard(CValueCollection*) {
  const CDateTime now = GetScheduleRequestDateTime();
  for (const char* name : {"PIn", "POut", "Out", "In"}) {
    if (!Parameters().Find(name)) continue;
    StampTimeCard(now.date, name, now.time);
    break;
  }
  return CValue::Null;
}

const CValue& CCalendarCommands::ModifyTimeCard(CValueCollection*) {
  const bool administrator = IsAdministratorRequest();
  const int32_t user_id = IntParameter("ID");
  COffice* root = GetRoot();
  if (!administrator && (!root || user_id != root->GetCurrentUserId())) return CValue::Null;
  ModifyTimeCardDay(user_id, Resolved("Date").AsDate(), Resolved("PIn").AsTime(),
                    Resolved("POut").AsTime(), Resolved("Out").AsTime(), Resolved("In").AsTime(),
                    TextValue(Parameter("Memo")), administrator ? IntParameter("Admin") : 0);
  return CValue::Null;
}

const CValue& CCalendarCommands::GetDateHour(CValueCollection*) { return IntResult(::GetDateHour()); }

const CValue& CCalendarCommands::SetDateHour(CValueCollection*) {
  // The working day's boundary holds for the whole office.
  if (!IsAdministratorRequest()) throw kErrorNotAdministrator;
  return IntResult(::SetDateHour(Resolved("DateHour")));
}

const CValue& CCalendarCommands::GetWorkedHours(CValueCollection*) {
  RequireUser();
  CTimeOfDay worked;
  if (!::GetWorkedHours(Resolved("WorkedDate").AsDate(), Resolved("WorkedUser").AsInt(), worked)) {
    return CValue::Null;
  }
  CValue::Result.SetTime(worked);
  return CValue::Result;
}
