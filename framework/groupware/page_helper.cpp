/*
 * Builds the pieces of HTML, the date texts and the layout numbers that are asked for by name.
 * Invoke wraps the argument list and hands it to the helper for that name, while GetProperty
 * answers the body tags and a fixed text. A helper either returns its answer or writes markup
 * straight to standard output and returns Null, so for the writers the order of calls is the order
 * on the page. User, groups and settings come from the root object, and texts of dates follow the
 * current locale. A helper given too few arguments writes nothing and returns Null.
 */
#include "framework/groupware/page_helper.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/formats/file_extension.h"
#include "framework/formats/local_encoding.h"
#include "framework/formats/mime_type.h"
#include "framework/groupware/groupware_office.h"
#include "framework/output/html_output.h"
#include "framework/request/cgi_application.h"
#include "framework/templates/template.h"
#include "framework/templates/template_host.h"
#include "platform/files/standard_output.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

namespace {

// The scale of the time geometry when the call gives none: one hour is 30 pixels, so a minute is
// half a pixel.
constexpr int32_t kPixelsPerHour = 30;
constexpr int32_t kFormatBufferSize = 128;
constexpr const char* kDefaultTheme = "Basic";
// The first placeholder takes the theme word of the image name, the second an extra attribute.
// Nothing separates the second from the attribute before it, so a non-empty handler must bring its
// own leading space.
constexpr const char* kBodyTag =
    "<body link=#0000ff vlink=#0000ff bgcolor=#ffffff background=\"/qrv4v2/bg%s.gif\" "
    "topmargin=0 marginheight=0%s>";

// --- arguments and results -------------------------------------------------------

class Arguments {
 public:
  // A null list counts as zero arguments; Has is then false for every index used here, and list_
  // is never dereferenced.
  explicit Arguments(CValueCollection* list)
      : list_(list), count_(list ? list->GetCount() : 0) {}
  int32_t count() const { return count_; }
  bool Has(int32_t i) const { return i < count_; }
  // An index past the end yields CValue::Null, which lets helpers read optional arguments without
  // testing the count first. Only the upper bound is tested, as the helpers pass fixed indexes
  // from 0 up.
  const CValue& operator[](int32_t i) const { return Has(i) ? list_->Item(i) : CValue::Null; }
  std::string Text(int32_t i) const { return (*this)[i].AsText(); }
  // A flag is on when its integer is not 0; an absent one is off.
  bool Flag(int32_t i) const { return (*this)[i].AsInt() != 0; }

 private:
  CValueCollection* list_;
  int32_t count_;
};

bool IsText(const CValue& value) {
  return value.GetType() == CValue::kUString || value.GetType() == CValue::kText;
}
bool IsTextOrInt(const CValue& value) { return IsText(value) || value.GetType() == CValue::kInt; }

// The answer lives in the one shared CValue::Result, so the reference holds this text only until
// the next TextResult or IntResult. Helpers therefore call it last, in their return statement.
const CValue& TextResult(const std::string& text) {
  CValue::Result.SetText(text.c_str());
  return CValue::Result;
}

// Takes 64 bits so that products of hours and pixels can be formed first and limited here. For
// example 100,000,000 hours at 30 pixels make 3,000,000,000, which is returned as 2147483647
// instead of wrapping round.
const CValue& IntResult(int64_t value) {
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  CValue::Result.SetInt(static_cast<int32_t>(value));
  return CValue::Result;
}

platform::OutputWriter& Out() { return platform::StandardOutput(); }

// --- the request -----------------------------------------------------------------

// The request time in the server zone.
CDateTime RequestDateTime() {
  // Without a root object the page template's root supplies the time; with neither, the
  // default-constructed value is returned as it is.
  CDateTime now;
  if (COffice* root = GetRoot()) {
    now.SetFrom(root->GetRequestDateTime());
  } else if (CTemplate* page = GetPageTemplate(); page && page->GetRoot()) {
    now.SetFrom(page->GetRoot()->GetRequestDateTime());
  }
  return now;
}

// The constant stands in both when there is no program object and when that object has no name, so
// links always get a non-null name.
const char* ProgramFileName() {
  const CCgiApplication* program = GetProgramObject();
  const char* name = program ? program->GetProgramFileName() : nullptr;
  return name ? name : CGroupwareOffice::kProgramFileName;
}

// The cast relies on kInterfaceNamedLists answering with a CStoreObject pointer. A null object,
// such as the current user when nobody is logged in, gives null, so callers test only the result.
CStoreObject* AsStoreObject(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
}

// A relation list of a stored object, or none.
CObjectCollection* RelationList(CScriptObject* object, const char* name) {
  CStoreObject* stored = AsStoreObject(object);
  return stored ? GetObjectCollection(stored->GetRelation(name)) : nullptr;
}

// Falls back to the built-in locale, which is why callers use the result without a null test.
CLocale* Locale() {
  CLocale* locale = GetCurrentLocale();
  return locale ? locale : GetBuiltinLocale();
}

CBrokenDownTime FieldsOf(const CDateTime& date_time, bool with_weekday) {
  CBrokenDownTime fields;
  fields.second = date_time.time.second;
  fields.minute = date_time.time.minute;
  fields.hour = date_time.time.hour;
  fields.day = date_time.date.day;
  fields.month = date_time.date.month;
  // The year is counted from 1900, so 2000 becomes 100, while the month keeps its 1 to 12
  // numbering.
  fields.year = date_time.date.year - 1900;
  const int weekday = date_time.date.GetDayOfWeek();
  // GetDayOfWeek can be negative, when the date has no weekday; 0 takes its place so that the
  // formatter never gets a negative index.
  fields.weekday = with_weekday && weekday >= 0 ? weekday : 0;
  return fields;
}

// The key names a format held by the locale, not a format string. The result is built in a buffer
// of kFormatBufferSize bytes, which bounds the length of any one date text.
std::string FormatBy(const char* key, const CBrokenDownTime& fields) {
  const CLocale* locale = Locale();
  const std::string format = locale->GetFormat(key);
  char buffer[kFormatBufferSize];
  locale->FormatDateTime(buffer, sizeof buffer, format.c_str(), fields);
  return buffer;
}

// The date and time joined in the server zone and shown in the session zone.
CDateTime InSessionZone(const CDate& date, const CTimeOfDay& time) {
  CDateTime out;
  ServerToSessionDateTime(date, time, out);
  return out;
}

// --- the body tag ----------------------------------------------------------------

std::string Theme() {
  COffice* root = GetRoot();
  // Only a logged-in user can have a theme. Where Personal or TopPage is missing the theme stays
  // empty, and the word test further down turns that into the default as well.
  if (!root || !root->GetCurrentUser()) return kDefaultTheme;
  CScriptObject* personal = root->GetObject("Personal");
  CScriptObject* top_page = personal ? personal->GetObject("TopPage") : nullptr;
  std::string theme = top_page ? top_page->GetProperty("ColorLabel").AsText() : "";
  // The theme names an image file; anything but a plain word would let a
  // stored value write into the tag.
  if (theme.empty() || theme.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                               "0123456789_") != std::string::npos) {
    return kDefaultTheme;
  }
  return theme;
}

