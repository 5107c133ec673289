#include "modules/mail/vformats/vcalendar_writer.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "framework/formats/file_encoding.h"
#include "framework/office/office.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_office.h"
#include "modules/mail/mime/transfer_encoding.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

constexpr const char* kProductId = "-//Velkar Corporation//Quorvane ver.2//US";

// The repeat types of the schedule's "Type" texts (kRepeatTypeNames'
// order); "twoweek" (2) has no code.
constexpr const char* kRepeatNames[] = {"day",     "week",    "twoweek",  "1stweek", "2ndweek",
                                        "3rdweek", "4thweek", "lastweek", "month",   "weekday"};

void AppendAscii(CUString& text, std::string_view bytes) {
  for (char c : bytes) text.AppendChar(static_cast<unsigned char>(c));
}

template <class... Args>
std::string Formatted(const char* format, Args... args) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

std::string DateText(const CDate& date) {
  return Formatted("%04d%02d%02d", date.year, date.month, date.day);
}

// "%04d%02d%02dT%02d%02d00Z": the seconds are always 00.
std::string DateTimeText(const CDate& date, const CTimeOfDay& time) {
  return DateText(date) + Formatted("T%02d%02d00Z", time.hour, time.minute);
}

// The name as it may stand between the quotes of a CN parameter.
CUString SafeAttendeeName(const CUString& name) {
  CUString safe;
  for (char16_t unit : name.text()) {
    if (unit == u'\r' || unit == u'\n' || unit == u'"') continue;
    safe.AppendChar(unit == u':' || unit == u';' ? u' ' : unit);
  }
  return safe;
}

// The repeat code of X-ZQ-DTLOOP-START; empty for a type without one.
std::string RepeatCode(int32_t type, int32_t day) {
  switch (type) {
    case 0:
      return "0";
    case 1:
      return Formatted("1%d", day);
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return Formatted("%d%d", type - 1, day);
    case 8:
      return day == 0 ? "199" : Formatted("1%02d", day);
    case 9:
      return "1";
    default:
      return "";
  }
}

// A start or end value of the event read by its type (see MakeVCalendar);
// `day` is the event's "SetDate" day on which a lone time is converted.
// Without a valid day the lone time is taken as it is.
void ReadMoment(const CValue& value, const CDate& day, CDate& date, CTimeOfDay& time) {
  const auto lone_time = [&](const CTimeOfDay& t) {
    CDateTime moment(day, t);
    if (day.IsValid()) ConvertToServerZone(&moment, "");
    time = moment.time;
  };
  switch (value.GetType()) {
    case CValue::kDateTime: {
      const CDateTime& moment = value.AsDateTime();
      if (moment.date.IsValid() && moment.time.IsValid()) {
        CDateTime converted(moment.date, moment.time);
        ConvertToServerZone(&converted, "");
        date = converted.date;
        time = converted.time;
      } else if (moment.date.IsValid()) {
        date = moment.date;
      } else if (moment.time.IsValid()) {
        lone_time(moment.time);
      }
      break;
    }
    case CValue::kTime:
      lone_time(value.AsTime());
      break;
    case CValue::kDate:
      date = value.AsDate();
      break;
    default:
      break;
  }
}

// The date of the event's "SetDate": converted for a full date-time, as it
// is for a date-time with a date only or a date.
CDate SetDateDay(const CValue& value) {
  if (value.GetType() == CValue::kDate) return value.AsDate();
  if (value.GetType() != CValue::kDateTime) return CDate();
  const CDateTime& moment = value.AsDateTime();
  if (!moment.date.IsValid()) return CDate();
  if (!moment.time.IsValid()) return moment.date;
  CDateTime converted(moment.date, moment.time);
  ConvertToServerZone(&converted, "");
  return converted.date;
}

void AddAttendee(CVCalendarWriter& record, CScriptObject* user) {
  if (user == nullptr) return;
  CVCalendarWriter::Attendee attendee;
  attendee.name = user->GetProperty("Name").AsUString();
  attendee.mail = user->GetProperty("Mail").AsUString();
  record.attendees.push_back(std::move(attendee));
}

