// The "Calendar" command table and the commands of times and view spans,
// holidays, the personal calendar and dates; the commands of events, the
// time card and phone memos are in event_commands.cpp,
// time_card_commands.cpp and memo_commands.cpp.
#include "modules/schedule/commands/calendar_commands.h"

#include <string>

#include "framework/groupware/csv_import.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/commands/calendar_command_helpers.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/time_card/time_card.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"

using namespace calendar_commands;

namespace {

// The name under which the command container hands out this object to pages and tests.
TCommandFactory<CCalendarCommands> commands_factory("Calendar");

// A missing argument reads as null, also when there is no collection at all, because Count then
// gives 0. The index must not be negative.
const CValue& Argument(const CValueCollection* arguments, int32_t index) {
  return index < Count(arguments) ? arguments->GetAt(index) : CValue::Null;
}

bool IsTimeOrDateTime(const CValue& value) {
  return value.GetType() == CValue::kTime || value.GetType() == CValue::kDateTime;
}

// Calls the handler with every request parameter of the name, in request
// order.
template <class Handler>
void ForEachParameter(const char* name, Handler handler) {
  // The handler runs while the list is being walked, so it must not add or remove request
  // parameters.
  for (const CNameValuePair* pair : Parameters().pairs()) {
    if (NameEquals(pair->name.c_str(), name)) handler(pair->value);
  }
}

// A time that a day view can show: 0:00 to 23:59:59.99, or 24:00 exactly.
bool IsShowableTime(const CTimeOfDay& time) {
  if (time.hour == 24) return time.minute == 0 && time.second == 0 && time.hundredths == 0;
  return time.IsValid() && time.hour < 24;
}

}  // namespace

// The strings are what callers pass to Invoke. Changing one makes the old name unknown to existing
// pages, whereas renaming a method behind it does not affect them.
const CCalendarCommands::Command CCalendarCommands::kCommandList[] = {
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
// Stands after kCommandList because statics of one source file are initialised in the order of
// their definitions.
const TCommandTable<CCalendarCommands::Command> CCalendarCommands::kCommands(kCommandList);

CCalendarCommands::CCalendarCommands() : time_card_database_(kTimeCardGrowthUnit) {}

// The time card database is a member, shared by the commands run on this object, and is closed
// together with it.
CCalendarCommands::~CCalendarCommands() { time_card_database_.Close(); }

const CValue& CCalendarCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}
// --- times and view spans --------------------------------------------------------

const CValue& CCalendarCommands::GetTimeFromInt(CValueCollection* arguments) {
  const int32_t count = Count(arguments);
  if (count < 1 || count > 2) throw kErrorTemplate;
  for (int32_t i = 0; i < count; ++i) {
    // Only integer values pass; a text such as "9" is refused and not converted.
    if (arguments->GetAt(i).GetType() != CValue::kInt) throw kErrorTemplate;
  }
  const int32_t hour = arguments->GetAt(0).AsInt();
  const int32_t minute = count == 2 ? arguments->GetAt(1).AsInt() : 0;
  const bool in_day = hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
  // Hour 24 is accepted only as 24:00: (24, 0) passes, while (24, 1) and (9, 60) throw.
  if (!in_day && !(hour == 24 && minute == 0)) throw kErrorTemplate;
  CDateTime moment;
  moment.date.SetToday();
  moment.time.Set(hour, minute, 0, 0);
  // The result is a shared static value, so a caller that needs it beyond the next command has to
  // copy it.
  CValue::Result.SetDateTime(moment);
  return CValue::Result;
}

// Widens the hour range of a day view so that an event fits into it. The arguments are the names
// of the two request parameters that hold the first and last hour, the event and the day. The
// method works out the event's span, adjusts the start, then the end, and writes the hours back
// into the parameters; its own result is null. A view of 9 to 17 with an event from 8:00 to 18:30
// that day becomes 8 to 19.
const CValue& CCalendarCommands::UpdateViewSpan(CValueCollection* arguments) {
  if (Count(arguments) < 4) return CValue::Null;
  CNameValuePair* start_pair = Parameters().Find(arguments->GetAt(0).AsText());
  CNameValuePair* end_pair = Parameters().Find(arguments->GetAt(1).AsText());
  CScriptObject* event = arguments->GetAt(2).AsObject();
  const CValue& day = arguments->GetAt(3);
  // If either parameter, the event or a usable day is missing, both hours stay as they are.
  if (!start_pair || !end_pair || !event || !IsDateOrDateTime(day)) return CValue::Null;
  const CDate h = day.AsDate();
  // The hours as the request gave them. The tests for the end below compare with e0, even where
  // end_to has already changed ve.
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
      // An end earlier than the start belongs to the next day: 22:00 to 6:00 on h ends on the day
      // after h, which makes ends_later true.
      if (e.time.Compare(s.time) < 0) e.date.NextDay();
    } else {
      // Without an end time the end keeps the date h, so the series is not treated as running into
      // another day.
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

  // A span over several dates fills the view to 24 on its first day, from 0 on its last and both
  // ways on the days between. An event from 22:00 on 2 March to 6:00 on 3 March sets the end to 24
  // on the 2nd and the start to 0 on the 3rd. The last branch does not test that h lies inside the
  // span, so the caller has to pass a day that the event covers.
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

  // The smallest end hour that still shows the event's beginning: the start rounded up to a full
  // hour, plus one. 9:00 gives 10 and 9:30 gives 11.
  const int32_t a = sh + (s.time.minute != 0 ? 1 : 0) + 1;
  // The end rounded up to a full hour: 18:00 gives 18 and 18:30 gives 19.
  const int32_t b = eh + (e.time.minute != 0 ? 1 : 0);
  // When the end cannot be shown, the start alone decides, and only on its own day: a start at
  // 17:00 with e0 = 17 moves the end to 18.
  if (!IsShowableTime(e.time)) {
    if (starts_on_h && a > e0) end_to(a);
  } else if (ends_on_h) {
    // For an event that starts and ends on h the larger value counts, so that one without length
    // still gets an hour: 17:00 to 17:00 has a = 18 and b = 17, and the view ends at 18. On the
    // last day of a longer span the start hour belongs to another date and is left out.
    const int32_t wanted = starts_on_h ? std::max(a, b) : b;
    if (wanted > e0) end_to(wanted);
  } else if (ends_later) {
    if (starts_on_h) end_to(24);
  } else if (a > e0) {
    end_to(a);
  }
  // Written only after a change, so an hour that already fits keeps its parameter value and type
  // untouched.
  if (set_start) start_pair->value.SetInt(vs);
  if (set_end) end_pair->value.SetInt(ve);
  return CValue::Null;
}
// --- holidays ------------------------------------------------------------------------