const CValue& BodyTag(const char* handler) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, kBodyTag, Theme().c_str(), handler);
  return TextResult(buffer);
}

// --- links and fields ------------------------------------------------------------

const CValue& Link(const Arguments& args) {
  // Arguments: text, address, icon, text to follow the link, bold flag. The last three are
  // optional, and the bold flag covers the link text only, not the text that follows.
  if (args.count() < 2) return CValue::Null;
  Out().Write("<a href=\"" + args.Text(1) + "\">");
  const std::string icon = args.Text(2);
  if (!icon.empty()) {
    // An icon starting with a slash is a full path and is kept; any other name is taken from the
    // /qrv4v2/ directory, so "a.gif" becomes "/qrv4v2/a.gif".
    Out().Write(icon[0] == '/' ? "<img src=\"" : "<img src=\"/qrv4v2/");
    Out().Write(icon + "\" border=\"0\" HSPACE=\"1\">");
  }
  if (args.Flag(4)) {
    Out().Write("<b>" + args.Text(0) + "</b>");
  } else {
    Out().Write(args.Text(0));
  }
  Out().Write("</a>");
  if (args.Has(3)) Out().Write(args.Text(3));
  return CValue::Null;
}

const CValue& TextField(const Arguments& args) {
  // Arguments: label, field name, value, required flag, row colour. The flag adds a red star after
  // the label.
  if (args.count() < 3) return CValue::Null;
  // The colour is used as soon as a fifth argument is present; with four or fewer the row has no
  // colour attribute.
  Out().Write(args.count() < 5 ? std::string(" <tr>") : " <tr bgcolor=\"" + args.Text(4) + "\">");
  Out().Write("<td nowrap>" + args.Text(0));
  if (args.Flag(3)) Out().Write("<font color=#ff0000>*</font>");
  // The value stands inside a quoted attribute, so it goes through MarkupText first.
  Out().Write("</td><td nowrap><input type=text name=\"" + args.Text(1) + "\" value=\"" +
              MarkupText(args.Text(2)) + "\" size=40 maxlength=100>");
  Out().Write("</td></tr>\n");
  return CValue::Null;
}

const CValue& GetUserString(const Arguments& args) {
  // Returns markup: "Bob" with "Sales" gives "Bob (Sales)", and a third argument that is not 0
  // makes the name alone bold. Both parts have already passed through MarkupText here, so the
  // caller must not convert them again.
  if (args.count() < 2) return CValue::Null;
  const std::string name = MarkupText(args.Text(0));
  const std::string detail = MarkupText(args.Text(1));
  // Without a name the detail is dropped too, so a lone "(Sales)" is never shown.
  if (name.empty()) return TextResult("");
  const std::string shown = args.Flag(2) ? "<b>" + name + "</b>" : name;
  if (detail.empty()) return TextResult(shown);
  return TextResult(shown + " (" + detail + ")");
}

