#include "modules/mail/vformats/vcalendar.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "framework/formats/file_encoding.h"
#include "framework/formats/local_encoding.h"
#include "framework/office/office.h"
#include "modules/mail/mail_office.h"
#include "modules/mail/mail_records.h"
#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/mime/mail_part_object.h"
#include "modules/mail/mime/transfer_encoding.h"
#include "modules/mail/vformats/vcalendar_writer.h"
#include "modules/mail/vformats/vcard_object.h"
#include "modules/mail/vformats/vformat_lines.h"
#include "platform/pim/zone_component.h"
#include "store/base/number_text.h"
#include "store/base/store_errors.h"
#include "store/objects/store_object.h"
#include "store/time/time_zone.h"

namespace {

using vformat::IsBlank;
using vformat::StartsWithNoCase;
using vformat::ValueEncoding;

// The encoding an ENCODING parameter's value names; `current` for others.
ValueEncoding ParameterEncoding(std::string_view value, ValueEncoding current) {
  if (StartsWithNoCase(value, "7bit")) return ValueEncoding::kNone;
  if (StartsWithNoCase(value, "BASE64")) return ValueEncoding::kBase64;
  if (StartsWithNoCase(value, "QUOTED-PRINTABLE")) return ValueEncoding::kQuotedPrintable;
  return current;
}

// Every backslash followed by "n" becomes CR LF.
std::string WithLineBreaks(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The line cut into the property name, the parameters and the value
// (decoded as its ENCODING parameter says).
CVCalendar::Line SplitLine(std::string raw) {
  CVCalendar::Line line;
  const size_t colon = raw.find(':');
  if (colon != std::string::npos) {
    const std::string_view head = std::string_view(raw).substr(0, colon + 1);
    size_t semicolon = head.find(';');
    line.name.assign(head.substr(0, semicolon));
    ValueEncoding encoding = ValueEncoding::kNone;
    while (semicolon != std::string_view::npos) {
      const size_t from = semicolon + 1;
      semicolon = head.find(';', from);
      const std::string_view segment = head.substr(from, semicolon == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : semicolon - from);
      CVCalendar::Parameter parameter;
      const size_t equals = segment.find('=');
      parameter.name.assign(segment.substr(0, equals));
      if (equals != std::string_view::npos) parameter.value.assign(segment.substr(equals + 1));
      if (StartsWithNoCase(parameter.name, "ENCODING")) {
        encoding = ParameterEncoding(parameter.value, encoding);
      }
      line.parameters.push_back(std::move(parameter));
    }
    std::string_view value = std::string_view(raw).substr(colon + 1);
    if (!value.empty()) {
      line.has_value = true;
      while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
      line.value = WithLineBreaks(value);
      // The line's LF; the CR before it stays for the date-time parser.
      if (!line.value.empty()) line.value.pop_back();
      if (encoding == ValueEncoding::kQuotedPrintable) QuotedPrintableDecode(line.value);
      if (encoding == ValueEncoding::kBase64) Base64Decode(line.value);
    }
  }
  line.raw = std::move(raw);
  return line;
}

std::string_view WithoutCr(std::string_view value) {
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  return value;
}

CUString LocalText(std::string_view bytes) {
  CUString text;
  text.SetEncoded(std::string(bytes).c_str(), TextValueCharset(bytes));
  return text;
}

// The leading decimal number of at most `count` characters from `at`.
int NumberAt(std::string_view value, size_t at, size_t count) {
  if (at >= value.size()) return 0;
  const std::string_view digits = value.substr(at, count);
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
  }
  return number;
}

int InRange(int number, int low, int high) { return number >= low && number <= high ? number : 0; }

// A parameter whose name begins with "VALUE" and whose value with "DATE":
// the line's value is a date alone.
bool HasDateValueParameter(const CVCalendar::Line& line) {
  for (const CVCalendar::Parameter& parameter : line.parameters) {
    if (StartsWithNoCase(parameter.name, "VALUE") && StartsWithNoCase(parameter.value, "DATE")) {
      return true;
    }
  }
  return false;
}

// The CN parameter with doubled quotes as one and other quotes dropped.
std::string AttendeeName(const CVCalendar::Line& line) {
  for (const CVCalendar::Parameter& parameter : line.parameters) {
    if (!EqualsNoCase(parameter.name, "CN")) continue;
    std::string name;
    const std::string& value = parameter.value;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] != '"') {
        name += value[i];
      } else if (i + 1 < value.size() && value[i + 1] == '"') {
        name += '"';
        ++i;
      }
    }
    return name;
  }
  return "";
}

