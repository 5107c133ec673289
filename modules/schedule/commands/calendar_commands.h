// CCalendarCommands: the schedule's command object, which the command
// container hands to templates as "Calendar". Each command reads request
// parameters, names the page resolves or its call arguments, converts
// them, runs one model operation and answers one value for the page.
//
// Command names are compared without regard to case, in the module's fixed
// order; a name that is none of them, or one whose operation the module
// does not offer yet, answers the null value. Commands that find their
// arguments unusable answer null and change nothing; a wrong number or type
// of call arguments, where a command says so, is 301.
//
// The commands are defined beside the rooms whose operations they call:
// calendar_commands.cpp, event_commands.cpp, time_card_commands.cpp and
// memo_commands.cpp.
#ifndef MODULES_SCHEDULE_COMMANDS_CALENDAR_COMMANDS_H_
#define MODULES_SCHEDULE_COMMANDS_CALENDAR_COMMANDS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"
#include "store/objects/object_database.h"
#include "store/time/date.h"

class CValue;

class CCalendarCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CCalendarCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;

  CCalendarCommands();
  ~CCalendarCommands() override;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const TCommandTable<Command> kCommands;
  static const Command kCommandList[];

  const CValue& GetTimeFromInt(CValueCollection* arguments);
  const CValue& UpdateViewSpan(CValueCollection* arguments);
  const CValue& Entry(CValueCollection* arguments);
  const CValue& Modify(CValueCollection* arguments);
  const CValue& Decline(CValueCollection* arguments);
  const CValue& Delete(CValueCollection* arguments);
  const CValue& GetCurrentEvent(CValueCollection* arguments);
  const CValue& LookupFreeTime(CValueCollection* arguments);
  const CValue& FixTempEvent(CValueCollection* arguments);
  const CValue& DeleteAttachment(CValueCollection* arguments);
  const CValue& RemoveMyselfFromBannerEvent(CValueCollection* arguments);
  const CValue& ModifyBannerEventField(CValueCollection* arguments);
  const CValue& EntryBannerEvent(CValueCollection* arguments);
  const CValue& RemoveMember(CValueCollection* arguments);
  const CValue& GetDefaultLimitDate(CValueCollection* arguments);
  const CValue& SetHoliday(CValueCollection* arguments);
  const CValue& DeleteHolidays(CValueCollection* arguments);
  const CValue& DeleteAllHolidays(CValueCollection* arguments);
  const CValue& ImportHolidayCSV(CValueCollection* arguments);
  const CValue& SetAccess(CValueCollection* arguments);
  const CValue& GetPersonalConfig(CValueCollection* arguments);
  const CValue& SetUserEventMenu(CValueCollection* arguments);
  const CValue& SetUserAssitant(CValueCollection* arguments);
  const CValue& EntryMemo(CValueCollection* arguments);
  const CValue& GetCurrentStatus(CValueCollection* arguments);
  const CValue& SetContactMemo(CValueCollection* arguments);
  const CValue& GetUserTimeCard(CValueCollection* arguments);
  const CValue& SetTimeCard(CValueCollection* arguments);
  const CValue& ModifyTimeCard(CValueCollection* arguments);
  const CValue& GetDateHour(CValueCollection* arguments);
  const CValue& SetDateHour(CValueCollection* arguments);
  const CValue& GetWorkedHours(CValueCollection* arguments);
  const CValue& SetUserMemoForward(CValueCollection* arguments);
  const CValue& UpdateAccessTime(CValueCollection* arguments);
  const CValue& SetUserAnniversary(CValueCollection* arguments);
  const CValue& DeleteUserAnniversaries(CValueCollection* arguments);
  const CValue& DeleteAllUserAnniversaries(CValueCollection* arguments);
  const CValue& ImportUserAnniversaryCSV(CValueCollection* arguments);
  const CValue& PrevMonthDate(CValueCollection* arguments);
  const CValue& NextMonthDate(CValueCollection* arguments);
  const CValue& SetDisplayedDate(CValueCollection* arguments);
  const CValue& UnsetDisplayedDate(CValueCollection* arguments);

  // The participants and facilities of an entry: with "SH", every "UID"
  // and (but for a banner, "BN") every "FID"; otherwise the one "ID", a
  // facility when the office has one of that id, else a participant.
  static void CollectMembers(std::vector<int32_t>& users, std::vector<int32_t>& facilities);
  // Entry from the free-time list: every "ChooseDates" window, as events
  // or (with "Temporary") the candidates of one temporary event.
  static int32_t EntryFreeTimeEvents(const std::vector<int32_t>& users,
                                     const std::vector<int32_t>& facilities);
  // The resolved "LimitDate": required (10401) when "Limit" is set, else
  // the null date.
  static CDate ReadLimitDate();
  // The pattern name ("Type", or "Week" when "Type" is "week") and the Day
  // that goes with it ("Day", or "WDay").
  static int32_t ReadRepeatPattern(CValue& pattern);

  // Another user's Personal database while the page reads the card that
  // "GetUserTimeCard" answered; closed at its next call and with this
  // object at the request's end.
  CObjectDatabase time_card_database_;

 public:
  // The colleagues' presence read in one go before the request takes a
  // database of its own (the framework's ReadOtherUsersFirst, or the first
  // "GetCurrentStatus" of a request that holds none yet).
  void ReadPresenceFirst();

 private:
  // Presence words by user id, read by ReadPresenceFirst.
  std::map<int32_t, std::string> presence_;
  bool presence_read_ = false;
};

#endif  // MODULES_SCHEDULE_COMMANDS_CALENDAR_COMMANDS_H_
