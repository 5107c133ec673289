/*
 * Connects web mail with calendar events in both directions. An event is written as a vCalendar
 * text and saved as a draft file, and a calendar part of a received mail is parsed and handed on
 * as an entry URL or as named parameters for an event form. Reading goes through
 * OpenMailVCalendar, which checks the login and the mail before parsing. Missing users and mails
 * are thrown as errors, while a part that cannot be used is reported through the return value.
 */
#include "modules/mail/mail_vcalendar.h"

#include <string_view>

#include "framework/office/office.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_office.h"
#include "modules/mail/mail_records.h"
#include "modules/mail/mail_send.h"
#include "modules/mail/vformats/vcalendar.h"
#include "modules/mail/vformats/vcalendar_writer.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

namespace mail {

namespace {

int32_t RequireUser() {
  const int32_t user_id = Root().GetCurrentUserId();
  if (user_id == 0) throw kErrorNotLoggedIn;
  return user_id;
}

// `OpenMailVCalendar`: the reader on the mail's part, parsed; false when
// the part does not parse.
bool OpenMailVCalendar(int32_t mail_id, int32_t part_id, CVCalendar& reader) {
  // The login is checked first, so a visitor gets the login error whatever mail id was given.
  const int32_t user_id = RequireUser();
  if (mail_id == 0) throw kErrorObjectNotFound;
  // The cast gives null both for an unknown id and for an element that is not a mail. The class
  // name is compared as well, because the cast would also accept a class derived from CMail.
  auto* mail = dynamic_cast<CMail*>(FindMyFolderElement(mail_id));
  if (mail == nullptr || std::string_view(mail->GetClassName()) != "Mail") {
    throw kErrorObjectNotFound;
  }
  // Parse runs only if the part could be opened.
  return reader.OpenMailPart(user_id, mail, part_id) != 0 && reader.Parse() != 0;
}

void SetParameter(CNameValueList& parameters, const char* name, const CValue& value) {
  // Overwrites a parameter that is already there and appends it otherwise, so repeated calls do
  // not produce duplicates.
  CNameValuePair* pair = parameters.Find(name);
  if (pair == nullptr) pair = parameters.AddNamed(name);
  pair->value = value;
}

void SetParameter(CNameValueList& parameters, const char* name, int32_t number) {
  SetParameter(parameters, name, CValue(number));
}

void SetParameter(CNameValueList& parameters, const char* name, const CUString& text) {
  CValue value;
  value.SetUString(text);
  SetParameter(parameters, name, value);
}

// A date, else the request's date-time.
CValue DateOrNow(const CDate& date, const CDateTime& now) {
  CValue value;
  if (date.IsValid()) {
    value.SetDate(date);
  } else {
    value.SetDateTime(now);
  }
  return value;
}

void SetTimeParameter(CNameValueList& parameters, const char* name, const CTimeOfDay& time) {
  // An invalid time sets nothing, so a value the list already holds under this name stays.
  if (!time.IsValid()) return;
  CValue value;
  value.SetTime(time);
  SetParameter(parameters, name, value);
}

}  // namespace

int32_t SaveVCalendarDraft(int32_t event_id, const CValue& key) {
  const int32_t user_id = RequireUser();
  CUString text;
  // A result of 0 means that no text was made, and then no draft file is saved either.
  if (MakeVCalendar(user_id, event_id, key, text) == 0) return 0;
  return SaveDraftFile(user_id, text.ToLocal(), GetVCalendarFileName());
}

std::optional<std::string> GetVCalEntryUrl(int32_t mail_id, int32_t part_id) {
  CVCalendar reader;
  std::string url;
  if (!OpenMailVCalendar(mail_id, part_id, reader) || reader.BuildEntryUrl(url) == 0) {
    return std::nullopt;
  }
  return url;
}

bool OutputVCalendarValues(int32_t mail_id, int32_t part_id, CNameValueList& parameters) {
  CVCalendar reader;
  // Returns before the list is touched, so a part that does not parse leaves the caller's
  // parameters as they were.
  if (!OpenMailVCalendar(mail_id, part_id, reader)) return false;
  CVCalendarWriter record;
  reader.OutputValues(record);

  const CDateTime& now = Root().GetRequestDateTime();
  SetParameter(parameters, "SetDate", DateOrNow(record.start_date, now));
  SetTimeParameter(parameters, "SetTime", record.start_time);
  SetParameter(parameters, "EndDate", DateOrNow(record.end_date, now));
  SetTimeParameter(parameters, "EndTime", record.end_time);
  SetParameter(parameters, "Event", record.event);
  SetParameter(parameters, "Detail", record.detail);
  CUString memo = record.memo;
  if (!record.attendees.empty()) {
    // The attendees have no parameter of their own and are added to the memo after a blank line,
    // as in "Member:Ann,Bob".
    memo.Append(CUString::FromUTF16(u"\r\n\r\nMember:"));
    for (size_t i = 0; i < record.attendees.size(); ++i) {
      if (i > 0) memo.AppendChar(u',');
      memo.Append(record.attendees[i].name);
    }
  }
  SetParameter(parameters, "Memo", memo);

  if (record.repeating != 0) {
    // Kinds 1 to 7 repeat on a weekday and 8 on a day of the month, and repeat_day holds whichever
    // of the two applies.
    constexpr int32_t kWeek = 1, kLastWeek = 7, kMonth = 8;
    const int32_t kind = record.repeat_type;
    SetParameter(parameters, "RP", 1);
    if (const char* name = RepeatTypeName(kind)) {
      SetParameter(parameters, "RType", CUString::FromLocal(name));
      const char* week_name = RepeatTypeName(record.week_kind);
      // Only kind 1 carries a second name, taken from week_kind.
      if (kind == kWeek && week_name != nullptr) {
        SetParameter(parameters, "WType", CUString::FromLocal(week_name));
      }
    }
    // Both day fields are filled for any repeating event, and the one that does not apply gets
    // today's value. Kind 8 with repeat_day 15 gives "MDay" 15 and today's weekday, kind 3 with
    // repeat_day 2 gives "wday" 2 and today's day of the month.
    SetParameter(parameters, "MDay", kind == kMonth ? record.repeat_day : now.date.day);
    SetParameter(parameters, "wday",
                 kind >= kWeek && kind <= kLastWeek ? record.repeat_day
                                                    : now.date.GetDayOfWeek());
    // "Limit" tells whether the series ends. "LimitDate" is set either way, so without "Limit" it
    // is only a preset.
    if (record.limit_date.IsValid()) SetParameter(parameters, "Limit", 1);
    SetParameter(parameters, "LimitDate", DateOrNow(record.limit_date, now));
    // A series with its zone is offered, and entered, in that zone; the
    // reader's own day and times of the first occurrence go beside it.
    if (!record.zone.empty()) {
      CValue zone;
      zone.SetText(record.zone.c_str());
      SetParameter(parameters, "Zone", zone);
      // An event at 23:00 in its zone may fall on 01:00 of the next day for the reader, so a
      // difference in either date or time counts. If both agree, the extra parameters are left
      // out.
      const bool differs = record.viewer_start.date.Compare(record.start_date) != 0 ||
                           record.viewer_start.time.Compare(record.start_time) != 0;
      if (differs && record.viewer_start.date.IsValid()) {
        CValue date;
        date.SetDate(record.viewer_start.date);
        SetParameter(parameters, "ViewerDate", date);
        SetTimeParameter(parameters, "ViewerSetTime", record.viewer_start.time);
        SetTimeParameter(parameters, "ViewerEndTime", record.viewer_end.time);
      }
    }
  }
  // Set only for private events; otherwise the parameter is not touched.
  if (record.private_flag != 0) SetParameter(parameters, "Private", 1);
  return true;
}

}  // namespace mail