// The line's property is `word`: its name is the word, with the colon of a
// line without parameters.
bool NameIs(const CVCalendar::Line& line, std::string_view word) {
  std::string_view name = line.name;
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return EqualsNoCase(name, word);
}

std::string ParameterValue(const CVCalendar::Line& line, std::string_view name) {
  for (const CVCalendar::Parameter& parameter : line.parameters) {
    if (!EqualsNoCase(parameter.name, name)) continue;
    std::string_view value = parameter.value;
    // The last parameter keeps the colon that ends the head.
    if (!value.empty() && value.back() == ':') value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return "";
}

// The part's VTIMEZONEs by their TZIDs, as content lines.
using ZoneComponents = std::map<std::string, std::vector<platform::pim::ContentLine>>;

// A DTSTART or DTEND of an iCalendar text (VERSION:2.0), which every
// current calendar program sends: "...Z" is UTC, a TZID names the zone of
// the wall-clock time, a time without either is the recipient's own
// wall-clock time, and a date alone (VALUE=DATE or eight digits) stays the
// date it is. A time is kept, as the vCalendar's are, in the server zone.
// 1 when the value gave a valid date or date-time.
int32_t ParseICalendarDateTime(const CVCalendar::Line& line, const ZoneComponents& zones, CDateTime& out,
                               bool* date_only) {
  const std::string_view value = WithoutCr(line.value);
  *date_only = HasDateValueParameter(line) || value.size() == 8;
  const bool utc = value.size() == 16 && (value.back() == 'Z' || value.back() == 'z');
  if (!*date_only && value.size() != 15 && !utc) return 0;
  for (size_t i = 0; i < (*date_only ? 8 : 15); ++i) {
    if (i < value.size() && (i == 8 ? value[i] == 'T' : value[i] >= '0' && value[i] <= '9')) continue;
    return 0;
  }
  const int year = InRange(NumberAt(value, 0, 4), 1970, 2038);
  const int month = InRange(NumberAt(value, 4, 2), 1, 12);
  const int day = InRange(NumberAt(value, 6, 2), 1, 31);
  if (*date_only) {
    out.Set(year, month, day, 99, 99, 0, 0);
    return out.date.IsValid() ? 1 : 0;
  }
  out.Set(year, month, day, InRange(NumberAt(value, 9, 2), 0, 23), InRange(NumberAt(value, 11, 2), 0, 59), 0, 0);
  if (!out.IsValid()) return 0;
  std::string zone = utc ? std::string("UTC0") : "";
  const std::string tzid = ParameterValue(line, "TZID");
  if (!utc && !tzid.empty()) {
    // A name of the database (the TZID, a name at its end, the VTIMEZONE's
    // X-LIC-LOCATION), else the VTIMEZONE's own rules (a Windows zone);
    // with neither the time is read as a floating one.
    static const std::vector<platform::pim::ContentLine> kNone;
    const auto found = zones.find(tzid);
    const auto& component = found != zones.end() ? found->second : kNone;
    zone = platform::pim::ZoneNameOfTzid(tzid, component);
    if (zone.empty()) {
      const int64_t wall = platform::pim::MakeLocalTime(out.date.year, out.date.month, out.date.day, out.time.hour,
                                                        out.time.minute);
      if (const auto instant = platform::pim::UtcFromZoneComponent(component, wall)) {
        const int64_t utc_wall = *instant;
        const platform::pim::CivilDate date = platform::pim::CivilFromDay(platform::pim::DayOf(utc_wall));
        const int64_t second = platform::pim::SecondOfDay(utc_wall);
        out.Set(date.year, date.month, date.day, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                0, 0);
        zone = "UTC0";
      }
    }
  }
  // The empty zone is the session's: a floating time is the recipient's.
  ConvertToServerZone(&out, zone);
  return out.IsValid() ? 1 : 0;
}

// b - a for dates at most two days apart; 0 otherwise.
int DaysBetween(const CDate& a, const CDate& b) {
  CDate later = a, earlier = a;
  for (int days = 0; days <= 2; ++days) {
    if (later.Compare(b) == 0) return days;
    if (earlier.Compare(b) == 0) return -days;
    later.NextDay();
    earlier.PrevDay();
  }
  return 0;
}

// Days from the series' own date of its first occurrence to the server
// date of it: the text holds the start in the server zone and the repeat
// day as the series' creator keeps it (a Monday series of Sydney starts on
// a Sunday in UTC), so the own date is the one within a day of the server
// date that falls on that day.
int OwnDateShift(const CDate& server_date, int32_t type, int32_t day) {
  constexpr int32_t kWeek = 1, kLastWeek = 7, kMonth = 8;
  for (int shift : {0, -1, 1}) {
    CDate own = server_date;
    if (shift < 0) own.PrevDay();
    if (shift > 0) own.NextDay();
    if (type >= kWeek && type <= kLastWeek && own.GetDayOfWeek() == day) return -shift;
    if (type == kMonth && day >= 1 && own.day == day) return -shift;
  }
  return 0;
}

// A zone text of a mail: one the system keeps exactly as it is written
// (a tz name or a POSIX text), else none. A text the check would cut or
// refuse names no zone the sender's series repeats in.
std::string MailedZone(std::string_view text) {
  std::string zone(text);
  while (!zone.empty() && IsBlank(zone.back())) zone.pop_back();
  if (zone.empty() || zone.size() > 64) return "";
  std::string checked = zone;
  try {
    CheckZoneText(checked);
  } catch (int) {
    return "";
  }
  return checked == zone ? zone : "";
}

// Fields of the server zone as the wall-clock fields of `zone`, and the
// other way round: the session zone stands in for it for one conversion.
class ZoneAsSession {
 public:
  explicit ZoneAsSession(const std::string& zone) : saved_(GetSessionTimeZone()) {
    SetSessionTimeZone(zone.c_str());
  }
  ~ZoneAsSession() { SetSessionTimeZone(saved_.c_str()); }
  ZoneAsSession(const ZoneAsSession&) = delete;
  ZoneAsSession& operator=(const ZoneAsSession&) = delete;

 private:
  const std::string saved_;
};

CDateTime ServerToZone(const CDateTime& server, const std::string& zone) {
  CDateTime out(server.date, server.time);
  if (!out.IsValid()) return out;
  const ZoneAsSession in_zone(zone);
  ConvertToSessionZone(&out, "");
  return out;
}

CDateTime ZoneToServer(const CDateTime& wall, const std::string& zone) {
  CDateTime out(wall.date, wall.time);
  if (!out.IsValid()) return out;
  ConvertToServerZone(&out, zone);
  return out;
}

}  // namespace

