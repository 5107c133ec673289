// CVCalendar: the vCalendar reader of web mail. It takes the text/calendar
// part of a received mail, reads the properties of the part's first
// VCALENDAR block and fills an event values record (vcalendar_writer.h)
// from them, for the schedule's entry page: as its query text
// (BuildEntryUrl) or as request parameters ("OutputVCalendarValues").
//
// Use: OpenMailPart, Parse, then OutputValues or BuildEntryUrl as often as
// wanted. The reader owns its line records and attendee names; the mail
// record and its part object are borrowed and outlive it.
//
// Reading follows what the writer writes and what other programs write as
// far as these rules go: quoted-printable soft breaks are joined, a line is
// cut at its first ':' into head and value and the head at ';' into the
// property name and parameters, "\n" in a value is a line break, and
// values marked quoted-printable or base64 are decoded. Date-times take
// the 16 characters and the CR of the writer's lines ("...T090000Z" and
// CR LF); a date alone needs VALUE=DATE. An iCalendar text (VERSION:2.0,
// what other calendar programs send as invitations) is read by RFC 5545:
// a UTC time ("Z"), a time of a TZID's zone and a floating time (the
// recipient's) each become the instant they name, in the server zone as
// the vCalendar's times are; a date (VALUE=DATE) stays that date, an
// all-day event's exclusive DTEND its last day; only the first VEVENT's
// properties count, so that its VTIMEZONE's and alarms' lines give no
// start.
//
// A series that names its zone (X-ZQ-TZID, a tz name or a POSIX text the
// system keeps as it is) is offered in that zone: its first date, weekday,
// times and last date are the series' own there, the recipient's time of
// the first occurrence beside them, so that the copy saved in that zone
// has every occurrence at the sender's instants. A series without one is
// offered on the recipient's days.
#ifndef MODULES_MAIL_VFORMATS_VCALENDAR_H_
#define MODULES_MAIL_VFORMATS_VCALENDAR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/objects/date_time.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

class CMail;
class CMailPartObject;
struct CVCalendarWriter;

// The parsed values of a VCALENDAR block.
struct CVCalendarValues {
  CValue repeat_code;  // integer, null without X-ZQ-DTLOOP-START
  CValue loop_end;     // date-time, null without a readable X-ZQ-DTLOOP-END
  CValue start;        // date-time
  CValue end;          // date-time
  CUString event;
  CUString summary;
  CUString description;
  CValue class_text;   // text
  std::string zone;    // X-ZQ-TZID when it is a usable zone text, else empty
};

class CVCalendar {
 public:
  struct Parameter {
    std::string name;
    std::string value;
  };
  struct Line {
    std::string name;  // up to the head's first ';', else the head with its ':'
    std::vector<Parameter> parameters;
    bool has_value = false;
    std::string value;  // decoded; a CR of the line end stays at its end
    std::string raw;
  };

  CVCalendar() = default;

  // 0 for user id 0. Otherwise the mail's source is looked for in the
  // user's personal file area and the part object at `part_id` (a
  // position among the message's parts, -1 the whole message, for a
  // calendar sent as the mail's only part) is selected: 1 when its MIME type
  // is text/calendar; 501 for another type or a part the mail lacks.
  int32_t OpenMailPart(int32_t user_id, CMail* mail, int32_t part_id);
  // Reads the selected part's decoded body; 1 when a line of a VCALENDAR
  // block was read.
  int32_t Parse();
  // The same on a body, with the value of the part's
  // Content-Transfer-Encoding header (empty when it has none).
  int32_t ParseBody(std::string_view body, std::string_view transfer_encoding);
  // Fills the record from the parsed values; 0 (record untouched) unless a
  // part was selected and parsed.
  int32_t OutputValues(CVCalendarWriter& record) const;
  // The query text of the schedule's entry page,
  // "id=..&gid=..&date=da.Y.M.D&bdate=da.Y.M.D&RP=..&bn=..": 1 when the
  // start has a valid date; 0 (out unchanged) without a current user or
  // start date.
  int32_t BuildEntryUrl(std::string& out) const;

  const std::vector<Line>& GetLines() const { return lines_; }
  const CVCalendarValues& GetValues() const { return values_; }
  const std::vector<CUString>& GetAttendees() const { return attendees_; }

 private:
  void CollectAttendees();
  void ApplyProperties();
  // An iCalendar text (VERSION:2.0) is read by its own rules: its times
  // carry their zones (UTC, a TZID, floating as the recipient's), its
  // dates are dates, and only the first event's properties count.
  bool IsICalendar() const;
  void ApplyICalendarProperties();
  // A series with its zone: the record's start, end, repeat day and limit
  // become the zone's own, the recipient's start and end kept beside them.
  void OfferInSeriesZone(CVCalendarWriter& record) const;

  int32_t part_selected_ = 0;
  int32_t parsed_ = 0;
  int32_t user_id_ = 0;
  CMail* mail_ = nullptr;
  CMailPartObject* part_ = nullptr;
  CVCalendarValues values_;
  std::vector<Line> lines_;
  std::vector<CUString> attendees_;
};

// Reads a DTSTART, DTEND or X-ZQ-DTLOOP-END value (with the CR of its line
// end) into `out`: 1 when it gave a valid date-time, a valid date (date
// alone) or a valid time (a value of "00000000T..."). A value holding "-"
// is refused, and so is one that is neither a date alone nor 17
// characters, unless it holds "VALUE=DATE".
int32_t ParseVCalendarDateTime(std::string_view value, CDateTime& out, bool date_only);

// A repeat code as the kind, the fine type and the day (see the table in
// the source); a null code gives kind -1 and leaves the others.
void DecodeRepeatCode(const CValue& code, int32_t& kind, int32_t& type, int32_t& day);
bool IsBannerCode(const CValue& code);
bool IsRepeatingCode(const CValue& code);
// CLASS is "PRIVATE" without regard to case.
bool IsPrivateClass(const CValue& class_text);

#endif  // MODULES_MAIL_VFORMATS_VCALENDAR_H_