// --- texts of dates and times ----------------------------------------------------

const CValue& GetTimeString(const Arguments& args) {
  // Arguments: value, short flag, plain-date flag. A bare time gives only the short time; a
  // date-time or timestamp gives a text that depends on how far its day is from today.
  if (args.count() < 1) return CValue::Null;
  const CValue& value = args[0];
  const CDateTime request = RequestDateTime();
  if (value.GetType() == CValue::kTime) {
    // A time alone cannot be moved between zones, since their offset may change with the day, so
    // the day of the request is joined to it.
    const CDateTime shown = InSessionZone(request.date, value.AsTime());
    if (!shown.IsValid()) return CValue::Null;
    return TextResult(FormatBy("TimeShortFormat", FieldsOf(shown, true)));
  }
  if (value.GetType() != CValue::kDateTime && value.GetType() != CValue::kTimeStamp) {
    return CValue::Null;
  }
  const CDateTime given = value.AsDateTime();
  if (!given.IsValid()) return CValue::Null;
  const CDateTime shown = InSessionZone(given.date, given.time);
  // Today must be moved into the session zone as well, or the comparison would mix two calendars.
  // With a server at UTC and a viewer at +9, a request at 20:00 on the 1st falls on the 2nd for
  // the viewer, and so does a value of 16:00 on the 1st, which is then shown as a time only.
  const CDateTime today = InSessionZone(request.date, request.time);
  const CBrokenDownTime fields = FieldsOf(shown, true);
  const int weekday = shown.date.GetDayOfWeek();
  // This test must come before the day name is looked up, because weekday is the index into the
  // locale's list of names.
  if (weekday < 0) return TextResult(FormatBy("DateTimeMiddleFormat", fields));
  if (!args.Flag(1)) return TextResult(FormatBy("DateTimeFullFormat", fields));
  // With the short flag the text carries only what differs from today: the same day gives the
  // time, the same year a short date, and another year a date with its year.
  if (shown.date.Compare(today.date) == 0) return TextResult(FormatBy("TimeShortFormat", fields));
  const std::string day_name = Locale()->GetFormat("AbDay", weekday);
  if (shown.date.year == today.date.year) {
    return TextResult(" " + FormatBy("DateShortFormat", fields) + "(" + day_name + ")");
  }
  const std::string date = FormatBy("DateMiddleFormat", fields);
  // The third argument removes the leading space and the day name for dates of other years only; a
  // date in the current year has returned before it is read.
  if (args.Flag(2)) return TextResult(date);
  return TextResult(" " + date + "(" + day_name + ")");
}

const CValue& GetTimeStringBy(const Arguments& args) {
  // The first argument is the name of a locale format, the second the value; note that this order
  // is the reverse of GetTimeString, where the value comes first.
  if (args.count() < 2) return CValue::Null;
  const CValue& value = args[1];
  if (value.GetType() != CValue::kDateTime && value.GetType() != CValue::kTimeStamp) {
    return CValue::Null;
  }
  // A date-time is fields and stays as it is; a timestamp is an instant,
  // shown in the viewer's zone (the server's while the session has none).
  CDateTime date_time = value.AsDateTime();
  if (value.GetType() == CValue::kTimeStamp) {
    const std::string& session = GetSessionTimeZone();
    // The fields taken from AsDateTime are discarded and rebuilt from the instant, so they belong
    // to the chosen zone and not to the one AsDateTime used.
    date_time.SetNull();
    date_time.SetTimeStampInZone(value.AsTimeStamp(), session.empty() ? GetServerTimeZone() : session);
  }
  // This check follows the zone change, so it judges the fields that will really be formatted. A
  // month outside 1 to 12 gives Null and never reaches the locale.
  if (date_time.date.month < 1 || date_time.date.month > 12 || !date_time.IsValid()) {
    return CValue::Null;
  }
  return TextResult(FormatBy(args.Text(0).c_str(), FieldsOf(date_time, true)));
}

// GetUserTime and GetUserTimeString: the date of the first argument at the
// time of the second, moved into the session zone; false when they are not
// a date and a time.
bool UserDateTime(const Arguments& args, CDateTime& out) {
  if (args.count() < 2) return false;
  const int32_t type = args[0].GetType();
  if (type != CValue::kDate && type != CValue::kDateTime && type != CValue::kTimeStamp) return false;
  if (args[1].GetType() != CValue::kTime) return false;
  // Only the day of the first argument counts. A date-time of the 3rd at 09:00 with a time of
  // 14:30 is taken as the 3rd at 14:30 in the server zone.
  const CDate date = args[0].AsDateTime().date;
  out = InSessionZone(date, args[1].AsTime());
  // The result may be invalid after the move, and out has been written even then, so callers must
  // not use it when this returns false.
  return out.IsValid();
}