void CollectAttendees(CScriptObject* event, CVCalendarWriter& record) {
  const int32_t members = event->GetProperty("MembersCount").AsInt();
  if (members == 0) throw kErrorNoMembers;
  COffice& root = mail::Root();
  if (members <= 1) {
    AddAttendee(record, root.GetCurrentUser());
    return;
  }
  CValueCollection* users = GetValueCollection(event->GetObject("Users"));
  CObjectCollection* office_users = GetObjectCollection(root.GetObject("Users"));
  if (users == nullptr || office_users == nullptr) return;
  const int32_t count = users->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    CScriptObject* user = office_users->Get(users->Item(i).AsInt());
    if (user != nullptr && user->GetInterface(kInterfaceNamedLists) != nullptr) {
      AddAttendee(record, user);
    }
  }
}

}  // namespace

int32_t RepeatTypeOfName(const CUString& type) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kRepeatNames)); ++i) {
    if (i == 2) continue;
    const std::string_view name(kRepeatNames[i]);
    if (type.text() == std::u16string(name.begin(), name.end())) return i;
  }
  return -1;
}

const char* RepeatTypeName(int32_t type) {
  return type >= 0 && type < static_cast<int32_t>(std::size(kRepeatNames)) ? kRepeatNames[type]
                                                                           : nullptr;
}

void EscapeLineBreaks(std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      escaped += "\\n";
      ++i;
    } else {
      escaped += text[i];
    }
  }
  text = std::move(escaped);
}

void WriteEncodedVCalendarValue(const CUString& value, std::string& out) {
  CUString copy(value);
  std::string bytes = copy.ToEncoding(TextValueOutputCharset(value.text()));
  EscapeLineBreaks(bytes);
  QuotedPrintableEncode(bytes);
  out += ";ENCODING=QUOTED-PRINTABLE:";
  out += bytes;
}

const char* GetVCalendarFileName() { return "schedule.vcs"; }

int32_t WriteVCalendar(const CVCalendarWriter& record, CUString& text) {
  std::string lines;
  const auto line = [&lines](std::string_view keyword, std::string_view value) {
    lines.append(keyword).append(":").append(value).append("\r\n");
  };
  const auto encoded = [&lines](std::string_view keyword, const CUString& value) {
    if (value.IsEmpty()) return;
    lines.append(keyword);
    WriteEncodedVCalendarValue(value, lines);
    lines.append("\r\n");
  };
  const auto date_only = [&lines](std::string_view keyword, const CDate& date) {
    lines.append(keyword).append(";VALUE=DATE:").append(DateText(date)).append("Z\r\n");
  };

  line("BEGIN", "VCALENDAR");
  line("PRODID", kProductId);
  line("VERSION", "1.0");
  line("BEGIN", "VEVENT");
  line("UID", std::to_string(record.user_id));
  const CDateTime& stamp = record.stamp;
  line("DTSTAMP", DateText(stamp.date) + Formatted("T%02d%02d%02dZ", stamp.time.hour,
                                                   stamp.time.minute, stamp.time.second));
  encoded("X-ZQ-EVENT", record.event);
  encoded("SUMMARY", record.detail);
  encoded("DESCRIPTION", record.memo);

  const bool start_date = record.start_date.IsValid();
  const bool start_time = record.start_time.IsValid();
  if (start_date && start_time) {
    line("DTSTART", DateTimeText(record.start_date, record.start_time));
  } else if (start_date) {
    date_only("DTSTART", record.start_date);
  } else if (start_time) {
    line("DTSTART", Formatted("00000000T%02d%02d00Z", record.start_time.hour,
                              record.start_time.minute));
  }

  const bool end_date = record.end_date.IsValid();
  const bool end_time = record.end_time.IsValid();
  if (record.banner != 0) {
    if (end_date) date_only("DTEND", record.end_date);
  } else if (end_date && end_time) {
    line("DTEND", DateTimeText(record.end_date, record.end_time));
  } else if (end_time) {
    // On the start date, whose fields are written as they are even when
    // it is not valid.
    line("DTEND", DateTimeText(record.start_date, record.end_time));
  } else if (end_date) {
    date_only("DTEND", record.end_date);
  }

  if (record.banner != 0) {
    line("X-ZQ-DTLOOP-START", "1000");
  } else if (record.repeat_type != -1) {
    line("X-ZQ-DTLOOP-START", RepeatCode(record.repeat_type, record.repeat_day));
  }
  if (record.has_limit != 0 && record.limit_date.IsValid()) {
    line("X-ZQ-DTLOOP-END", DateText(record.limit_date) + "T000000Z");
  }
  // The zone the series repeats in: the reader offers it in that zone, so
  // that the recipient's copy keeps the sender's instants across either
  // zone's change of summer time. Readers of other programs skip the line.
  if (record.repeating != 0 && record.banner == 0 && !record.zone.empty()) {
    line("X-ZQ-TZID", record.zone);
  }
  line("CLASS", record.private_flag != 0 ? "PRIVATE" : "PUBLIC");

  text.Empty();
  AppendAscii(text, lines);
  lines.clear();
  for (const CVCalendarWriter::Attendee& attendee : record.attendees) {
    if (attendee.name.IsEmpty()) continue;
    AppendAscii(text, "ATTENDEE;CN=\"");
    text.Append(SafeAttendeeName(attendee.name));
    AppendAscii(text, "\";ROLE=REQ-PARTICIPANT;RSVP=TRUE:");
    if (!attendee.mail.IsEmpty()) {
      AppendAscii(text, "MAILTO:");
      text.Append(attendee.mail);
    }
    AppendAscii(text, "\r\n");
  }
  line("TZ", "00:00");
  line("END", "VEVENT");
  line("END", "VCALENDAR");
  AppendAscii(text, lines);
  return 1;
}