int32_t ParseVCalendarDateTime(std::string_view value, CDateTime& out, bool date_only) {
  if (value.find('-') != std::string_view::npos) return 0;
  size_t offset = 0;
  if (!date_only && value.size() != 17) {
    if (!StrStrNoCase(value, "VALUE=DATE")) return 0;
    const size_t colon = value.find(':');
    offset = colon == std::string_view::npos ? value.size() : colon + 1;
    date_only = true;
  }
  const bool time_only = value.substr(0, 8) == "00000000";
  int year = 0, month = 0, day = 0, hour = 99, minute = 99;
  if (!time_only) {
    year = InRange(NumberAt(value, offset, 4), 1970, 2038);
    month = InRange(NumberAt(value, offset + 4, 2), 1, 12);
    day = InRange(NumberAt(value, offset + 6, 2), 1, 31);
  }
  if (!date_only) {
    hour = InRange(NumberAt(value, offset + 9, 2), 0, 24);
    minute = InRange(NumberAt(value, offset + 11, 2), 0, 60);
  }
  out.Set(year, month, day, hour, minute, 0, 0);
  if (time_only) return out.time.IsValid() ? 1 : 0;
  if (date_only) return out.date.IsValid() ? 1 : 0;
  return out.IsValid() ? 1 : 0;
}

