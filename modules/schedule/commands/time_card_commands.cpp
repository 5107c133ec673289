// The "Calendar" commands of the time card: presence, contact memos, the
// card of a user, stamps, corrections, the working day's boundary and the
// worked hours.
#include "modules/schedule/commands/calendar_commands.h"

#include <string>

#include "framework/groupware/groupware_office.h"
#include "framework/module_api/module_services.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/commands/calendar_command_helpers.h"
#include "modules/schedule/time_card/time_card.h"
#include "store/objects/u_string.h"

using namespace calendar_commands;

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
