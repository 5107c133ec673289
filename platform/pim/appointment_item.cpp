/*
 * Turns one calendar file's lines into an appointment and back, and serves edits to it, its
 * recurrence pattern and its single occurrences. Parse sorts the lines into fields, pattern,
 * exceptions by original day, and kept lines that Serialize writes back. Times are wall-clock
 * seconds in zone_, with the empty name for the local zone, and become UTC or TZID text only on
 * writing. Pattern objects edit the series' own data, while an occurrence is a copy that reaches
 * the series through its Save or Delete, which then save the whole series.
 */
#include "platform/pim/appointment_item.h"

#include <cctype>
#include <map>

#include "platform/files/file_system.h"
#include "platform/pim/pim_error.h"
#include "platform/pim/zone_component.h"
#include "platform/time/time_zone.h"

namespace platform::pim {

namespace {

// Durations are held in seconds, but the item's Duration and SetDuration speak in minutes.
constexpr int64_t kSecondsPerMinute = 60;

std::string Upper(std::string_view text) {
  std::string out(text);
  // std::toupper is undefined for negative values, so each char goes through unsigned char first;
  // bytes above 127 would otherwise be negative where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The result is never negative for a positive b, unlike plain %. A start at 23:00 and an end at
// 00:30 give 1800 - 82800 = -81000, which becomes 5400, an hour and a half.
int64_t Modulo(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// An iCalendar DURATION ("P1D", "-PT1H30M", "P2W"), in seconds.
std::optional<int64_t> ParseDuration(std::string_view text) {
  // Sums number and unit pairs: "P1DT2H" gives 86400 + 7200 = 93600. A leading minus negates the
  // whole sum.
  int64_t sign = 1;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  if (i >= text.size() || text[i++] != 'P') return std::nullopt;
  int64_t total = 0, number = 0;
  bool have_number = false, any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // The test comes before the next digit is added, so a number stays below about a billion and
      // its product with the week's 604800 seconds fits easily in 64 bits.
      if (number > 100000000) return std::nullopt;
      number = number * 10 + (c - '0');
      have_number = true;
      continue;
    }
    // T is skipped without a note of it, since M can then only mean minutes: a duration has no
    // months.
    if (c == 'T') continue;
    if (!have_number) return std::nullopt;
    const int64_t unit = c == 'W' ? 7 * kSecondsPerDay : c == 'D' ? kSecondsPerDay : c == 'H' ? 3600
                       : c == 'M' ? 60 : c == 'S' ? 1 : 0;
    if (unit == 0) return std::nullopt;
    total += number * unit;
    number = 0;
    have_number = false;
    any = true;
  }
  // A bare "P" and digits without a unit, as in "P15", are both refused.
  if (!any || have_number) return std::nullopt;
  return sign * total;
}

// The zones a file's TZIDs name: a database name where one stands for the
// TZID, else the rules of the file's VTIMEZONE of it.
class FileZones {
 public:
  // Only the pointer is held, so the component's lines must outlive this object and stay in place.
  // A second component with the same TZID replaces the first.
  void Add(const std::string& tzid, const std::vector<ContentLine>* component) { components_[tzid] = component; }
  std::string NameOf(const std::string& tzid) const {
    static const std::vector<ContentLine> kNone;
    const auto found = components_.find(tzid);
    return ZoneNameOfTzid(tzid, found != components_.end() ? *found->second : kNone);
  }
  // The database name wins over the file's own rules, so those are used only when NameOf finds no
  // name. No value comes back for a TZID that has neither.
  std::optional<int64_t> Instant(LocalTime wall, const std::string& tzid) const {
    const std::string name = NameOf(tzid);
    if (!name.empty()) return UtcFromZone(wall, name);
    const auto found = components_.find(tzid);
    if (found == components_.end()) return std::nullopt;
    return UtcFromZoneComponent(*found->second, wall);
  }

