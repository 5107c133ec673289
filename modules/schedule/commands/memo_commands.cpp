// The "Calendar" commands of phone memos: a new memo and the forwarding
// settings.
#include "modules/schedule/commands/calendar_commands.h"

#include "modules/schedule/commands/calendar_command_helpers.h"
#include "modules/schedule/memos/phone_memos.h"

using namespace calendar_commands;

const CValue& CCalendarCommands::EntryMemo(CValueCollection*) {
  AddPhoneMemo(IntParameter("ID"), Parameters());
  return CValue::Null;
}

const CValue& CCalendarCommands::SetUserMemoForward(CValueCollection*) {
  SetMemoForwarding(IntParameter("MemoForward"), TextValue(Parameter("MemoForwardType")),
                    TextValue(Parameter("MemoForwardAddress")));
  return CValue::Null;
}