int32_t MakeVCalendar(int32_t user_id, int32_t event_id, const CValue& key, CUString& text) {
  COffice& root = mail::Root();
  // 501 when the calendar holds no such event.
  CScriptObject* event = GetSharedEvent(GetSharedCalendar(), key, event_id);

  CVCalendarWriter record;
  // Every answer of the event may live in CValue::Result: each is copied
  // or used before the next is asked for.
  record.banner = event->GetProperty("Banner").AsInt();
  record.stamp = root.GetRequestDateTime();
  record.user_id = user_id;
  record.event = event->GetProperty("Event").AsUString();
  record.detail = event->GetProperty("Detail").AsUString();
  record.memo = event->GetProperty("Memo").AsUString();

  record.repeating = event->GetProperty("Regular").IsEmpty() ? 0 : 1;
  const CDate day = SetDateDay(CValue(event->GetProperty("SetDate")));
  if (record.repeating != 0 && event->GetProperty("FirstDate").GetType() == CValue::kDate) {
    // A series starts with its first occurrence: the times of the occurrence
    // the event was opened on move with summer time, and its date is a
    // server date, while the first occurrence's times are session times of
    // its own session date.
    const CDate first = event->GetProperty("FirstDate").AsDate();
    ReadMoment(CValue(event->GetProperty("FirstSetTime")), first, record.start_date,
               record.start_time);
    ReadMoment(CValue(event->GetProperty("SetDate")), day, record.start_date, record.start_time);
    ReadMoment(CValue(event->GetProperty("FirstEndTime")), first, record.end_date,
               record.end_time);
  } else {
    ReadMoment(CValue(event->GetProperty("SetTime")), day, record.start_date, record.start_time);
    ReadMoment(CValue(event->GetProperty("SetDate")), day, record.start_date, record.start_time);
    ReadMoment(CValue(event->GetProperty("EndTime")), day, record.end_date, record.end_time);
  }

  const CUString type = event->GetProperty("Type").AsUString();
  record.repeat_day = event->GetProperty("Day").AsInt();
  if (record.banner == 0 && !type.IsEmpty()) record.repeat_type = RepeatTypeOfName(type);
  if (record.repeating != 0) {
    record.has_limit = event->GetProperty("Limit").IsEmpty() ? 0 : 1;
    if (record.has_limit != 0) record.limit_date = event->GetProperty("LimitDate").AsDate();
    // Only a series saved with its creator's zone names one: an older
    // series without it keeps the text it always had.
    if (!CValue(event->GetProperty("CreatorLocalZone")).GetTrimmedText().empty()) {
      record.zone = event->GetProperty("ZoneText").AsText();
    }
  }
  record.private_flag = event->GetProperty("Private").AsInt() != 0 ? 1 : 0;
  CollectAttendees(event, record);
  return WriteVCalendar(record, text);
}