 private:
  std::map<std::string, const std::vector<ContentLine>*> components_;
};

// A DATE or DATE-TIME value as a wall-clock time of `zone` ("" the local
// zone): a UTC time and one of another zone (named, or by the file's
// VTIMEZONE) are turned into it, a floating time (or one of a TZID that
// neither explains) is a local time. A date stays the date it is.
std::optional<LocalTime> ZonedTime(std::string_view value, const std::string& tzid, const std::string& zone,
                                   const FileZones& zones, bool* is_date) {
  // The Z is cut off before parsing, so the parsed wall-clock value is already the UTC instant and
  // is used as such below.
  const bool utc = !value.empty() && (value.back() == 'Z' || value.back() == 'z');
  if (utc) value.remove_suffix(1);
  bool date = false;
  const auto wall = ParseICalTime(value, "", &date);
  if (!wall) return std::nullopt;
  *is_date = date;
  // A date must not pass through UTC: midnight shifted by an offset could land on the neighbouring
  // day.
  if (date) return wall;
  std::optional<int64_t> instant;
  if (utc) {
    instant = *wall;
  } else if (!tzid.empty()) {
    const std::string name = zones.NameOf(tzid);
    // A time already in the wanted zone is returned as written, without a detour through UTC that
    // could alter a time falling in a clock change.
    if (!name.empty() && name == zone) return wall;
    instant = zones.Instant(*wall, tzid);
  } else if (zone.empty()) {
    return wall;
  }
  // Reached by a floating time when a named zone is wanted, and by a TZID nothing explains. Both
  // are read as local time and then moved: with the local zone at UTC+1 and the target at UTC-5,
  // 12:00 becomes 11:00 UTC and then 06:00.
  if (!instant) {
    if (zone.empty()) return wall;
    instant = UtcFromZone(*wall, "");
    if (!instant) return wall;
  }
  const auto t = ZoneFromUtc(*instant, zone);
  return t ? t : wall;
}

// Adds to ZonedTime what only the whole line tells: its TZID, and a VALUE=DATE parameter, which
// marks the value as a date. An unreadable value gives no time and is_date false.
std::optional<LocalTime> LineTime(const ContentLine& line, const std::string& zone, const FileZones& zones,
                                  bool* is_date) {
  bool date = false;
  auto t = ZonedTime(line.value, line.Param("TZID"), zone, zones, &date);
  if (t && line.Param("VALUE") == "DATE") date = true;
  *is_date = date;
  return t;
}

// How a file writes the times of an appointment whose times are wall-clock
// times of `zone` ("" the local zone): in the named zone with its
// VTIMEZONE where one can be made (the local zone under its name), else as
// UTC. Floating times are never written: a reader in another zone would
// put them at other instants.
class TimeForm {
 public:
  // An empty zone is written under the machine's own zone name. If no VTIMEZONE text can be made
  // for the name it is cleared, which switches Line to UTC, so a TZID is not written without its
  // definition.
  explicit TimeForm(const std::string& zone) : zone_(zone) {
    written_zone_ = zone.empty() ? OwnZoneName() : zone;
    if (!written_zone_.empty() && ZoneComponentText(written_zone_).empty()) written_zone_.clear();
  }
  // The zone the lines name, "" when they are UTC.
  const std::string& WrittenZone() const { return written_zone_; }
  std::string Line(std::string_view name, LocalTime t, bool all_day) const {
    // Only the day of t counts here; its time of day is dropped.
    if (all_day) return std::string(name) + ";VALUE=DATE:" + FormatICalDate(DayOf(t));
    if (!written_zone_.empty())
      return std::string(name) + ";TZID=" + QuoteParam(written_zone_) + ":" + FormatICalDateTime(t);
    return std::string(name) + ":" + UtcText(t);
  }
  // Converts from zone_, not written_zone_, so it also works when the named form was given up.
  std::string UtcText(LocalTime t) const {
    const auto instant = UtcFromZone(t, zone_);
    return FormatICalDateTime(instant ? *instant : t) + "Z";
  }

