// The user-data records of the schedule: the personal calendar settings,
// the event menu, anniversaries, memo forwarding and phone memos.
#include <algorithm>
#include <string>

#include "framework/arg_list.h"
#include "framework/office.h"
#include "framework/user_data_records.h"
#include "modules/schedule/calendar_accessors.h"
#include "store/date.h"
#include "store/object_collection.h"
#include "store/script_object.h"
#include "store/store_access.h"
#include "store/value.h"
#include "store/value_collection.h"

namespace {

constexpr int kErrorNotStored = 502;

// Needs import.user to be set. The handlers that use it write to the calendar of the imported
// user, while General, Menu and Anniversary call accessors that take no user.
CScriptObject* ImportedUserCalendar(CUserDataImport& import) {
  return GetUserCalendar(import.user->GetId());
}

void General(const CArgList& row, CUserDataImport&) {
  CScriptObject* calendar = GetPersonalCalendar();
  const char* const kNames[] = {"SetHour", "EndHour", "SundayAlign", "HideEndTime"};
  // Columns 2 to 5 follow the order of kNames: "EndHour", at i = 1, is read from column 3.
  for (int32_t i = 0; i < 4; ++i) SetIntOrRemove(calendar, kNames[i], row, 2 + i);
}

// Adds one menu entry for each row and does not look for an equal one first.
void Menu(const CArgList& row, CUserDataImport&) {
  CValue text;
  text.SetUString(UserDataColumn(row, 2));
  GetValueCollection(GetPersonalEvents())->Add(text);
}

void Anniversary(const CArgList& row, CUserDataImport&) {
  const CValue date = UserDataValue(row, 2);
  // A row without a valid date is skipped silently, before anything is deleted.
  if (date.GetType() != CValue::kDate || !date.AsDate().IsValid()) return;
  CValue name;
  name.SetUString(UserDataColumn(row, 3));
  const CDate& day = date.AsDate();
  // Deleting before setting lets a later row for the same day replace an earlier one. The year
  // plays no part: 1999-05-03 and 2004-05-03 both address month 5, day 3.
  DeleteUserAnniversaries(day.month, day.day);
  SetUserAnniversary(day.month, day.day, name);
}

void MemoForward(const CArgList& row, CUserDataImport& import) {
  CScriptObject* calendar = ImportedUserCalendar(import);
  SetIntOrRemove(calendar, "MemoForward", row, 2);
  SetTextOrRemove(calendar, "MemoForwardType", row, 3);
  SetTextOrRemove(calendar, "MemoForwardAddress", row, 4);
}

// A phone memo as the memo page would have stored it: written at column
// 2, read at column 3, then "Read", "Whom", "Request", "Tel", "Memo" and
// "Writer" (the office user of that name is its "UID").
void Memo(const CArgList& row, CUserDataImport& import) {
  const CValue written = UserDataValue(row, 2);
  // Without a time stamp in column 2 the row is dropped before a memo is created.
  if (written.GetType() != CValue::kTimeStamp) return;
  CScriptObject* calendar = ImportedUserCalendar(import);
  CScriptObject* memos = GetChildObject(calendar, "Memos", kInterfaceObjectCollection, "List");
  CScriptObject* memo = CreateObjectIn("Object", memos);
  // The memo joins the collection before its fields are filled, so a refusal ends the import of
  // the row before the unread count changes.
  if (!GetObjectCollection(memos)->Add(memo)) throw kErrorNotStored;
  memo->SetPropertyTimeStamp("CTime", written.AsTimeStamp());
  SetIntOrRemove(memo, "Read", row, 4);
  const char* const kTexts[] = {"Whom", "Request", "Tel", "Memo", "Writer"};
  // Columns 5 to 9 in the order of kTexts; "Writer", at i = 4, is column 9, which is read again
  // below to look up the user.
  for (int32_t i = 0; i < 5; ++i) SetTextOrRemove(memo, kTexts[i], row, 5 + i);
  const std::string writer = UserDataText(row, 9);
  if (!writer.empty()) {
    // A name that matches no user leaves "UID" unset; the "Writer" text has been handled already
    // and does not depend on the lookup.
    if (CScriptObject* user = GetMemberObject(GetRoot()->GetObject("Users"), writer.c_str())) {
      memo->SetPropertyInt("UID", user->GetId());
    }
  }
  // Read back from the memo and not from the row, so that the count follows the value actually
  // stored.
  if (memo->GetProperty("Read").AsInt() == 0) {
    // A negative stored count is raised to 0 first: -2 becomes 1 with this memo, not -1.
    const int32_t unread = std::max(0, calendar->GetProperty("UnreadMemos").AsInt());
    calendar->SetPropertyInt("UnreadMemos", unread + 1);
  } else {
    // The read time matters only for a memo marked as read; column 3 of an unread one is ignored,
    // and a value that is no time stamp leaves "MTime" alone.
    const CValue read = UserDataValue(row, 3);
    if (read.GetType() == CValue::kTimeStamp) memo->SetPropertyTimeStamp("MTime", read.AsTimeStamp());
  }
}

void Contact(const CArgList& row, CUserDataImport& import) {
  SetTextOrRemove(ImportedUserCalendar(import), "Contact", row, 2);
}

const TUserDataRecord kRecords[] = {
    {"PersonalCalendarGeneral", &General},
    {"PersonalCalendarMenu", &Menu},
    {"PersonalCalendarAnniversary", &Anniversary},
    {"PersonalCalendarMemoForward", &MemoForward},
    {"CalendarMemo", &Memo},
    {"PersonalCalendarMemo", &Contact},
};

}  // namespace
