// The "Calendar" commands of the time card: presence, contact memos, the
// card of a user, stamps, corrections, the working day's boundary and the
// worked hours.
#include "modules/schedule/base/schedule_errors.h"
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

// A run found a colleague's database held while it held its own, and runs
// again: the colleagues' presence is read before anything of its own.
void ReadColleaguesFirst() {
  COffice* root = GetRoot();
  CScriptObject* commands = root ? root->GetObject("Command") : nullptr;
  auto* calendar =
      dynamic_cast<CCalendarCommands*>(commands ? commands->GetObject("Calendar") : nullptr);
  if (calendar) calendar->ReadPresenceFirst();
}

const bool read_first_installed = (SetReadOtherUsersFirst(&ReadColleaguesFirst), true);

}  // namespace

void CCalendarCommands::ReadPresenceFirst() {
  if (presence_read_) return;
  presence_read_ = true;
  ReadPresenceOfUsers(presence_);
}

// A page lists the presence of every colleague. Holding a database of its
// own, the request must not wait for a colleague's (whose request may wait
// for it, or for the same in turn), so every word is read before it takes
// any; later, one read at once, and one found held runs the request again
// reading them first.
const CValue& CCalendarCommands::GetCurrentStatus(CValueCollection* arguments) {
  if (Count(arguments) < 1) return CValue::Null;
  const int32_t user_id = arguments->GetAt(0).AsInt();
  auto* office = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (office != nullptr && !office->HoldsModuleDatabases() && !time_card_database_.IsOpen()) {
    ReadPresenceFirst();
  }
  if (const auto found = presence_.find(user_id); found != presence_.end()) {
    return TextResult(found->second);
  }
  std::string word;
  if (office != nullptr && TryPresenceStatus(user_id, word)) return TextResult(word);
  if (office != nullptr) office->RunAgainReadingUsersFirst();
  return TextResult(GetPresenceStatus(user_id));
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
  if (!IsAdministratorRequest()) throw kErrorAdminRefused;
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