const CValue& GetSearchString(const Arguments& args) {
  // Writes dates as month/day/year whatever the locale says, because the text is meant for a
  // search and not for display. The 5th of March gives "3/5/" and the year, and a timestamp adds
  // the time as "9:07". Other types, date-times among them, return their own text.
  if (args.count() < 1) return CValue::Null;
  const CValue& value = args[0];
  char buffer[64];
  if (value.GetType() == CValue::kDate) {
    const CDate& date = value.AsDate();
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", date.month, date.day, date.year);
    return TextResult(buffer);
  }
  if (value.GetType() == CValue::kTimeStamp) {
    const CDateTime& date_time = value.AsDateTime();
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d %d:%02d", date_time.date.month,
                  date_time.date.day, date_time.date.year, date_time.time.hour,
                  date_time.time.minute);
    return TextResult(buffer);
  }
  return TextResult(value.AsText());
}

// --- time geometry ---------------------------------------------------------------

int32_t PixelsPerHour(const Arguments& args, int32_t index) {
  // Only an absent argument gets the default. One that is present but not an integer, even Null,
  // throws kErrorTemplate, where other unfit arguments make the helpers return Null.
  if (!args.Has(index)) return kPixelsPerHour;
  if (args[index].GetType() != CValue::kInt) throw kErrorTemplate;
  return args[index].AsInt();
}

// Hour and minute of an integer hour, a time or a date-time.
bool HourAndMinute(const CValue& value, int64_t& hour, int64_t& minute) {
  // Timestamps are not accepted, so the geometry methods return Null for them. On false, hour and
  // minute keep the values the caller gave them.
  switch (value.GetType()) {
    case CValue::kInt:
      hour = value.AsInt();
      minute = 0;
      return true;
    case CValue::kTime:
    case CValue::kDateTime:
      hour = value.AsTime().hour;
      minute = value.AsTime().minute;
      return true;
    default:
      return false;
  }
}

const CValue& GetTimeTop(const Arguments& args) {
  // Gives the distance from midnight in pixels. At the default scale 9:30 is 9 * 30 + 30 * 30 / 60
  // = 285.
  if (args.count() < 1 || args.count() > 2) return CValue::Null;
  const int64_t pixels = PixelsPerHour(args, 1);
  const CValue& value = args[0];
  if (value.GetType() == CValue::kInt) return IntResult(value.AsInt() * pixels);
  int64_t hour = 0;
  int64_t minute = 0;
  if (!HourAndMinute(value, hour, minute)) return CValue::Null;
  // Multiplying before dividing keeps the part-hour: 30 / 60 alone would be 0 in integers.
  // Fractions of a pixel are cut off, so one minute at 30 pixels adds 0.
  return IntResult(hour * pixels + minute * pixels / 60);
}

const CValue& GetTimeHeight(const Arguments& args) {
  if (args.count() < 2) return CValue::Null;
  // The scale is read only when there are exactly three arguments; with more, the default of 30
  // applies.
  const int64_t pixels = args.count() == 3 ? PixelsPerHour(args, 2) : kPixelsPerHour;
  int64_t start_hour = 0;
  int64_t start_minute = 0;
  int64_t end_hour = 0;
  int64_t end_minute = 0;
  if (!HourAndMinute(args[0], start_hour, start_minute) ||
      !HourAndMinute(args[1], end_hour, end_minute)) {
    return CValue::Null;
  }
  if (end_hour < start_hour || (end_hour == start_hour && end_minute < start_minute)) {
    // An end before the start lies on the next day: the height to midnight.
    return IntResult((24 - start_hour) * pixels - start_minute * pixels / 60);
  }
  // The minute part may be negative and then corrects the hours: 9:45 to 11:15 gives 2 * 30 - 15 =
  // 45. Equal times give 0.
  return IntResult((end_hour - start_hour) * pixels + (end_minute - start_minute) * pixels / 60);
}

// --- selects ---------------------------------------------------------------------

void OpenSelect(const std::string& name, const char* part, const std::string& script) {
  // The field is called name.part, such as "start.Month", so the selects of one date or time share
  // a prefix and arrive as separate form values.
  Out().Write("<select name=\"" + name + "." + part + "\"");
  if (!script.empty()) Out().Write(" onChange=\"" + script + "\"");
  Out().Write(">\n");
}

void CloseSelect() { Out().Write("</select>"); }

void NumberOption(int32_t number, int32_t current) {
  // The submitted value is the bare number while the label is padded, so 5 is sent as "5" and
  // shown as "05". A current value that matches no option, such as -1 for an unset date, marks
  // none as selected.
  Out().Printf("<option value=%d%s%s%d\n", number, number == current ? " selected>" : ">",
               number < 10 ? "0" : "", number);
}

void EmptyOption() { Out().Write("<option value=\"\">--\n"); }

// The date's fields for the date selects: a timestamp's, a date's or a
// date-time's; none for any other value.
CDate SelectDate(const CValue& value) {
  switch (value.GetType()) {
    case CValue::kTimeStamp:
    case CValue::kDate:
    case CValue::kDateTime:
      return value.AsDateTime().date;
    default:
      return CDate();
  }
}