const CValue& CCalendarCommands::SetHoliday(CValueCollection*) {
  // The date is resolved like a page variable, so it may come from the template, while the name is
  // read from the request parameter only.
  AddHoliday(Resolved("HDate").AsDate(), TextValue(Parameter("Name")));
  return CValue::Null;
}

const CValue& CCalendarCommands::DeleteHolidays(CValueCollection*) {
  // Each "Item" parameter is one date, so a single request can delete several holidays; without
  // any, nothing happens.
  ForEachParameter("Item", [](const CValue& item) { DeleteHoliday(item.AsDate()); });
  return CValue::Null;
}

const CValue& CCalendarCommands::DeleteAllHolidays(CValueCollection*) {
  // Limited to the one year that the "Year" parameter gives, despite the command's name.
  DeleteHolidaysOfYear(IntParameter("Year"));
  return CValue::Null;
}

const CValue& CCalendarCommands::ImportHolidayCSV(CValueCollection*) {
  // The rows replace office-wide data: checked once, before any row.
  RequireCalendarAdministrator();
  const int32_t refused = ImportCSV("Calendar", "Calendar", "Holiday", IntParameter("ItemName"),
                                    ImportHolidayRow, &Parameters());
  // A negative number stands for a failure of the whole import and becomes an error; zero or more
  // goes back to the page as the result.
  if (refused < 0) throw kErrorObjectNotFound;
  return IntResult(refused);
}

// --- users and the personal calendar ---------------------------------------------

const CValue& CCalendarCommands::SetAccess(CValueCollection*) {
  // The whole parameter list is passed along with the user's id, so the access settings are picked
  // out of it by the called function.
  SetUserCalendarAccess(IntParameter("ID"), Parameters());
  return CValue::Null;
}

const CValue& CCalendarCommands::GetPersonalConfig(CValueCollection*) {
  // The result refers to the calendar object itself, so the page works on the live settings.
  CValue::Result.SetObjectRef(GetPersonalCalendar());
  return CValue::Result;
}

const CValue& CCalendarCommands::SetUserEventMenu(CValueCollection*) {
  SetPersonalEventMenu(TextValue(Parameter("Event")));
  return CValue::Null;
}

const CValue& CCalendarCommands::SetUserAssitant(CValueCollection*) { return CValue::Null; }

// The work is done by the global function of the same name. Without the leading "::" the call
// would find this method instead and fail to compile; the two delete commands below use the same
// form.
const CValue& CCalendarCommands::SetUserAnniversary(CValueCollection*) {
  ::SetUserAnniversary(IntParameter("Month"), IntParameter("Day"), TextValue(Parameter("Name")));
  return CValue::Null;
}

const CValue& CCalendarCommands::DeleteUserAnniversaries(CValueCollection*) {
  ForEachParameter("Item", [](const CValue& item) {
    // Only month and day are passed on, so the year of an "Item" makes no difference.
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
  // For the user with id 12 this is "12/Anniversary", which keeps the uploads of different users
  // apart.
  const std::string file = std::to_string(root->GetCurrentUserId()) + "/Anniversary";
  const int32_t refused = ImportCSV("Calendar", "Personal", file.c_str(),
                                    IntParameter("ItemName"), ImportAnniversaryRow, &Parameters());
  if (refused < 0) throw kErrorObjectNotFound;
  return IntResult(refused);
}
// --- dates ---------------------------------------------------------------------------

namespace {

// The value and count of the month steps: the first argument (none: the
// request date), and the second as the count when there are exactly two.
template <class Step>
const CValue& StepMonths(CValueCollection* arguments, Step step) {
  // With (date, 3) the step is three months; a call with one argument, with none or with more than
  // two steps by one month.
  const int32_t count = Count(arguments) == 2 ? arguments->GetAt(1).AsInt() : 1;
  // A missing first argument reaches the step function as null, and a step that yields no valid
  // date comes back to the page as null.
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
  if (Count(arguments) != 1) throw kErrorTemplate;
  // A wrong number of arguments throws, but a single value that is no date is ignored and the
  // stored date stays.
  if (!IsDateOrDateTime(arguments->GetAt(0))) return CValue::Null;
  StoreDisplayedDate(arguments->GetAt(0).AsDate());
  return CValue::Null;
}

const CValue& CCalendarCommands::UnsetDisplayedDate(CValueCollection* arguments) {
  // Any argument counts as a mistake in the page and throws before the stored date is cleared.
  if (Count(arguments) != 0) throw kErrorTemplate;
  ClearDisplayedDate();
  return CValue::Null;
}