// code               kind  type  day
// 0                  0     0     -1
// 1                  9     9     -1
// 10..69 by tens     1     1, 3, 4, 5, 6, 7 for 1x .. 6x   code % 10
// 101..131           8     8     code - 100
// 199                8     8     0
// other codes > 100  8     8     -1   (1000, the banner, among them)
// any other code     1     -1    -1
void DecodeRepeatCode(const CValue& code, int32_t& kind, int32_t& type, int32_t& day) {
  if (code.IsEmpty()) {
    kind = -1;
    return;
  }
  static constexpr int32_t kWeekTypes[] = {1, 3, 4, 5, 6, 7};
  const int32_t value = code.AsInt();
  if (value == 0 || value == 1) {
    kind = type = value == 0 ? 0 : 9;
    day = -1;
  } else if (value >= 10 && value <= 69) {
    kind = 1;
    type = kWeekTypes[value / 10 - 1];
    day = value % 10;
  } else if (value > 100) {
    kind = type = 8;
    day = value <= 131 ? value - 100 : value == 199 ? 0 : -1;
  } else {
    kind = 1;
    type = -1;
    day = -1;
  }
}

bool IsBannerCode(const CValue& code) { return !code.IsEmpty() && code.AsInt() == 1000; }
bool IsRepeatingCode(const CValue& code) { return !code.IsEmpty() && code.AsInt() != 1000; }

bool IsPrivateClass(const CValue& class_text) {
  return EqualsNoCase(class_text.AsCString(), "PRIVATE");
}

int32_t CVCalendar::OpenMailPart(int32_t user_id, CMail* mail, int32_t part_id) {
  if (user_id == 0) return 0;
  user_id_ = user_id;
  mail_ = mail;
  mail->SetPropertyText("Prefix", "Personal");
  mail->SetPropertyText("Key", std::to_string(user_id).c_str());
  mail->LoadSource();
  // -1 names the whole message: a calendar sent as the mail's only part.
  CMailPartObject* part = part_id == -1 ? &mail->GetPartObject() : mail->GetPartObject().GetAt(part_id);
  if (part == nullptr || !EqualsNoCase(part->GetMIMETypeText(), "text/calendar")) {
    throw kErrorObjectNotFound;
  }
  part_ = part;
  part_selected_ = 1;
  return 1;
}

int32_t CVCalendar::Parse() {
  parsed_ = 0;
  std::string body;
  std::string encoding;
  if (!vformat::ReadPartBody(part_ != nullptr ? part_->GetPart() : nullptr, body, encoding)) return 0;
  return ParseBody(body, encoding);
}

int32_t CVCalendar::ParseBody(std::string_view body, std::string_view transfer_encoding) {
  parsed_ = 0;
  std::vector<std::string> block = vformat::CollectBlock(body, "VCALENDAR", false);
  if (block.empty()) return 0;
  // The part's own transfer encoding decodes no value; it only says which
  // lines continue.
  vformat::JoinSoftBreaks(block, vformat::PartEncoding(transfer_encoding));
  lines_.clear();
  for (std::string& raw : block) lines_.push_back(SplitLine(std::move(raw)));
  CollectAttendees();
  ApplyProperties();
  parsed_ = 1;
  return 1;
}