// The counterpart of SelectDate for the time selects. A plain date has no time and gives the
// default one, just as a plain time leaves the date selects unset.
CTimeOfDay SelectTime(const CValue& value) {
  switch (value.GetType()) {
    case CValue::kTimeStamp:
    case CValue::kTime:
    case CValue::kDateTime:
      return value.AsTime();
    default:
      return CTimeOfDay();
  }
}

struct DateSelects {
  std::string name;
  std::string script;
  CDate date;
  bool allow_empty = false;
  // The year select is written only while first_year is below last_year. The defaults leave it
  // out, and so does a range of a single year.
  int32_t first_year = 0;
  int32_t last_year = 0;
};

// The day list runs to 31 for every month, so the selects can send a day that the chosen month
// does not have.
void WriteDayOrMonth(const DateSelects& selects, const char* part, int32_t last, int32_t current) {
  OpenSelect(selects.name, part, selects.script);
  if (selects.allow_empty) EmptyOption();
  for (int32_t i = 1; i <= last; ++i) NumberOption(i, current);
  CloseSelect();
}

void WriteDateSelects(const DateSelects& selects) {
  const CLocale* locale = Locale();
  const int32_t country = locale->country_id();
  // Country ids 840, 124 and 0 put the month before the day; every other id puts the day first.
  // Only the order changes, the field names stay the same.
  const bool month_first = country == 840 || country == 124 || country == 0;
  const CDate& date = selects.date;
  // The null year marks the whole date as unset. Day and month then become -1, which no option
  // from 1 up can match.
  const int32_t day = date.year == CDate::kNullYear ? -1 : date.day;
  const int32_t month = date.year == CDate::kNullYear ? -1 : date.month;
  if (month_first) {
    WriteDayOrMonth(selects, "Month", 12, month);
    Out().Write("/");
    WriteDayOrMonth(selects, "Day", 31, day);
  } else {
    WriteDayOrMonth(selects, "Day", 31, day);
    Out().Write("/");
    WriteDayOrMonth(selects, "Month", 12, month);
  }
  if (selects.first_year >= selects.last_year) return;
  Out().Write("/");
  OpenSelect(selects.name, "Year", selects.script);
  const bool year_set = date.year != CDate::kNullYear;
  const int32_t year = year_set ? date.year : -1;
  // With a range of 2000 to 2010 and a date in 1995, the list starts with 1995 and a dashed line.
  // No option is marked as selected, so a browser shows the first one and saving the form
  // unchanged keeps 1995.
  if (year_set && (year < selects.first_year || year > selects.last_year)) {
    // A year outside the range is kept as the first choice.
    Out().Printf("<option value=%d>%d\n", year, year);
    if (selects.allow_empty) {
      Out().Write("<option value=\"\">----\n");
    } else {
      // Where an empty date is not allowed, the dashed line sends the old year again, so picking
      // it cannot clear the date.
      Out().Printf("<option value=%d>----\n", year);
    }
  } else if (selects.allow_empty) {
    Out().Write("<option value=\"\">----\n");
  }
  for (int32_t y = selects.first_year; y <= selects.last_year; ++y) NumberOption(y, year);
  CloseSelect();
}

struct TimeSelects {
  std::string name;
  std::string script;
  CTimeOfDay time;
  bool allow_empty = false;
  bool up_to_23 = false;
  int32_t minute_step = 1;
  bool seconds = false;
};

void WriteTimeSelects(const TimeSelects& selects) {
  const CLocale* locale = Locale();
  const std::string hour_format = locale->GetFormat("Hour");
  // Without the limit the hours run from 0 to 24, 25 choices, so that a time span can end at
  // midnight of the same day.
  const int32_t last_hour = selects.up_to_23 ? 23 : 24;
  const int32_t hour = selects.time.hour;
  OpenSelect(selects.name, "Hour", selects.script);
  if (selects.allow_empty) EmptyOption();
  for (int32_t h = 0; h <= last_hour; ++h) {
    if (h == 8 && selects.allow_empty) {
      // The empty choice sits just before the working day and is the one
      // shown while no hour is set.
      Out().Printf("<option value=\"\"%s>--\n", hour < 0 || hour > last_hour ? " selected" : "");
    }
    CBrokenDownTime fields;
    fields.hour = h;
    char label[kFormatBufferSize];
    locale->FormatDateTime(label, sizeof label, hour_format.c_str(), fields);
    Out().Printf("<option value=%d%s%s\n", h, h == hour ? " selected>" : ">", label);
  }
  CloseSelect();
  Out().Write(" : ");
  OpenSelect(selects.name, "Minute", selects.script);
  if (selects.allow_empty) EmptyOption();
  // A step of 0 or less would keep the minute loop below from ever reaching 59, so it is raised to
  // 1. A step of 15 offers 00, 15, 30 and 45; a current minute of 20 then matches none of them.
  const int32_t step = selects.minute_step < 1 ? 1 : selects.minute_step;
  for (int32_t m = 0; m <= 59; m += step) NumberOption(m, selects.time.minute);
  CloseSelect();
  if (!selects.seconds) return;
  Out().Write(" : ");
  OpenSelect(selects.name, "Second", selects.script);
  if (selects.allow_empty) EmptyOption();
  for (int32_t s = 0; s <= 59; ++s) NumberOption(s, selects.time.second);
  CloseSelect();
}