 private:
  // A reference, so the string given to the constructor must outlive the form; Serialize passes
  // the item's own zone_.
  const std::string& zone_;
  std::string written_zone_;
};

// Null for 0 makes AppendEventFields leave the CLASS line out.
const char* ClassText(int sensitivity) {
  switch (sensitivity) {
    case 1: return "X-PERSONAL";
    case 2: return "PRIVATE";
    case 3: return "CONFIDENTIAL";
    default: return nullptr;
  }
}

// One VEVENT's lines: the ones the model reads go into `fields`, the
// others (nested components whole) into `kept`.
struct EventLines {
  // The pointers lead into the vector passed to Parse, so an EventLines is good only while that
  // vector lives unchanged. For the single-line members a repeated property replaces the earlier
  // one; only kept holds copies.
  std::string uid;
  // Null marks an event that is not a changed occurrence; Parse picks the series by this.
  const ContentLine* recurrence_id = nullptr;
  const ContentLine* dtstart = nullptr;
  const ContentLine* dtend = nullptr;
  const ContentLine* duration = nullptr;
  std::vector<const ContentLine*> rules;    // RRULE, RDATE, EXRULE
  std::vector<const ContentLine*> exdates;
  std::vector<const ContentLine*> texts;    // SUMMARY, DESCRIPTION, LOCATION, CLASS
  std::vector<const ContentLine*> user_properties;
  std::vector<ContentLine> kept;
};

// Only fields that have a line are overwritten. Parse relies on this for a changed occurrence,
// which starts as a copy of the series and so inherits the texts it does not name.
void ReadTexts(const EventLines& event, EventFields* fields) {
  for (const ContentLine* line : event.texts) {
    if (line->name == "SUMMARY") fields->subject = UnescapeText(line->value);
    else if (line->name == "DESCRIPTION") fields->body = UnescapeText(line->value);
    else if (line->name == "LOCATION") fields->location = UnescapeText(line->value);
    else if (line->name == "CLASS") {
      const std::string value = Upper(line->value);
      // The inverse of ClassText; PUBLIC and unknown classes alike read as 0.
      fields->sensitivity = value == "X-PERSONAL" ? 1 : value == "PRIVATE" ? 2 : value == "CONFIDENTIAL" ? 3 : 0;
    }
  }
}

// Start, all-day and duration in the zone; false without a readable DTSTART.
bool ReadTimes(const EventLines& event, const std::string& zone, const FileZones& zones, EventFields* fields) {
  // Nothing in fields changes before the start has been read, so on false the caller's earlier
  // values stay. Parse counts on this for occurrences without a DTSTART of their own.
  bool is_date = false;
  if (!event.dtstart) return false;
  const auto start = LineTime(*event.dtstart, zone, zones, &is_date);
  if (!start) return false;
  fields->start = *start;
  fields->all_day = is_date;
  // The default when no end is given or it cannot be read: a date lasts one day, a timed event no
  // time at all.
  int64_t duration = is_date ? kSecondsPerDay : 0;
  bool end_is_date = false;
  // DTEND comes first; a DURATION is looked at only when there is no DTEND line.
  if (event.dtend) {
    if (auto end = LineTime(*event.dtend, zone, zones, &end_is_date)) duration = *end - *start;
  } else if (event.duration) {
    if (auto d = ParseDuration(event.duration->value)) duration = *d;
  }
  // The end must stay within the four-digit years the files hold.
  const LocalTime last = MakeLocalTime(9999, 12, 31, 23, 59, 59);
  // Capping the duration rather than adding it to the start keeps the end in range; a negative
  // one, from an end before the start, becomes 0.
  if (duration > last - *start) duration = last - *start;
  fields->duration = duration < 0 ? 0 : duration;
  return true;
}

void AppendEventFields(std::string* out, const EventFields& f, const TimeForm& form) {
  AppendFolded(out, form.Line("DTSTART", f.start, f.all_day));
  if (f.all_day) {
    // Rounds up to whole days, with at least one: 25 hours are 90000 seconds, and (90000 + 86399)
    // / 86400 gives 2. DTEND of a date is exclusive, so a one-day event on the 5th ends on the
    // 6th.
    const int64_t days = f.duration <= 0 ? 1 : (f.duration + kSecondsPerDay - 1) / kSecondsPerDay;
    AppendFolded(out, form.Line("DTEND", (DayOf(f.start) + days) * kSecondsPerDay, true));
  } else {
    AppendFolded(out, form.Line("DTEND", f.start + f.duration, false));
  }
  if (!f.subject.empty()) AppendFolded(out, "SUMMARY:" + EscapeText(f.subject));
  if (!f.body.empty()) AppendFolded(out, "DESCRIPTION:" + EscapeText(f.body));
  if (!f.location.empty()) AppendFolded(out, "LOCATION:" + EscapeText(f.location));
  if (const char* cls = ClassText(f.sensitivity)) AppendFolded(out, std::string("CLASS:") + cls);
}

// The files hold years 0000 to 9999.
void CheckTime(LocalTime t) {
  if (t < MakeLocalTime(0, 1, 1) || t > MakeLocalTime(9999, 12, 31, 23, 59, 59))
    ThrowPimError(kInvalidArgument, "The time lies outside the years 0 to 9999.");
}

}  // namespace

AppointmentItem::AppointmentItem(const std::shared_ptr<FolderState>& folder)
    : Item(ItemKind::kAppointment, folder) {
  uid_ = NewUid();
  // A new appointment starts at the next half hour, as the desktop PIM's do.
  const LocalTime now = LocalFromUtc(CurrentFileTime().seconds);
  // Always moves forward, even from an exact half hour: 10:10 and 10:00 both give 10:30. Parse and
  // MakeOccurrence overwrite this start and the new UID.
  fields_.start = (now / 1800 + 1) * 1800;
}

// The setters call this before they store anything, so an item that is no longer live fails with
// its fields untouched. changed_ later decides whether an occurrence's Save has anything to write.
void AppointmentItem::Change() {
  CheckLive();
  changed_ = true;
}

const std::string& AppointmentItem::Subject() const { CheckLive(); return fields_.subject; }
void AppointmentItem::SetSubject(std::string_view text) { Change(); fields_.subject = std::string(text); }
const std::string& AppointmentItem::Body() const { CheckLive(); return fields_.body; }
void AppointmentItem::SetBody(std::string_view text) { Change(); fields_.body = std::string(text); }
const std::string& AppointmentItem::Location() const { CheckLive(); return fields_.location; }
void AppointmentItem::SetLocation(std::string_view text) { Change(); fields_.location = std::string(text); }
int AppointmentItem::Sensitivity() const { CheckLive(); return fields_.sensitivity; }

void AppointmentItem::SetSensitivity(int sensitivity) {
  if (sensitivity < 0 || sensitivity > 3) ThrowPimError(kInvalidArgument, "Sensitivity is 0 to 3.");
  Change();
  fields_.sensitivity = sensitivity;
}

bool AppointmentItem::AllDayEvent() const { CheckLive(); return fields_.all_day; }

// Switching it on moves the start back to midnight and leaves the duration alone;
// AppendEventFields rounds that to whole days on writing. Switching it off does not bring the old
// time back.
void AppointmentItem::SetAllDayEvent(bool all_day) {
  Change();
  fields_.all_day = all_day;
  if (all_day) fields_.start = DayOf(fields_.start) * kSecondsPerDay;
}

LocalTime AppointmentItem::Start() const {
  CheckLive();
  if (!recurring_ || pattern_.type == kUnsupportedRule) return fields_.start;
  // The pattern's start day need not match its rule. A rule for Mondays whose start day is a
  // Wednesday answers the following Monday, at the time of day in fields_.start. Deleted
  // occurrences are not considered.
  const auto first = NextOccurrence(pattern_, pattern_.start_day);
  return (first ? *first : pattern_.start_day) * kSecondsPerDay + SecondOfDay(fields_.start);
}

// The duration stays, so the end moves along and must be checked too. Both checks run before
// anything changes.
void AppointmentItem::SetStart(LocalTime start) {
  CheckTime(start);
  CheckTime(start + fields_.duration);
  Change();
  fields_.start = start;
  // For a series, the pattern's start day and the day of fields_.start must stay the same;
  // SetPatternStartDate keeps them together from the other side.
  if (recurring_) pattern_.start_day = DayOf(start);
}

LocalTime AppointmentItem::End() const { return Start() + fields_.duration; }

void AppointmentItem::SetEnd(LocalTime end) {
  CheckTime(end);
  Change();
  if (recurring_) {
    // A series' End says only when each occurrence ends.
    const int64_t span = end - Start();
    // An all-day span is cut to whole days, so 36 hours become one day, and an end at or before
    // the start also gives one day. A timed series looks only at the clock times: 23:00 to 00:30
    // is 5400 seconds whatever date end carries, and equal times give 0.
    fields_.duration = fields_.all_day ? (span > 0 ? span / kSecondsPerDay * kSecondsPerDay : kSecondsPerDay)
                                       : Modulo(SecondOfDay(end) - SecondOfDay(fields_.start), kSecondsPerDay);
    return;
  }
  // An end equal to the start is allowed and gives a duration of 0.
  if (end < fields_.start) ThrowPimError(kInvalidArgument, "The end lies before the start.");
  fields_.duration = end - fields_.start;
}

int64_t AppointmentItem::Duration() const { CheckLive(); return fields_.duration / kSecondsPerMinute; }

void AppointmentItem::SetDuration(int64_t minutes) {
  // This bound, about a hundred years of minutes, comes first so that the multiplication on the
  // next line cannot overflow.
  if (minutes < 0 || minutes > 100LL * 366 * 1440) ThrowPimError(kInvalidArgument, "The duration is out of range.");
  CheckTime(fields_.start + minutes * kSecondsPerMinute);
  Change();
  fields_.duration = minutes * kSecondsPerMinute;
}

bool AppointmentItem::IsRecurring() const { CheckLive(); return recurring_; }

const std::string& AppointmentItem::TimeZoneName() const { CheckLive(); return zone_; }

void AppointmentItem::SetTimeZoneName(std::string_view zone) {
  const std::string name(zone);
  // Converting an arbitrary time serves as the test that the zone is known. The appointment's
  // times are not converted: 09:00 stays 09:00 and so becomes another instant. An empty name
  // selects the local zone.
  if (!name.empty() && !UtcFromZone(0, name)) ThrowPimError(kInvalidArgument, "No time zone is called " + name + ".");
  // Occurrences are written inside the series' file with the series' TimeForm, so a zone of their
  // own could not be kept.
  if (master_) ThrowPimError(kFail, "An occurrence keeps the zone of its series.");
  Change();
  zone_ = name;
}

// Counts the events Parse set aside as no part of this series, by their BEGIN lines in
// components_kept_.
int AppointmentItem::OtherEventCount() const {
  CheckLive();
  int count = 0;
  for (const ContentLine& line : components_kept_)
    if (line.name == "BEGIN" && Upper(line.value) == "VEVENT") ++count;
  return count;
}

UserProperties AppointmentItem::GetUserProperties() {
  CheckLive();
  return UserProperties(user_properties_);
}

// Asking for the pattern of a single appointment turns it into a series at once, though only in
// memory until Save. Callers that just want to look should ask IsRecurring first.
std::shared_ptr<RecurrencePattern> AppointmentItem::GetRecurrencePattern() {
  CheckLive();
  if (master_) ThrowPimError(kFail, "An occurrence has no recurrence pattern of its own.");
  if (!recurring_) {
    recurring_ = true;
    changed_ = true;
    const Day day = DayOf(fields_.start);
    const CivilDate date = CivilFromDay(day);
    pattern_ = PatternData();
    // All the settings come from the start day, so a later change of type finds usable values. For
    // the 17th the instance is (17 - 1) / 7 + 1 = 3, the third such weekday of its month.
    pattern_.type = 1;
    pattern_.interval = 1;
    pattern_.mask = 1 << WeekdayOf(day);
    pattern_.day_of_month = date.day;
    pattern_.month_of_year = date.month;
    pattern_.instance = (date.day - 1) / 7 + 1;
    pattern_.start_day = day;
    pattern_.no_end = true;
  }
  // shared_from_this requires that a shared_ptr already owns the item. The pattern object works on
  // this item's data and holds no copy of the rule.
  return std::make_shared<RecurrencePattern>(std::static_pointer_cast<AppointmentItem>(shared_from_this()));
}

void AppointmentItem::ClearRecurrencePattern() {
  CheckLive();
  if (!recurring_) return;
  // Must run while recurring_ and pattern_ are still set, since Start() works the first occurrence
  // out from them. The single appointment then stays where the series began.
  fields_.start = Start();
  recurring_ = false;
  changed_ = true;
  pattern_ = PatternData();
  exceptions_.clear();
}

// An occurrence has no file of its own, so it answers with the identity of its series.
std::string AppointmentItem::EntryID() const { return master_ ? master_->EntryID() : uid_; }

LocalTime AppointmentItem::LastModificationTime() const {
  return master_ ? master_->LastModificationTime() : Item::LastModificationTime();
}

void AppointmentItem::Save() {
  CheckLive();
  if (!master_) {
    Item::Save();
    changed_ = false;
    return;
  }
  // Saving an untouched occurrence must not turn it into an exception, which would stop following
  // later changes to the series.
  if (!changed_) return;
  // An existing entry is reused, so the extra lines it kept from the file survive the new fields.
  // The key is the original day, even if the occurrence has moved.
  ExceptionData& exception = master_->exceptions_[original_day_];
  exception.deleted = false;
  exception.fields = fields_;
  // Writes the whole series, including changes made to the series item that were not saved yet.
  master_->Save();
  changed_ = false;
}

void AppointmentItem::Delete() {
  CheckLive();
  if (!master_) {
    Item::Delete();
    return;
  }
  // The entry stays as a marker, which Serialize writes as an EXDATE; erasing it would bring the
  // occurrence back by the rule.
  ExceptionData& exception = master_->exceptions_[original_day_];
  exception.deleted = true;
  exception.kept.clear();
  master_->Save();
  deleted_ = true;
}

// A pattern object can outlive ClearRecurrencePattern, so its accessors ask here before they touch
// the rule.
void AppointmentItem::CheckPattern() const {
  CheckLive();
  if (!recurring_) ThrowPimError(kFail, "The appointment is not recurring.");
}

// Each call makes a separate copy, so two objects for the same day do not see each other's edits,
// and the one saved last wins. An exception brings its own fields, perhaps on another day; any
// other day takes the series' fields moved to it.
std::shared_ptr<AppointmentItem> AppointmentItem::MakeOccurrence(Day day) {
  auto occurrence = std::make_shared<AppointmentItem>(OwnFolder());
  occurrence->master_ = std::static_pointer_cast<AppointmentItem>(shared_from_this());
  occurrence->original_day_ = day;
  occurrence->uid_ = uid_;
  occurrence->file_name_ = file_name_;
  occurrence->zone_ = zone_;
  const auto it = exceptions_.find(day);
  if (it != exceptions_.end() && !it->second.deleted) {
    occurrence->fields_ = it->second.fields;
  } else {
    occurrence->fields_ = fields_;
    occurrence->fields_.start = day * kSecondsPerDay + SecondOfDay(fields_.start);
  }
  return occurrence;
}

// Expects a newly made item, because the kept lists are appended to and not cleared. False means
// no calendar, no event without a RECURRENCE-ID, or no readable start; some members may already be
// filled by then.
bool AppointmentItem::Parse(const std::vector<ContentLine>& lines) {
  if (lines.empty() || lines.front().name != "BEGIN" || Upper(lines.front().value) != "VCALENDAR") return false;
  std::vector<EventLines> events;
  std::vector<std::vector<ContentLine>> others;  // other components, whole
  for (size_t i = 1; i < lines.size(); ++i) {
    const ContentLine& line = lines[i];
    if (line.name == "END" && Upper(line.value) == "VCALENDAR") break;
    // Dropped because Serialize writes its own VERSION line.
    if (line.name == "VERSION") continue;
    if (line.name == "PRODID") {
      prodid_ = line.value;
      continue;
    }
    if (line.name != "BEGIN") {
      calendar_kept_.push_back(line);
      continue;
    }
    // A component: its lines up to the matching END.
    const std::string component = Upper(line.value);
    // Nesting is counted by BEGIN and END alone, without comparing names. If the matching END is
    // missing, end equals lines.size(), which is why the loops below test that bound too.
    size_t end = i + 1;
    for (int depth = 1; end < lines.size(); ++end) {
      if (lines[end].name == "BEGIN") ++depth;
      if (lines[end].name == "END" && --depth == 0) break;
    }
    if (component == "VTIMEZONE") {
      ZoneComponent zone;
      for (size_t k = i; k <= end && k < lines.size(); ++k) {
        if (zone.tzid.empty() && lines[k].name == "TZID") zone.tzid = lines[k].value;
        zone.lines.push_back(lines[k]);
      }
      zones_kept_.push_back(std::move(zone));
      i = end;
      continue;
    }
    if (component != "VEVENT") {
      others.emplace_back(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(std::min(end + 1, lines.size())));
      i = end;
      continue;
    }
    EventLines event;
    for (size_t k = i + 1; k < end && k < lines.size(); ++k) {
      const ContentLine& l = lines[k];
      if (l.name == "BEGIN") {  // nested (alarms): kept whole
        size_t close = k + 1;
        for (int depth = 1; close < end; ++close) {
          if (lines[close].name == "BEGIN") ++depth;
          if (lines[close].name == "END" && --depth == 0) break;
        }
        for (size_t m = k; m <= close && m < end; ++m) event.kept.push_back(lines[m]);
        k = close;
        continue;
      }
      // DTSTAMP and LAST-MODIFIED are left out because Serialize stamps the series anew; a
      // property not listed here is kept verbatim.
      const std::string& n = l.name;
      if (n == "UID") event.uid = UnescapeText(l.value);
      else if (n == "RECURRENCE-ID") event.recurrence_id = &l;
      else if (n == "DTSTART") event.dtstart = &l;
      else if (n == "DTEND") event.dtend = &l;
      else if (n == "DURATION") event.duration = &l;
      else if (n == "RRULE" || n == "RDATE" || n == "EXRULE") event.rules.push_back(&l);
      else if (n == "EXDATE") event.exdates.push_back(&l);
      else if (n == "SUMMARY" || n == "DESCRIPTION" || n == "LOCATION" || n == "CLASS") event.texts.push_back(&l);
      else if (n == "X-FENWARP-USERPROP") event.user_properties.push_back(&l);
      else if (n == "DTSTAMP" || n == "LAST-MODIFIED") continue;
      else event.kept.push_back(l);
    }
    events.push_back(std::move(event));
    i = end;
  }
  // Taken only after events has stopped growing, since another push_back could move the elements.
  // The first event without a RECURRENCE-ID is the appointment itself.
  const EventLines* series = nullptr;
  for (const EventLines& event : events) {
    if (!event.recurrence_id) {
      series = &event;
      break;
    }
  }
  if (!series) return false;
  // Points into zones_kept_, which must not change from here on.
  FileZones zones;
  for (const ZoneComponent& component : zones_kept_) zones.Add(component.tzid, &component.lines);
  // A timed appointment of a named zone keeps it: its times stay wall-clock
  // times there, and a series follows that zone's summer time.
  zone_.clear();
  if (series->dtstart && series->dtstart->Param("VALUE") != "DATE") {
    const std::string tzid = series->dtstart->Param("TZID");
    // If the TZID leads to no name, zone_ stays empty and ReadTimes turns the times into local
    // ones by the file's VTIMEZONE. This has to be settled before any time is read.
    if (!tzid.empty()) zone_ = zones.NameOf(tzid);
  }
  if (!ReadTimes(*series, zone_, zones, &fields_)) return false;
  if (!series->uid.empty()) uid_ = series->uid;
  ReadTexts(*series, &fields_);
  kept_ = series->kept;
  // A user property that cannot be read goes to kept_, so it is still written back.
  for (const ContentLine* line : series->user_properties)
    if (!ReadUserPropertyLine(*line, user_properties_.get())) kept_.push_back(*line);
  if (!series->rules.empty()) {
    recurring_ = true;
    pattern_.start_day = DayOf(fields_.start);
    // Only a single RRULE fits the pattern. With a second rule, an RDATE or an EXRULE, or a rule
    // ReadRule refuses, all the rule lines are kept as text and written back unchanged.
    const bool one_rule = series->rules.size() == 1 && series->rules[0]->name == "RRULE";
    if (!one_rule || !ReadRule(Upper(series->rules[0]->value), pattern_.start_day, &pattern_, zone_)) {
      pattern_.type = kUnsupportedRule;
      for (const ContentLine* line : series->rules) pattern_.kept_rule.push_back(*line);
    }
  }
  for (const ContentLine* line : series->exdates) {
    // One EXDATE line may list several times. Each is converted to zone_ first, because the
    // exceptions are keyed by the day there.
    for (const std::string& value : SplitEscaped(line->value, ',')) {
      bool is_date = false;
      const auto t = ZonedTime(value, line->Param("TZID"), zone_, zones, &is_date);
      if (t) exceptions_[DayOf(*t)] = ExceptionData();
    }
  }
  for (const EventLines& event : events) {
    if (&event == series) continue;
    bool is_date = false;
    const auto original = event.recurrence_id ? LineTime(*event.recurrence_id, zone_, zones, &is_date) : std::nullopt;
    // A readable RECURRENCE-ID and the series' UID are both needed; further events without a
    // RECURRENCE-ID end up here as well.
    if (!original || event.uid != series->uid) {
      // Not an occurrence of this series: kept as it stands.
      std::vector<ContentLine> whole;
      ContentLine begin, end;
      // Built by parsing, so that the lines carry the raw text that Serialize writes.
      ParseContentLine("BEGIN:VEVENT", &begin);
      ParseContentLine("END:VEVENT", &end);
      whole.push_back(begin);
      for (const ContentLine* l : {event.recurrence_id, event.dtstart, event.dtend, event.duration})
        if (l) whole.push_back(*l);
      for (const auto* group : {&event.rules, &event.exdates, &event.texts, &event.user_properties})
        for (const ContentLine* l : *group) whole.push_back(*l);
      ContentLine uid;
      if (ParseContentLine("UID:" + EscapeText(event.uid), &uid)) whole.push_back(uid);
      whole.insert(whole.end(), event.kept.begin(), event.kept.end());
      whole.push_back(end);
      others.push_back(std::move(whole));
      continue;
    }
    ExceptionData exception;
    exception.deleted = false;
    // Starts as the series' own occurrence on that day, then takes what the event states. With a
    // RECURRENCE-ID on the 10th and a DTSTART on the 11th at 14:00, the entry is keyed by the 10th
    // and starts on the 11th.
    exception.fields = fields_;
    exception.fields.start = DayOf(*original) * kSecondsPerDay + SecondOfDay(fields_.start);
    ReadTimes(event, zone_, zones, &exception.fields);
    ReadTexts(event, &exception.fields);
    exception.kept = event.kept;
    for (const ContentLine* line : event.user_properties) exception.kept.push_back(*line);
    // Runs after the EXDATEs, so a changed occurrence replaces a deletion of the same day.
    exceptions_[DayOf(*original)] = std::move(exception);
  }
  for (auto& component : others) components_kept_.insert(components_kept_.end(), component.begin(), component.end());
  return true;
}

std::string AppointmentItem::Serialize(int64_t now_utc) const {
  const std::string stamp = FormatUtcStamp(now_utc);
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  AppendFolded(&out, "PRODID:" + (prodid_.empty() ? std::string("-//Fenwarp//PIM store//EN") : prodid_));
  for (const ContentLine& line : calendar_kept_) AppendFolded(&out, line.raw);
  const TimeForm form(zone_);
  // All-day events name no zone and need no VTIMEZONE. Otherwise the fresh definition replaces the
  // file's own of the same TZID, skipped below so that it is not defined twice.
  if (!form.WrittenZone().empty() && !fields_.all_day) out += ZoneComponentText(form.WrittenZone());
  for (const ZoneComponent& zone : zones_kept_) {
    if (!fields_.all_day && zone.tzid == form.WrittenZone()) continue;
    for (const ContentLine& line : zone.lines) AppendFolded(&out, line.raw);
  }
  out += "BEGIN:VEVENT\r\n";
  AppendFolded(&out, "UID:" + EscapeText(uid_));
  AppendFolded(&out, "DTSTAMP:" + stamp);
  AppendFolded(&out, "LAST-MODIFIED:" + stamp);
  EventFields series = fields_;
  // iCalendar counts DTSTART as the first occurrence, so it has to be a day the rule really hits
  // and not merely the pattern's start day.
  series.start = Start();
  AppendEventFields(&out, series, form);
  // UNTIL, EXDATE and RECURRENCE-ID all use the series' time of day, since readers match them
  // against the start times of the occurrences.
  const int64_t start_second = SecondOfDay(fields_.start);
  if (recurring_) {
    if (pattern_.type == kUnsupportedRule) {
      for (const ContentLine& line : pattern_.kept_rule) AppendFolded(&out, line.raw);
    } else {
      // UNTIL of a zoned start is a UTC time.
      const std::string until =
          pattern_.no_end || fields_.all_day ? std::string() : form.UtcText(pattern_.end_day * kSecondsPerDay + start_second);
      // For a series at 09:00 in a zone at UTC+1 that ends on the 20th, until is the 20th at
      // 080000Z. It is empty for an endless or all-day series.
      AppendFolded(&out, "RRULE:" + FormatRule(pattern_, fields_.all_day, start_second, until));
    }
    for (const auto& [day, exception] : exceptions_) {
      if (exception.deleted)
        AppendFolded(&out, form.Line("EXDATE", day * kSecondsPerDay + start_second, fields_.all_day));
    }
  }
  AppendUserPropertyLines(&out, *user_properties_);
  for (const ContentLine& line : kept_) AppendFolded(&out, line.raw);
  out += "END:VEVENT\r\n";
  if (recurring_) {
    for (const auto& [day, exception] : exceptions_) {
      if (exception.deleted) continue;
      out += "BEGIN:VEVENT\r\n";
      AppendFolded(&out, "UID:" + EscapeText(uid_));
      // Names the original start, while the exception's own DTSTART below carries the new one. The
      // series' all-day flag decides the form, so that it matches the series' DTSTART.
      AppendFolded(&out, form.Line("RECURRENCE-ID", day * kSecondsPerDay + start_second, fields_.all_day));
      AppendFolded(&out, "DTSTAMP:" + stamp);
      AppendEventFields(&out, exception.fields, form);
      for (const ContentLine& line : exception.kept) AppendFolded(&out, line.raw);
      out += "END:VEVENT\r\n";
    }
  }
  // Whole components with their BEGIN and END lines, so they must follow the last event and not
  // fall inside one.
  for (const ContentLine& line : components_kept_) AppendFolded(&out, line.raw);
  out += "END:VCALENDAR\r\n";
  return out;
}

// The pattern.

int RecurrencePattern::RecurrenceType() const { item_->CheckPattern(); return item_->pattern_.type; }

// Also the way out of a rule kept as text: the kept lines are dropped and the type replaces them.
// Settings that are already there stay; those at 0 are derived from the start day, so the 17th of
// March gives day 17, month 3 and instance 3.
void RecurrencePattern::SetRecurrenceType(int type) {
  item_->CheckPattern();
  if (type != 0 && type != 1 && type != 2 && type != 3 && type != 5 && type != 6)
    ThrowPimError(kInvalidArgument, "The recurrence type is 0, 1, 2, 3, 5 or 6.");
  item_->Change();
  PatternData& p = item_->pattern_;
  const CivilDate start = CivilFromDay(p.start_day);
  p.type = type;
  p.kept_rule.clear();
  if (p.interval < 1) p.interval = 1;
  if (p.mask == 0) p.mask = 1 << WeekdayOf(p.start_day);
  if (p.day_of_month == 0) p.day_of_month = start.day;
  if (p.month_of_year == 0) p.month_of_year = start.month;
  if (p.instance == 0) p.instance = (start.day - 1) / 7 + 1;
}

namespace {

// The other settings apply to a rule the pattern holds; one kept as text
// changes only through a new type.
void CheckSettable(const PatternData& p) {
  if (p.type == kUnsupportedRule)
    ThrowPimError(kFail, "The series has a rule the store keeps as text; set RecurrenceType first.");
}

void CheckRange(int value, int low, int high, const char* what) {
  if (value < low || value > high)
    ThrowPimError(kInvalidArgument, std::string(what) + " must lie between " + std::to_string(low) + " and " +
                                        std::to_string(high) + ".");
}

}  // namespace

int RecurrencePattern::Interval() const { item_->CheckPattern(); return item_->pattern_.interval; }

void RecurrencePattern::SetInterval(int interval) {
  item_->CheckPattern();
  CheckSettable(item_->pattern_);
  CheckRange(interval, 1, 999, "The interval");
  item_->Change();
  item_->pattern_.interval = interval;
}

int RecurrencePattern::DayOfWeekMask() const { item_->CheckPattern(); return item_->pattern_.mask; }

void RecurrencePattern::SetDayOfWeekMask(int mask) {
  item_->CheckPattern();
  CheckSettable(item_->pattern_);
  // One bit per weekday, so 127 is all seven; 0 is refused because it would name no day.
  CheckRange(mask, 1, 127, "The weekday mask");
  item_->Change();
  item_->pattern_.mask = mask;
}

int RecurrencePattern::DayOfMonth() const { item_->CheckPattern(); return item_->pattern_.day_of_month; }

void RecurrencePattern::SetDayOfMonth(int day) {
  item_->CheckPattern();
  CheckSettable(item_->pattern_);
  CheckRange(day, 1, 31, "The day of the month");
  item_->Change();
  item_->pattern_.day_of_month = day;
}

int RecurrencePattern::MonthOfYear() const { item_->CheckPattern(); return item_->pattern_.month_of_year; }

void RecurrencePattern::SetMonthOfYear(int month) {
  item_->CheckPattern();
  CheckSettable(item_->pattern_);
  CheckRange(month, 1, 12, "The month");
  item_->Change();
  item_->pattern_.month_of_year = month;
}

int RecurrencePattern::Instance() const { item_->CheckPattern(); return item_->pattern_.instance; }

void RecurrencePattern::SetInstance(int instance) {
  item_->CheckPattern();
  CheckSettable(item_->pattern_);
  // Five is the highest value the day formula can give: (31 - 1) / 7 + 1 = 5.
  CheckRange(instance, 1, 5, "The instance");
  item_->Change();
  item_->pattern_.instance = instance;
}

LocalTime RecurrencePattern::PatternStartDate() const {
  item_->CheckPattern();
  return item_->pattern_.start_day * kSecondsPerDay;
}

void RecurrencePattern::SetPatternStartDate(LocalTime date) {
  item_->CheckPattern();
  CheckTime(date);
  item_->Change();
  item_->pattern_.start_day = DayOf(date);
  // Moves the appointment's start to the same day and keeps its time, so that the two do not drift
  // apart.
  item_->fields_.start = DayOf(date) * kSecondsPerDay + SecondOfDay(item_->fields_.start);
}

LocalTime RecurrencePattern::PatternEndDate() const {
  item_->CheckPattern();
  if (item_->pattern_.no_end) return MakeLocalTime(4501, 1, 1);
  return item_->pattern_.end_day * kSecondsPerDay;
}

void RecurrencePattern::SetPatternEndDate(LocalTime date) {
  item_->CheckPattern();
  CheckTime(date);
  CheckSettable(item_->pattern_);
  // The start day itself is allowed as the last day.
  if (DayOf(date) < item_->pattern_.start_day)
    ThrowPimError(kInvalidArgument, "The pattern cannot end before it starts.");
  item_->Change();
  item_->pattern_.end_day = DayOf(date);
  item_->pattern_.no_end = false;
}

bool RecurrencePattern::NoEndDate() const { item_->CheckPattern(); return item_->pattern_.no_end; }

void RecurrencePattern::SetNoEndDate(bool no_end) {
  item_->CheckPattern();
  CheckSettable(item_->pattern_);
  item_->Change();
  // An endless series has no end day to fall back on, so it ends on its start day until
  // SetPatternEndDate gives a later one.
  if (!no_end && item_->pattern_.no_end) item_->pattern_.end_day = item_->pattern_.start_day;
  item_->pattern_.no_end = no_end;
}

LocalTime RecurrencePattern::StartTime() const {
  item_->CheckPattern();
  return SecondOfDay(item_->fields_.start);
}

void RecurrencePattern::SetStartTime(LocalTime time) {
  item_->CheckPattern();
  item_->Change();
  // Only the time of day of the argument is used; the day comes from the pattern. The duration
  // stays, so the end time shifts too.
  item_->fields_.start = item_->pattern_.start_day * kSecondsPerDay + SecondOfDay(time);
}

LocalTime RecurrencePattern::EndTime() const {
  item_->CheckPattern();
  // Wraps past midnight: 23:00 plus 90 minutes is 82800 + 5400 = 88200, which gives 1800, or
  // 00:30.
  return Modulo(SecondOfDay(item_->fields_.start) + item_->fields_.duration, kSecondsPerDay);
}

void RecurrencePattern::SetEndTime(LocalTime time) {
  item_->CheckPattern();
  item_->Change();
  // The result is always shorter than a day: an end before the start means the next day, and equal
  // times give 0.
  item_->fields_.duration = Modulo(SecondOfDay(time) - SecondOfDay(item_->fields_.start), kSecondsPerDay);
}

int64_t RecurrencePattern::Duration() const { return item_->Duration(); }
void RecurrencePattern::SetDuration(int64_t minutes) { item_->SetDuration(minutes); }

std::shared_ptr<AppointmentItem> RecurrencePattern::GetOccurrence(LocalTime start) {
  item_->CheckPattern();
  const Day day = DayOf(start);
  const auto it = item_->exceptions_.find(day);
  const bool deleted = it != item_->exceptions_.end() && it->second.deleted;
  // The time must equal the series' own to the second, and the day is the original one even for a
  // moved occurrence. If the 09:00 occurrence of the 10th now starts on the 11th at 14:00, it is
  // still found under the 10th at 09:00.
  if (SecondOfDay(start) != SecondOfDay(item_->fields_.start) || deleted || !OccursOn(item_->pattern_, day))
    ThrowPimError(kNotFound, "The series has no occurrence at " + FormatDateTime(start) + ".");
  return item_->MakeOccurrence(day);
}

Exceptions RecurrencePattern::GetExceptions() const {
  item_->CheckPattern();
  return Exceptions(item_);
}

// Deleted occurrences count as well as changed ones.
int Exceptions::Count() const { return static_cast<int>(item_->exceptions_.size()); }

std::shared_ptr<Exception> Exceptions::Item(int index) const {
  if (index < 1 || index > Count()) ThrowPimError(kBadIndex, "The exception index is out of range.");
  auto it = item_->exceptions_.begin();
  std::advance(it, index - 1);
  // Hands over the day and not an iterator, so the object stays usable when entries are added or
  // removed.
  return std::make_shared<Exception>(item_, it->first);
}

LocalTime Exception::OriginalDate() const {
  return day_ * kSecondsPerDay + SecondOfDay(item_->fields_.start);
}

bool Exception::Deleted() const {
  const auto it = item_->exceptions_.find(day_);
  // An entry that is gone, for instance after ClearRecurrencePattern, answers as deleted, so
  // AppointmentItem refuses it too.
  return it == item_->exceptions_.end() || it->second.deleted;
}

std::shared_ptr<pim::AppointmentItem> Exception::AppointmentItem() const {
  if (Deleted()) ThrowPimError(kNotFound, "A deleted occurrence has no appointment.");
  // Gives a new copy at every call; edits reach the series only when that copy is saved.
  return item_->MakeOccurrence(day_);
}

}  // namespace platform::pim