void CVCalendar::CollectAttendees() {
  attendees_.clear();
  for (const Line& line : lines_) {
    if (EqualsNoCase(line.name, "ATTENDEE")) attendees_.push_back(LocalText(AttendeeName(line)));
  }
}

void CVCalendar::ApplyICalendarProperties() {
  // The zones first: a VTIMEZONE may follow the event.
  ZoneComponents zones;
  std::vector<std::string> components;
  std::vector<platform::pim::ContentLine> zone_lines;
  std::string tzid;
  for (const Line& line : lines_) {
    const std::string value(WithoutCr(line.value));
    const bool begins = NameIs(line, "BEGIN");
    if (begins) components.push_back(value);
    const bool in_zone = std::find_if(components.begin(), components.end(), [](const std::string& c) {
                           return EqualsNoCase(c, "VTIMEZONE");
                         }) != components.end();
    if (in_zone) {
      platform::pim::ContentLine parsed;
      std::string_view raw = line.raw;
      while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
      if (platform::pim::ParseContentLine(raw, &parsed)) zone_lines.push_back(parsed);
      if (components.size() >= 1 && EqualsNoCase(components.back(), "VTIMEZONE") && NameIs(line, "TZID")) tzid = value;
    }
    if (NameIs(line, "END") && !components.empty()) {
      const bool closes_zone = EqualsNoCase(components.back(), "VTIMEZONE");
      components.pop_back();
      if (closes_zone) {
        if (!tzid.empty()) zones[tzid] = std::move(zone_lines);
        zone_lines.clear();
        tzid.clear();
      }
    }
  }
  // The properties of the first event only: a VTIMEZONE's and a VALARM's
  // DTSTART are no start of it, and later events are others.
  components.clear();
  bool ended = false;
  bool end_is_date = false, start_is_date = false;
  for (const Line& line : lines_) {
    if (NameIs(line, "BEGIN")) {
      components.push_back(std::string(WithoutCr(line.value)));
      continue;
    }
    if (NameIs(line, "END")) {
      if (!components.empty() && EqualsNoCase(components.back(), "VEVENT")) ended = true;
      if (!components.empty()) components.pop_back();
      continue;
    }
    if (ended || components.empty() || !EqualsNoCase(components.back(), "VEVENT")) continue;
    CDateTime parsed;
    if (NameIs(line, "DTSTART")) {
      if (ParseICalendarDateTime(line, zones, parsed, &start_is_date) != 0) values_.start.SetDateTime(parsed);
    } else if (NameIs(line, "DTEND")) {
      if (ParseICalendarDateTime(line, zones, parsed, &end_is_date) != 0) values_.end.SetDateTime(parsed);
    } else if (NameIs(line, "SUMMARY")) {
      values_.summary = LocalText(WithoutCr(line.value));
    } else if (NameIs(line, "DESCRIPTION")) {
      values_.description = LocalText(WithoutCr(line.value));
    } else if (NameIs(line, "CLASS")) {
      values_.class_text.SetUString(LocalText(WithoutCr(line.value)));
    }
  }
  // An all-day event's DTEND is the day after its last: the entry form
  // wants the last day itself.
  if (start_is_date && end_is_date && !values_.end.IsEmpty()) {
    CDateTime end = values_.end.AsDateTime();
    const CDateTime start = values_.start.AsDateTime();
    if (end.date.Compare(start.date) > 0 && end.date.PrevDay()) values_.end.SetDateTime(end);
  }
}

bool CVCalendar::IsICalendar() const {
  for (const Line& line : lines_) {
    if (NameIs(line, "VERSION") && WithoutCr(line.value) == "2.0") return true;
  }
  return false;
}