// The name must be a text or an integer and the script, when given, a text.
bool SelectArgumentsFit(const Arguments& args, int32_t script_index) {
  if (!IsTextOrInt(args[0])) return false;
  // An empty script is accepted as well as an absent one, so a caller can skip it and still give a
  // later argument, such as the seconds flag of TimeField.
  return !args.Has(script_index) || IsText(args[script_index]) || args[script_index].IsEmpty();
}

const CValue& DateField(const Arguments& args) {
  // Arguments: name, value, allow empty, first year, last year, text to follow, script. The last
  // two are optional.
  if (args.count() < 5 || !SelectArgumentsFit(args, 6)) return CValue::Null;
  DateSelects selects;
  selects.name = args.Text(0);
  selects.script = args.Text(6);
  selects.date = SelectDate(args[1]);
  selects.allow_empty = args.Flag(2);
  selects.first_year = args[3].AsInt();
  selects.last_year = args[4].AsInt();
  WriteDateSelects(selects);
  if (args.Has(5)) Out().Write(args.Text(5));
  return CValue::Null;
}

const CValue& TimeField(const Arguments& args) {
  // Arguments: name, value, allow empty, stop at hour 23, minute step, text to follow, script,
  // seconds flag. The last three are optional.
  if (args.count() < 5 || !SelectArgumentsFit(args, 6)) return CValue::Null;
  TimeSelects selects;
  selects.name = args.Text(0);
  selects.script = args.Text(6);
  selects.time = SelectTime(args[1]);
  selects.allow_empty = args.Flag(2);
  selects.up_to_23 = args.Flag(3);
  selects.minute_step = args[4].AsInt();
  selects.seconds = args.Flag(7);
  WriteTimeSelects(selects);
  if (args.Has(5)) Out().Write(args.Text(5));
  return CValue::Null;
}

const CValue& DateTimeField(const Arguments& args) {
  // Arguments: name, value, allow empty date, allow empty time, stop at hour 23, minute step,
  // first year, last year, text to follow, script. The positions differ from those of DateField
  // and TimeField.
  if (args.count() < 8 || !SelectArgumentsFit(args, 9)) return CValue::Null;
  DateSelects date;
  date.name = args.Text(0);
  date.script = args.Text(9);
  date.date = SelectDate(args[1]);
  date.allow_empty = args.Flag(2);
  date.first_year = args[6].AsInt();
  date.last_year = args[7].AsInt();
  TimeSelects time;
  // Date and time selects share the name and stay apart by their part, as in "start.Day" and
  // "start.Hour". The seconds flag is left off, so this field never offers seconds.
  time.name = date.name;
  time.script = date.script;
  time.time = SelectTime(args[1]);
  time.allow_empty = args.Flag(3);
  time.up_to_23 = args.Flag(4);
  time.minute_step = args[5].AsInt();
  WriteDateSelects(date);
  WriteTimeSelects(time);
  if (args.Has(8)) Out().Write(args.Text(8));
  return CValue::Null;
}

// LocalEncodingField and TimeNotationField.
template <class Iterator>
const CValue& ChoiceField(const Arguments& args, const char* empty_label) {
  // Arguments: name, current value, offer an empty choice, script. The iterator type supplies the
  // list and needs only HasNext and Next.
  if (args.count() < 3 || !IsTextOrInt(args[0]) || !IsTextOrInt(args[1]) ||
      !SelectArgumentsFit(args, 3)) {
    return CValue::Null;
  }
  const std::string current = args.Text(1);
  Out().Write("<select name=\"" + args.Text(0) + "\"");
  const std::string script = args.Text(3);
  if (!script.empty()) Out().Write(" onChange=\"" + script + "\"");
  Out().Write(">\n");
  if (args.Flag(2)) Out().Write(std::string("<option value=\"\">") + empty_label + "\n");
  Iterator items;
  while (items.HasNext()) {
    const std::string item = items.Next();
    // Case is ignored, so a stored "utf-8" selects an item "UTF-8". A current value that is not in
    // the list selects nothing.
    const bool selected = strcasecmp(current.c_str(), item.c_str()) == 0;
    Out().Write("<option value=\"" + item + "\"" + (selected ? " selected" : "") + ">" + item +
                "\n");
  }
  Out().Write("</select>");
  return CValue::Null;
}

// --- groups ----------------------------------------------------------------------

