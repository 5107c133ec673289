// The vCalendar 1.0 writer of web mail: one event of the office calendar
// as the text that "MakeVCalendar" saves as "schedule.vcs" (text/calendar),
// and CVCalendarWriter, the event values record that the writer reads and
// the reader (vcalendar.h) fills.
//
// What is written, in order: BEGIN:VCALENDAR, PRODID, VERSION,
// BEGIN:VEVENT, UID (the requesting user), DTSTAMP, X-ZQ-EVENT, SUMMARY,
// DESCRIPTION, DTSTART, DTEND, X-ZQ-DTLOOP-START (the repeat code),
// X-ZQ-DTLOOP-END, X-ZQ-TZID (a series' zone, when it has one), CLASS, one ATTENDEE per named attendee, TZ:00:00,
// END:VEVENT, END:VCALENDAR, each line ending in CR LF. Dates and times
// are the server zone's local fields followed by "Z" without any
// conversion to UTC, as the installations that read these files expect.
// Texts are quoted-printable in the local form encoding with CR LF as
// "\n", on one line.
//
// An attendee's name loses CR, LF and '"', and its ':' and ';' become
// blanks: readers cut a line at its first ':' and its parameters at ';',
// so a name could otherwise add parameters or properties.
#ifndef MODULES_MAIL_VFORMATS_VCALENDAR_WRITER_H_
#define MODULES_MAIL_VFORMATS_VCALENDAR_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/objects/date_time.h"
#include "store/objects/u_string.h"
#include "store/time/date.h"
#include "store/time/time_of_day.h"

class CValue;

// The event values. Attendees are copies: for writing, the "Name" and
// "Mail" of user records; when the reader fills the record, the attendee
// names with empty mails.
struct CVCalendarWriter {
  struct Attendee {
    CUString name;
    CUString mail;
  };

  int32_t banner = 0;
  int32_t repeating = 0;
  int32_t user_id = 0;
  CUString event;   // X-ZQ-EVENT
  CUString detail;  // SUMMARY
  CUString memo;    // DESCRIPTION
  CDateTime stamp;  // DTSTAMP
  CDate start_date;
  CTimeOfDay start_time;
  CDate end_date;
  CTimeOfDay end_time;
  // Writing: the repeat type 0 to 9 (kRepeatTypeNames' order) or -1;
  // filled by the reader: the coarse repeat kind.
  int32_t repeat_type = -1;
  // Not written; filled by the reader: the fine repeat type, -1 for none.
  int32_t week_kind = -1;
  int32_t repeat_day = 0;
  int32_t has_limit = 0;
  CDate limit_date;
  int32_t private_flag = 0;
  std::vector<Attendee> attendees;
  // A series' zone (X-ZQ-TZID): written from the series; filled by the
  // reader when the text names a usable one, the start, end and limit
  // then being that zone's wall-clock times and dates.
  std::string zone;
  // Filled by the reader with the zone: the first occurrence in the
  // recipient's own zone, shown beside the series' times.
  CDateTime viewer_start;
  CDateTime viewer_end;
};

// The repeat type of a schedule "Type" text, compared exactly: "day" 0,
// "week" 1, "1stweek" to "lastweek" 3 to 7, "month" 8, "weekday" 9; -1 for
// every other text, "twoweek" included (no code carries it).
int32_t RepeatTypeOfName(const CUString& type);
// The "Type" text of a repeat type 0 to 9 ("twoweek" for 2), else null.
const char* RepeatTypeName(int32_t type);

// The text of the event `event_id` of the office calendar, found by the
// key (a date or date-time whose date counts), for the user `user_id`,
// who is the root's current user. 501 when the event is not found, 14309
// when its "MembersCount" is 0. 1.
int32_t MakeVCalendar(int32_t user_id, int32_t event_id, const CValue& key, CUString& text);
// Replaces `text` with the vCalendar text of the record. 1.
int32_t WriteVCalendar(const CVCalendarWriter& record, CUString& text);
// Appends ";ENCODING=QUOTED-PRINTABLE:" and the encoded value (bytes of
// the local form encoding, ASCII after the encoding). The vCard writer
// writes its values the same way.
void WriteEncodedVCalendarValue(const CUString& value, std::string& out);
// Every CR LF pair of the text becomes backslash and "n".
void EscapeLineBreaks(std::string& text);
// "schedule.vcs".
const char* GetVCalendarFileName();

#endif  // MODULES_MAIL_VFORMATS_VCALENDAR_WRITER_H_