void CVCalendar::ApplyProperties() {
  values_ = CVCalendarValues();
  if (IsICalendar()) {
    ApplyICalendarProperties();
    return;
  }
  const auto date_time = [](const Line& line, bool date_only, CValue& target) {
    CDateTime parsed;
    if (ParseVCalendarDateTime(line.value, parsed, date_only) != 0) target.SetDateTime(parsed);
  };
  for (const Line& line : lines_) {
    const std::string_view name = line.name;
    if (StartsWithNoCase(name, "X-ZQ-DTLOOP-START")) {
      if (line.has_value) values_.repeat_code.SetInt(Atol(line.value.c_str()));
    } else if (StartsWithNoCase(name, "X-ZQ-DTLOOP-END")) {
      date_time(line, false, values_.loop_end);
    } else if (StartsWithNoCase(name, "X-ZQ-TZID")) {
      values_.zone = MailedZone(WithoutCr(line.value));
    } else if (StartsWithNoCase(name, "DTSTART")) {
      date_time(line, HasDateValueParameter(line), values_.start);
    } else if (StartsWithNoCase(name, "DTEND")) {
      date_time(line, HasDateValueParameter(line), values_.end);
    } else if (StartsWithNoCase(name, "X-ZQ-EVENT")) {
      values_.event = LocalText(WithoutCr(line.value));
    } else if (StartsWithNoCase(name, "SUMMARY")) {
      values_.summary = LocalText(WithoutCr(line.value));
    } else if (StartsWithNoCase(name, "DESCRIPTION")) {
      values_.description = LocalText(WithoutCr(line.value));
    } else if (StartsWithNoCase(name, "CLASS")) {
      values_.class_text.SetUString(LocalText(WithoutCr(line.value)));
    }
  }
}

int32_t CVCalendar::OutputValues(CVCalendarWriter& record) const {
  if (part_selected_ == 0 || user_id_ == 0 || mail_ == nullptr || part_ == nullptr ||
      parsed_ == 0) {
    return 0;
  }
  record.banner = IsBannerCode(values_.repeat_code) ? 1 : 0;
  record.repeating = IsRepeatingCode(values_.repeat_code) ? 1 : 0;
  record.event = values_.event;
  record.detail = values_.summary;
  record.memo = values_.description;

  const CDateTime start = values_.start.AsDateTime();
  CDateTime session_start(start.date, start.time);
  if (start.IsValid()) ConvertToSessionZone(&session_start, "");
  record.start_date = session_start.date;
  record.start_time = session_start.time;

  // Only whole date-times are converted: the conversion reads fields
  // without a time stamp as the present moment.
  const CDateTime end = values_.end.AsDateTime();
  CDateTime taken(end.date, end.time);
  if (end.IsValid()) {
    ConvertToSessionZone(&taken, "");
  } else if (!end.date.IsValid() && end.time.IsValid()) {
    // A lone end time belongs to the start's day.
    taken = CDateTime(start.date, end.time);
    if (taken.IsValid()) ConvertToSessionZone(&taken, "");
  }
  record.end_date = taken.date;
  record.end_time = taken.time;

  DecodeRepeatCode(values_.repeat_code, record.repeat_type, record.week_kind, record.repeat_day);
  const CDateTime& loop_end = values_.loop_end.AsDateTime();
  record.has_limit = loop_end.IsValid() ? 1 : 0;
  record.limit_date = loop_end.date;
  // A series is offered on the recipient's days: its repeat day moves with
  // its first date, which the recipient's zone may put a day from the
  // series' own (else a Sydney Monday series would be offered to a reader
  // in UTC as every Monday from a Sunday, each meeting a day late), and its
  // limit, the server date of the last start, becomes the recipient's date
  // of that start.
  if (record.repeating != 0 && start.IsValid() && record.repeat_day >= 0) {
    constexpr int32_t kWeek = 1, kLastWeek = 7, kMonth = 8;
    const int shift =
        OwnDateShift(start.date, record.week_kind, record.repeat_day) + DaysBetween(start.date, session_start.date);
    if (shift != 0 && record.week_kind >= kWeek && record.week_kind <= kLastWeek) {
      record.repeat_day = ((record.repeat_day + shift) % 7 + 7) % 7;
    } else if (shift != 0 && record.week_kind == kMonth && record.repeat_day >= 1) {
      const int32_t day = record.repeat_day + shift;
      if (day >= 1 && day <= 31) record.repeat_day = day;
    }
  }
  if (record.repeating != 0 && start.IsValid() && loop_end.date.IsValid()) {
    CDateTime last(loop_end.date, start.time);
    ConvertToSessionZone(&last, "");
    if (last.date.IsValid()) record.limit_date = last.date;
  }
  if (record.repeating != 0 && !values_.zone.empty() && start.IsValid()) OfferInSeriesZone(record);
  record.private_flag = IsPrivateClass(values_.class_text) ? 1 : 0;
  for (const CUString& name : attendees_) {
    if (!name.IsEmpty()) record.attendees.push_back({name, CUString()});
  }
  return 1;
}