const CValue& OptionGroup(const Arguments& args) {
  // Writes one option for each group the current user belongs to. The options have no value
  // attribute, so the form sends the group's name and not its id.
  if (args.count() < 1 || strcasecmp(args.Text(0).c_str(), "Creator") != 0) return CValue::Null;
  COffice* root = GetRoot();
  CScriptObject* user = root ? root->GetCurrentUser() : nullptr;
  CStoreObject* stored_user = AsStoreObject(user);
  CObjectCollection* memberships =
      stored_user ? GetObjectCollection(stored_user->GetRelationOfKind("Groups", 3)) : nullptr;
  CObjectCollection* groups = root ? GetObjectCollection(root->GetObject("Groups")) : nullptr;
  // Non-null memberships also prove that stored_user is not null, which the lookup of the primary
  // group below relies on.
  if (!memberships || !groups) return CValue::Null;

  int32_t selected = 0;
  if (args.Has(1)) {
    const std::string wanted = args.Text(1);
    CObjectEnumerator* walk = groups->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* group = walk->Next();
      if (std::strcmp(group->GetProperty("Name").AsText(), wanted.c_str()) != 0) continue;
      if (group->GetId() != 0 && memberships->Contains(group->GetId())) selected = group->GetId();
      // The first group with the wanted name ends the search even when the user is not a member.
      // The choice then falls to the primary group, as it does for an unknown name.
      break;
    }
  }
  if (selected == 0) {
    CPersistentObject* primary = stored_user->GetRelationOfKind("Group", 1);
    if (primary) selected = primary->GetId();
  }
  // A new enumerator is fetched because the search above may have stopped part way through the
  // list.
  CObjectEnumerator* walk = groups->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* group = walk->Next();
    if (!memberships->Contains(group->GetId())) continue;
    Out().Write(std::string("<option") + (group->GetId() == selected ? " selected" : "") + ">" +
                MarkupText(group->GetProperty("Name").AsText()) + "\n");
  }
  return CValue::Null;
}

const CValue& GetFirstGroupID(const Arguments& args) {
  COffice* root = GetRoot();
  if (!root) return CValue::Null;
  CObjectCollection* groups = GetObjectCollection(root->GetObject("Groups"));
  CScriptObject* first = groups && !groups->IsEmpty() ? groups->GetHead() : nullptr;
  CStoreObject* user = AsStoreObject(root->GetCurrentUser());
  // Without a stored user, the first group of the whole list is the answer, or Null when there are
  // no groups.
  if (!user) return first ? IntResult(first->GetId()) : CValue::Null;

  if (CPersistentObject* primary = user->GetRelationOfKind("Group", 1)) {
    CObjectCollection* members = RelationList(primary, "Users");
    // A first argument that is not 0 asks for a primary group that has members; an empty one is
    // then passed over and the search goes on. Without the flag the primary group is taken as it
    // is.
    if (!args.Flag(0) || (members && !members->IsEmpty())) return IntResult(primary->GetId());
  }
  // A non-null first also means that groups is not null, so the walk below needs no test of its
  // own.
  if (!first) return CValue::Null;
  CObjectCollection* memberships = GetObjectCollection(user->GetRelationOfKind("Groups", 3));
  if (memberships) {
    // The walk follows the order of the whole group list, not of the user's memberships, so the
    // user's first group is the one that stands earliest there.
    CObjectEnumerator* walk = groups->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* group = walk->Next();
      if (memberships->Contains(group->GetId())) return IntResult(group->GetId());
    }
  }
  return IntResult(first->GetId());
}

// --- stored files ----------------------------------------------------------------

bool InlineByDefault() {
  COffice* root = GetRoot();
  if (!root) return true;
  CScriptObject* config = root->GetObject("Config");
  if (config) {
    const CValue& shown = config->GetProperty("Inline");
    // Only an explicit 0 switches inline display off for everybody; an unset property leaves it
    // on. The user's own setting is read after this and can only switch it off, never back on.
    if (!shown.IsEmpty() && shown.AsInt() == 0) return false;
  }
  CScriptObject* user = root->GetCurrentUser();
  CScriptObject* own = user ? user->GetObject("Config") : nullptr;
  return !(own && own->GetProperty("NoInline").AsInt() != 0);
}

const CValue& ViewImage(const Arguments& args) {
  // Arguments: file name, start of the query, inline choice, hide the type. Writes an image tag
  // when the file is shown inline, otherwise a link with the file's name.
  if (args.count() < 2) return CValue::Null;
  const std::string file_name = args.Text(0);
  const std::string url = args.Text(1);
  bool shown_inline = false;
  // A choice given by the caller wins over the settings and the file type: 0 forces a link even
  // for an image, and any other number an image tag even for another file. Null or empty leaves
  // the decision to the defaults.
  if (args.Has(2) && !args[2].IsEmpty()) {
    shown_inline = args.Flag(2);
  } else {
    shown_inline = InlineByDefault() && IsImageFileName(file_name.c_str()) != 0;
  }
  CMimeType type;
  type.FromFileName(file_name.c_str());
  // A name whose type is not known is sent as application/octet-stream, the general type for
  // binary data, so the query never carries an empty type.
  if (type.main_type.empty()) {
    type.main_type = "application";
    type.subtype = "octet-stream";
  }
  std::string query = url + "&type=" + type.main_type + "&subtype=" + type.subtype + "&ct=1";
  // A link's query ends with the file's extension, such as "&.pdf"; an image tag does without it.
  if (!shown_inline && !type.extension.empty()) query += "&." + type.extension;

  if (shown_inline) {
    Out().Write(std::string("<img src=\"") + ProgramFileName() + "?" + query + "\" border=0>");
    return CValue::Null;
  }
  const std::string escaped = MarkupText(file_name);
  // The file name is also put in the path after the program name, so the address itself shows
  // which file it leads to.
  Out().Write(std::string("<a href=\"") + ProgramFileName() + "/" + escaped + "?" + query + "\">" +
              IsolatedNameMarkup(CUString::FromLocal(file_name.c_str()), MarkupText) + "</a>");
  if (!file_name.empty() && !args.Flag(3)) {
    Out().Write(" (" + type.main_type + "/" + type.subtype + ")");
  }
  return CValue::Null;
}

}  // namespace

const CValue& CPageHelper::GetProperty(const char* name) {
  if (NameEquals(name, "Velkar") || NameEquals(name, "VelkarSup")) {
    return TextResult("Quorvane&trade;");
  }
  if (NameEquals(name, "Body")) return BodyTag("");
  if (NameEquals(name, "BodyInit")) return BodyTag(" onLoad=\"init()\"");
  if (NameEquals(name, "BodyFocus")) return BodyTag(" onLoad=\"window.focus()\"");
  if (NameEquals(name, "BodyAdmin")) {
    // The image is fixed here, so the user's theme has no effect on this body tag.
    return TextResult(
        "<body link=#0000ff vlink=#0000ff bgcolor=#ffffff background=\"/qrv4v2/bgAdmin.gif\" "
        "topmargin=0 marginheight=0>");
  }
  return CValue::Null;
}

const CValue& CPageHelper::GetStringBy(CValueCollection*) { return CValue::Null; }

const CValue& CPageHelper::Invoke(const char* name, CValueCollection* arguments) {
  // Holds only a pointer to the caller's list, so it is good for this call and must not be kept.
  const Arguments args(arguments);
  if (NameEquals(name, "GetDefault")) {
    if (args.count() < 2) return CValue::Null;
    // This returns one of the caller's own arguments, not the shared CValue::Result, and keeps its
    // type.
    return args[0].IsEmpty() ? args[1] : args[0];
  }
  if (NameEquals(name, "StripColor")) {
    if (args.count() < 3) return CValue::Null;
    // Passing the last colour used with a pair of colours alternates them: "red", "red", "blue"
    // gives blue, and "blue", "red", "blue" gives red. Any other first argument starts with the
    // second.
    return strcasecmp(args.Text(0).c_str(), args.Text(1).c_str()) == 0 ? args[2] : args[1];
  }
  if (NameEquals(name, "PageTitle")) {
    if (args.count() >= 1) Out().Write("<b>" + args.Text(0) + "</b>");
    return CValue::Null;
  }
  if (NameEquals(name, "Link")) return Link(args);
  if (NameEquals(name, "TextField")) return TextField(args);
  if (NameEquals(name, "GetUserString")) return GetUserString(args);
  if (NameEquals(name, "GetTimeString")) return GetTimeString(args);
  if (NameEquals(name, "GetTimeStringBy")) return GetTimeStringBy(args);
  if (NameEquals(name, "GetUserTime")) {
    CDateTime shown;
    if (!UserDateTime(args, shown)) return CValue::Null;
    // Returns a time value that can be used further, such as in GetTimeTop, whereas
    // GetUserTimeString makes a text from the same conversion.
    CValue::Result.SetTime(shown.time);
    return CValue::Result;
  }
  if (NameEquals(name, "GetUserTimeString")) {
    CDateTime shown;
    if (!UserDateTime(args, shown)) return CValue::Null;
    return TextResult(FormatBy("TimeShortFormat", FieldsOf(shown, true)));
  }
  if (NameEquals(name, "GetSearchString")) return GetSearchString(args);
  if (NameEquals(name, "GetTimeTop")) return GetTimeTop(args);
  if (NameEquals(name, "GetTimeHeight")) return GetTimeHeight(args);
  if (NameEquals(name, "DateField")) return DateField(args);
  if (NameEquals(name, "TimeField") || NameEquals(name, "ServerTimeField")) return TimeField(args);
  if (NameEquals(name, "DateTimeField")) return DateTimeField(args);
  if (NameEquals(name, "OptionGroup")) return OptionGroup(args);
  if (NameEquals(name, "GetFirstGroupID")) return GetFirstGroupID(args);
  if (NameEquals(name, "ViewImage")) return ViewImage(args);
  if (NameEquals(name, "LocalEncodingField")) {
    return ChoiceField<CLocalEncodingIterator>(args, "(same as Locale encoding)");
  }
  if (NameEquals(name, "TimeNotationField")) {
    return ChoiceField<CTimeNotationIterator>(args, "(same as region default)");
  }
  if (NameEquals(name, "GetStringBy")) return GetStringBy(arguments);
  // An unknown name is no error: it gives Null, like a call with too few arguments.
  return CValue::Null;
}