void CVCalendar::OfferInSeriesZone(CVCalendarWriter& record) const {
  const std::string& zone = values_.zone;
  const CDateTime start = values_.start.AsDateTime();
  const CDateTime own_start = ServerToZone(start, zone);
  if (!own_start.IsValid()) return;
  record.zone = zone;
  record.viewer_start = CDateTime(record.start_date, record.start_time);
  record.viewer_end = CDateTime(record.end_date, record.end_time);
  record.start_date = own_start.date;
  record.start_time = own_start.time;
  const CDateTime end = values_.end.AsDateTime();
  if (end.IsValid()) {
    const CDateTime own_end = ServerToZone(end, zone);
    record.end_date = own_end.date;
    record.end_time = own_end.time;
  } else if (!end.date.IsValid() && end.time.IsValid()) {
    const CDateTime own_end = ServerToZone(CDateTime(start.date, end.time), zone);
    record.end_date = own_end.date;
    record.end_time = own_end.time;
  }
  // The repeat day is the series' own, as written.
  DecodeRepeatCode(values_.repeat_code, record.repeat_type, record.week_kind, record.repeat_day);
  // The limit is the server date of the last start: the own date whose
  // occurrence (the series' wall-clock start there) starts on it, which
  // summer time may put an hour from the first one's server time.
  const CDateTime& loop_end = values_.loop_end.AsDateTime();
  if (!loop_end.date.IsValid()) return;
  CDate guess = ServerToZone(CDateTime(loop_end.date, start.time), zone).date;
  if (!guess.IsValid()) return;
  record.limit_date = guess;
  for (int shift : {0, -1, 1}) {
    CDate own = guess;
    if (shift < 0) own.PrevDay();
    if (shift > 0) own.NextDay();
    if (ZoneToServer(CDateTime(own, own_start.time), zone).date.Compare(loop_end.date) == 0) {
      record.limit_date = own;
      return;
    }
  }
}

int32_t CVCalendar::BuildEntryUrl(std::string& out) const {
  COffice& root = mail::Root();
  CScriptObject* user = root.GetCurrentUser();
  if (user == nullptr) return 0;
  CVCalendarWriter record;
  OutputValues(record);
  if (!record.start_date.IsValid()) return 0;
  int32_t group_id = 0;
  if (auto* generic = static_cast<CStoreObject*>(user->GetInterface(kInterfaceNamedLists))) {
    if (CPersistentObject* group = generic->GetRelation("Group")) group_id = group->GetId();
  }
  const CDate& today = root.GetRequestDateTime().date;
  char text[160];
  std::snprintf(text, sizeof text, "id=%d&gid=%d&date=da.%d.%d.%d&bdate=da.%04d.%d.%d&RP=%d&bn=%d",
                root.GetCurrentUserId(), group_id, record.start_date.year, record.start_date.month,
                record.start_date.day, today.year, today.month, today.day, record.repeating,
                record.banner);
  out = text;
  return 1;
}
