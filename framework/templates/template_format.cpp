// The format options after a value's name: $when.DateLong, $n.number,
// $day.IsToday, $kind.Selected_2, $_file.Name.Isolated (markup the system
// makes: a name isolated, its bidirectional controls shown; the same text
// for a page's title is $file.Name.IsolatedText, html_output.h). Dates and times are written with the
// current locale's names and formats; the stepping options give date-times
// a page can step through a calendar with; the rest give the small texts
// that form controls need.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "framework/cgi/cgi_request.h"
#include "framework/output/html_output.h"
#include "framework/output/page_output_host.h"
#include "framework/templates/keyword_table.h"
#include "framework/templates/template.h"
#include "framework/templates/template_host.h"
#include "store/objects/locale.h"
#include "store/objects/map_index.h"
#include "store/objects/script_object.h"
#include "store/time/time_zone.h"

namespace {

// Room for one formatted date or time.
constexpr int32_t kFormatBufferSize = 128;

// The order matters: FormatDate tests ranges of these codes and subtracts the first of a range to
// index a table. The last twelve codes are four sizes times three clock notations, which is why
// the final one is kDateTimeShort + 11.
enum DateOption : int32_t {
  kYear, kYear00, kYearCE, kMonth00, kMonthAbbreviation, kMonthName, kMonthNumber, kDay, kDay00,
  kWeekdayAbbreviation, kWeekdayName, kWDay, kWDayNum, kBDay, kBDayLower, kBDayName,
  kYearMonthShort, kYearMonthMiddle, kYearMonthLong, kYearMonthFull, kColor, kHDColor, kFGColor,
  kIsToday, kNextDay, kNextWeek, kNextMonth, kNextYear, kPrevDay, kPrevWeek, kPrevMonth,
  kPrevYear, kLastDay, kPrevFDay, kDateShort, kDateMiddle, kDateLong, kDateFull,
  kDateTimeShort, kDateTimeFull24 = kDateTimeShort + 11,
};

// Some names differ only in case and mean different things: "month" is the abbreviated name,
// "MONTH" the full name and "Month" the number. An entry with a null name closes the table.
constexpr KeywordEntry kDateFormatOptions[] = {
    {"Year", kYear, false},
    {"Year00", kYear00, false},
    {"YearCE", kYearCE, false},
    {"Month00", kMonth00, false},
    {"month", kMonthAbbreviation, true},
    {"MONTH", kMonthName, true},
    {"Month", kMonthNumber, false},
    {"Day", kDay, false},
    {"Day00", kDay00, false},
    {"wday", kWeekdayAbbreviation, true},
    {"WDAY", kWeekdayName, true},
    {"WDay", kWDay, false},
    {"WDayNum", kWDayNum, false},
    {"BDay", kBDay, true},
    {"bday", kBDayLower, true},
    {"BDAY", kBDayName, true},
    {"YearMonthShort", kYearMonthShort, false},
    {"YearMonthMiddle", kYearMonthMiddle, false},
    {"YearMonthLong", kYearMonthLong, false},
    {"YearMonthFull", kYearMonthFull, false},
    {"Color", kColor, false},
    {"HDColor", kHDColor, false},
    {"FGColor", kFGColor, false},
    {"IsToday", kIsToday, false},
    {"NextDay", kNextDay, false},
    {"NextWeek", kNextWeek, false},
    {"NextMonth", kNextMonth, false},
    {"NextYear", kNextYear, false},
    {"PrevDay", kPrevDay, false},
    {"PrevWeek", kPrevWeek, false},
    {"PrevMonth", kPrevMonth, false},
    {"PrevYear", kPrevYear, false},
    {"LastDay", kLastDay, false},
    {"PrevFDay", kPrevFDay, false},
    {"DateShort", kDateShort, false},
    {"DateMiddle", kDateMiddle, false},
    {"DateLong", kDateLong, false},
    {"DateFull", kDateFull, false},
    {"DateTimeShort", kDateTimeShort, false},
    {"DateTimeShort12", kDateTimeShort + 1, false},
    {"DateTimeShort24", kDateTimeShort + 2, false},
    {"DateTimeMiddle", kDateTimeShort + 3, false},
    {"DateTimeMiddle12", kDateTimeShort + 4, false},
    {"DateTimeMiddle24", kDateTimeShort + 5, false},
    {"DateTimeLong", kDateTimeShort + 6, false},
    {"DateTimeLong12", kDateTimeShort + 7, false},
    {"DateTimeLong24", kDateTimeShort + 8, false},
    {"DateTimeFull", kDateTimeShort + 9, false},
    {"DateTimeFull12", kDateTimeShort + 10, false},
    {"DateTimeFull24", kDateTimeFull24, false},
    {nullptr, -1, false},
};

// Indexed by code - kYearMonthShort, so the settings must stay in the order of the four kYearMonth
// codes.
constexpr const char* kYearMonthFormats[] = {
    "DateYearMonthShortFormat", "DateYearMonthMiddleFormat", "DateYearMonthLongFormat",
    "DateYearMonthFullFormat"};
// Indexed by code - kDateShort, in the same way.
constexpr const char* kDateFormats[] = {"DateShortFormat", "DateMiddleFormat", "DateLongFormat",
                                        "DateFullFormat"};

// The codes from kTimeHourAmpm to kTimeLong24 are twelve in a row, matching the twelve entries of
// kTimeFormats. kHour24 stands after them so that it stays outside that range.
enum TimeOption : int32_t {
  kHourLower, kHour00Lower, kHour, kHour00, kMinute, kMinute00, kSecond, kSecond00, kAmPm,
  kTimeHourAmpm, kTimeLong24 = kTimeHourAmpm + 11, kHour24,
};

constexpr KeywordEntry kTimeFormatOptions[] = {
    {"hour", kHourLower, true},
    {"hour00", kHour00Lower, true},
    {"Hour", kHour, false},
    {"Hour00", kHour00, false},
    {"Minute", kMinute, false},
    {"Minute00", kMinute00, false},
    {"Second", kSecond, false},
    {"Second00", kSecond00, false},
    {"ampm", kAmPm, false},
    {"TimeHourAmpm", kTimeHourAmpm, false},
    {"TimeHourAmpm12", kTimeHourAmpm + 1, false},
    {"TimeHourAmpm24", kTimeHourAmpm + 2, false},
    {"TimeShort", kTimeHourAmpm + 3, false},
    {"TimeShort12", kTimeHourAmpm + 4, false},
    {"TimeShort24", kTimeHourAmpm + 5, false},
    {"TimeMiddle", kTimeHourAmpm + 6, false},
    {"TimeMiddle12", kTimeHourAmpm + 7, false},
    {"TimeMiddle24", kTimeHourAmpm + 8, false},
    {"TimeLong", kTimeHourAmpm + 9, false},
    {"TimeLong12", kTimeHourAmpm + 10, false},
    {"TimeLong24", kTimeLong24, false},
    {"hour24", kHour24, false},
    {nullptr, -1, false},
};

// The settings of the options from "TimeHourAmpm" to "TimeLong24", in order.
constexpr const char* kTimeFormats[] = {
    "TimeHourAndAmpmFormat", "TimeHourAndAmpmFormat12", "TimeHourAndAmpmFormat24",
    "TimeShortFormat",       "TimeShortFormat12",       "TimeShortFormat24",
    "TimeMiddleFormat",      "TimeMiddleFormat12",      "TimeMiddleFormat24",
    "TimeLongFormat",        "TimeLongFormat12",        "TimeLongFormat24"};

// With no current locale the built-in one is used, so callers can use the pointer without testing
// it.
CLocale* Locale() {
  CLocale* locale = GetCurrentLocale();
  return locale ? locale : GetBuiltinLocale();
}

// The text goes into the shared CTemplate::Result and a reference to it is returned. The next
// formatted value overwrites it, so a caller must finish with one result before asking for
// another.
const CValue& TextResult(const std::string& text) {
  CTemplate::Result.SetText(text.c_str());
  return CTemplate::Result;
}

const CValue& IntResult(int32_t value) {
  CTemplate::Result.SetInt(value);
  return CTemplate::Result;
}

// The arguments must match the format's conversions, hence the casts to int at the calls. Output
// beyond 63 characters is cut off by the buffer.
template <typename... Args>
const CValue& PrintfResult(const char* format, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return TextResult(buffer);
}

// The weekday of any valid date. The date library answers only for the
// years its 32-bit clock covered; names of other dates must still be right.
int32_t WeekdayOf(const CDate& date) {
  // The library's answer is used when it has one; a negative value means it has none, and the
  // weekday is computed below.
  const int known = date.GetDayOfWeek();
  if (known >= 0) return known;
  // Days from 1970-01-01 (a Thursday) by the proleptic Gregorian rule.
  int64_t y = date.year;
  const int64_t m = date.month;
  const int64_t d = date.day;
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of a year.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted by 399 first to round down: year
  // -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  // Days since the first of March: 1 March gives 0 and 1 January gives 306.
  const int64_t day_of_year = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era is 400 years, or 146097 days, and 719468 moves the origin to 1970-01-01. That date has
  // era 4 and day_of_era 135080, so 584388 + 135080 - 719468 = 0.
  const int64_t days = era * 146097 + day_of_era - 719468;
  // Adding 4 makes day 0 a Thursday, counting from Sunday as 0. The remainder can be negative
  // before 1970: day -5 gives -1, which becomes 6, a Saturday.
  const int64_t weekday = (days + 4) % 7;
  return static_cast<int32_t>(weekday < 0 ? weekday + 7 : weekday);
}

// The year is stored as an offset from 1900 but the month stays counted from 1, unlike in the C
// library's struct tm: 2024-03-05 gives year 124, month 3. The time fields are left at their
// defaults.
CBrokenDownTime DateFields(const CDate& date) {
  CBrokenDownTime fields;
  fields.day = date.day;
  fields.month = date.month;
  fields.year = date.year - 1900;
  fields.weekday = WeekdayOf(date);
  return fields;
}

// The date fields keep their defaults, so a setting applied to these fields should refer to the
// time alone.
CBrokenDownTime TimeFields(const CTimeOfDay& time) {
  CBrokenDownTime fields;
  fields.second = time.second;
  fields.minute = time.minute;
  fields.hour = time.hour;
  return fields;
}

// The text of a setting of the current locale applied to the fields; empty
// when the locale has no such setting.
std::string FormatWith(const char* key, const CBrokenDownTime& fields) {
  const CLocale* locale = Locale();
  const std::string format = locale->GetFormat(key);
  if (format.empty()) return std::string();
  char buffer[kFormatBufferSize];
  locale->FormatDateTime(buffer, sizeof buffer, format.c_str(), fields);
  return buffer;
}

bool IsSameDate(const CDate& a, const CDate& b) { return a.Compare(b) == 0; }

// The number grouped by thousands; negative numbers group their magnitude.
std::string GroupThousands(int32_t number) {
  // Widened to 64 bits before the sign is changed, because the magnitude of -2147483648 does not
  // fit in 32 bits.
  uint64_t magnitude = number < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(number))
                                  : static_cast<uint64_t>(number);
  const uint64_t billions = magnitude / 1000000000;
  const uint64_t millions = magnitude % 1000000000 / 1000000;
  const uint64_t thousands = magnitude % 1000000 / 1000;
  const uint64_t units = magnitude % 1000;
  char buffer[32];
  const char* sign = number < 0 ? "-" : "";
  // The leading group is printed without padding and the later ones with three digits, so 1005
  // becomes 1,005 and not 1,5. Four groups cover the whole 32-bit range.
  if (billions > 0) {
    std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ",%03" PRIu64 ",%03" PRIu64 ",%03" PRIu64,
                  sign, billions, millions, thousands, units);
  } else if (millions > 0) {
    std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ",%03" PRIu64 ",%03" PRIu64, sign, millions,
                  thousands, units);
  } else if (thousands > 0) {
    std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ",%03" PRIu64, sign, thousands, units);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s%" PRIu64, sign, units);
  }
  return buffer;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// "selected" or "checked" when the rest of a "Selected_"/"Checked_" option
// names the value; null otherwise.
const CValue& MatchChoice(const CValue& value, const char* rest, const char* word) {
  bool equal = false;
  // Integers are compared as numbers, so "Selected_02" matches 2, while a character that is not a
  // digit rules out a match. Other values are compared as text, where case counts even though the
  // option's prefix ignores it.
  if (value.GetType() == CValue::kInt) {
    bool digits = true;
    for (const char* p = rest; *p != '\0'; ++p) digits = digits && *p >= '0' && *p <= '9';
    // Compared in 64 bits, so a long run of digits cannot wrap onto the value.
    equal = digits && std::strtoll(rest, nullptr, 10) == value.AsInt();
  } else {
    equal = std::strcmp(value.AsText(), rest) == 0;
  }
  return equal ? TextResult(word) : CValue::Null;
}

}  // namespace

// --- the request's holidays --------------------------------------------------------

const CCgiRequest& CTemplateRoot::GetRequest() const {
  // A static object, so the returned reference stays valid after the call.
  static const CCgiRequest none;
  return none;
}

// Looks the date up in the system object's "Holidays" map index. If the system object, the
// holidays or the index interface is absent, the day simply counts as no holiday.
int32_t CTemplateRoot::IsColoredHoliday(const CDate& date) {
  CScriptObject* system = GetSystemObject();
  CScriptObject* holidays = system ? system->GetObject("Holidays") : nullptr;
  auto* index = holidays ? static_cast<CMapIndex*>(holidays->GetInterface(kInterfaceMapIndex))
                         : nullptr;
  if (!index) return 0;
  CValue key;
  key.SetDate(date);
  return index->ContainsKey(key) ? 1 : 0;
}

// --- the formats -------------------------------------------------------------------

const CValue& CTemplate::FormatValue(const CValue& value, const char* option) {
  // The option is tried against one group after another, depending on the value's type; a group
  // that does not know it lets control go on to the next. An option that nothing accepts gives
  // Null.
  if (!option) return CValue::Null;
  const int32_t type = value.GetType();
  const bool instant = type == CValue::kDateTime || type == CValue::kTimeStamp;

  // A timestamp is an instant: it is shown in the viewer's zone, converted
  // here, where it is shown, and nowhere before. Dates and date-times are
  // already fields of the zone they are meant in.
  CDateTime shown;
  if (type == CValue::kTimeStamp) {
    // An unset session zone is the server's, as everywhere.
    const std::string& session = GetSessionTimeZone();
    shown.SetTimeStampInZone(value.AsTimeStamp(), session.empty() ? GetServerTimeZone() : session);
  } else if (type == CValue::kDateTime) {
    shown.SetFrom(value.AsDateTime());
  }

  if (instant) {
    // Both parts are taken from the shown fields, so a timestamp gives the date and time of the
    // viewer's zone, which can be a different day from the server's.
    if (NameEquals(option, "Date")) {
      Result.SetDate(shown.date);
      return Result;
    }
    if (NameEquals(option, "Time")) {
      Result.SetTime(shown.time);
      return Result;
    }
    if (NameEquals(option, "Omit")) return FormatOmitted(shown);
  }

  if ((type == CValue::kText || type == CValue::kUString || type == CValue::kInt ||
       type == CValue::kDouble) &&
      NameEquals(option, "Isolated")) {
    return TextResult(IsolatedNameMarkup(value.AsUString()));
  }
  if ((type == CValue::kUString || type == CValue::kText || type == CValue::kInt ||
       type == CValue::kDouble) &&
      NameEquals(option, "IsolatedText")) {
    CValue::Result.SetUString(IsolatedNameText(value.AsUString()));
    return CValue::Result;
  }

  if ((type == CValue::kUString || type == CValue::kInt || type == CValue::kDouble) &&
      NameEquals(option, "MailTo")) {
    const std::string address = value.AsText();
    std::string link;
    CPageOutputHost* host = GetPageOutputHost();
    // The host may supply its own link and reports that with a nonzero return. With no host, or a
    // return of 0, a plain mailto link is built below.
    if (host && host->FormatMailLink(link, address.c_str()) != 0) return TextResult(link);
    std::string escaped;
    for (char c : address) {
      switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped.push_back(c);
      }
    }
    return TextResult("<a href=\"mailto:" + escaped + "\">" + escaped + "</a>");
  }

  if (instant || type == CValue::kDate) {
    // A negative code means the option is not a date option. A date-time or timestamp then goes on
    // to the time options, so it answers to both tables.
    const int32_t code = LookupKeyword(kDateFormatOptions, option, -1, -1);
    if (code >= 0) {
      CDateTime date_time;
      if (type == CValue::kDate) {
        // A date is shown at the request's time of day.
        if (root_object_) date_time.SetFrom(root_object_->GetRequestDateTime());
        // Set after the request's fields have been copied, since SetFrom would otherwise replace
        // the date with the request's own.
        date_time.date = value.AsDate();
      } else {
        date_time.SetFrom(shown);
      }
      return FormatDate(date_time, code);
    }
  }

  if (instant || type == CValue::kTime) {
    const int32_t code = LookupKeyword(kTimeFormatOptions, option, -1, -1);
    if (code >= 0) return FormatTime(type == CValue::kTime ? value.AsTime() : shown.time, code);
  }

  // An hour of the day as a time in the viewer's notation (the day grid's
  // labels): "HourClock" of 22 is "10:00 PM" under the 12-hour clock.
  if (type == CValue::kInt && NameEquals(option, "HourClock")) {
    const int32_t hour = value.AsInt();
    // Hour 24 is accepted as well, as the end of the day; anything else outside 0 to 23 gives
    // Null.
    if (hour < 0 || hour > 24) return CValue::Null;
    return TextResult(ClockText(hour, 0));
  }

  if (type == CValue::kInt || value.IsEmpty()) {
    // "checked" and "RChecked" are opposites: the first marks a nonzero value, the second a zero
    // one. When the test fails, control runs on and the result is Null.
    if (NameEquals(option, "checked") && value.AsInt() != 0) return TextResult("checked");
    if (NameEquals(option, "RChecked") && value.AsInt() == 0) return TextResult("checked");
    if (NameEquals(option, "number")) return TextResult(GroupThousands(value.AsInt()));
  }

  if (type == CValue::kInt || type == CValue::kUString) {
    // The offsets 9 and 8 are the lengths of the prefixes, so "Selected_2" passes "2" on as the
    // choice to compare.
    if (StartsWithNoCase(option, "Selected_")) return MatchChoice(value, option + 9, "selected");
    if (StartsWithNoCase(option, "Checked_")) return MatchChoice(value, option + 8, "checked");
  }
  return CValue::Null;
}

const CValue& CTemplate::FormatDate(const CDateTime& date_time, int32_t code) {
  // A copy, because the stepping options below change the date in place. The reference points into
  // it, so a changed date is returned together with the untouched time of day.
  CDateTime value;
  value.SetFrom(date_time);
  CDate& date = value.date;
  // Checked first because the month minus one is used as an index into the locale's month names.
  if (!date.IsValid()) return CValue::Null;
  const CLocale* locale = Locale();
  const int32_t weekday = WeekdayOf(date);

  switch (code) {
    case kYear: return IntResult(date.year);
    case kYear00: return PrintfResult("%04d", static_cast<int>(date.year));
    // The last two digits of the year, zero-padded: 2005 gives "05".
    case kYearCE: return PrintfResult("%02d", static_cast<int>(date.year % 100));
    case kMonth00: return PrintfResult("%02d", static_cast<int>(date.month));
    case kMonthAbbreviation: return TextResult(locale->GetFormat("AbMonth", date.month - 1));
    case kMonthName: return TextResult(locale->GetFormat("Month", date.month - 1));
    case kMonthNumber: return IntResult(date.month);
    case kDay: return IntResult(date.day);
    case kDay00: return PrintfResult("%02d", static_cast<int>(date.day));
    case kWeekdayAbbreviation:
    case kWDay: return TextResult(locale->GetFormat("AbDay", weekday));
    case kWeekdayName: return TextResult(locale->GetFormat("Day", weekday));
    case kWDayNum: return IntResult(weekday);
    case kBDay:
    case kBDayLower:
    case kBDayName: {
      const std::string name = locale->GetFormat(code == kBDayName ? "Day" : "AbDay", weekday);
      // The viewer's current day is set in bold: the 5th reads "<b>5(Tue)</b>" on that day and
      // "5(Tue)" on others, given a locale that abbreviates Tuesday as Tue. Both formats take the
      // same two arguments.
      const char* format = IsSameDate(date, SessionToday()) ? "<b>%d(%s)</b>" : "%d(%s)";
      return PrintfResult(format, static_cast<int>(date.day), name.c_str());
    }
    case kYearMonthShort:
    case kYearMonthMiddle:
    case kYearMonthLong:
    case kYearMonthFull: {
      // Day, weekday and time are not filled in, so the year-month settings should use the year
      // and month alone.
      CBrokenDownTime fields;
      fields.month = date.month;
      fields.year = date.year - 1900;
      return TextResult(FormatWith(kYearMonthFormats[code - kYearMonthShort], fields));
    }
    case kColor:
    case kHDColor: return DayColor(date, true);
    case kFGColor: return DayColor(date, false);
    case kIsToday: return IsSameDate(date, SessionToday()) ? CValue::True : CValue::False;
    case kLastDay: return IntResult(date.GetDaysInMonth());
    case kPrevFDay:
      // Goes to the first of the month, or steps back a month when already there, so that repeated
      // use keeps moving: 15 March gives 1 March, and the next step leaves March.
      if (date.day == 1) {
        date.PrevMonth(1);
      } else {
        date.day = 1;
      }
      Result.SetDate(date);
      return Result;
    default: break;
  }

  // Relies on the eight stepping codes being adjacent in the enum. Their result is a date-time, so
  // a link built from it keeps the time of day.
  if (code >= kNextDay && code <= kPrevYear) {
    // The week steps need the weekday a week starts on, read from the "Day" property of the
    // system's "Month" object. Without that object it stays 0, which is Sunday.
    int32_t week_start = 0;
    if (code == kNextWeek || code == kPrevWeek) {
      CScriptObject* system = GetSystemObject();
      CScriptObject* month = system ? system->GetObject("Month") : nullptr;
      if (month) week_start = month->GetProperty("Day").AsInt();
    }
    switch (code) {
      case kNextDay: date.NextDay(); break;
      case kNextWeek: date.NextWeekday(week_start); break;
      case kNextMonth: date.NextMonth(1); break;
      case kNextYear: date.NextYear(1, 1); break;
      case kPrevDay: date.PrevDay(); break;
      case kPrevWeek: date.PrevWeekday(week_start); break;
      case kPrevMonth: date.PrevMonth(1); break;
      default: date.PrevYear(12, 31); break;
    }
    Result.SetDateTime(value);
    return Result;
  }

  // Reached with the date unchanged, as the cases that step it have already returned.
  CBrokenDownTime fields = DateFields(date);
  if (code >= kDateShort && code <= kDateFull) {
    return TextResult(FormatWith(kDateFormats[code - kDateShort], fields));
  }
  if (code >= kDateTimeShort && code <= kDateTimeFull24) {
    const CTimeOfDay& time = value.time;
    // Negative parts of the time are shown as zero, so the date can still be printed with a clock
    // reading.
    fields.second = time.second < 0 ? 0 : time.second;
    fields.minute = time.minute < 0 ? 0 : time.minute;
    fields.hour = time.hour < 0 ? 0 : time.hour;
    // "DateTimeShort", "DateTimeShort12", "DateTimeShort24", "DateTimeMiddle" ...
    static constexpr const char* kSizes[] = {"Short", "Middle", "Long", "Full"};
    static constexpr const char* kNotations[] = {"", "12", "24"};
    // Three notations to a size: "DateTimeMiddle24" has index 5, where 5 / 3 = 1 picks "Middle"
    // and 5 % 3 = 2 picks "24", giving the key "DateTimeMiddleFormat24".
    const int32_t index = code - kDateTimeShort;
    const std::string key =
        std::string("DateTime") + kSizes[index / 3] + "Format" + kNotations[index % 3];
    return TextResult(FormatWith(key.c_str(), fields));
  }
  return CValue::Null;
}

const CValue& CTemplate::FormatTime(const CTimeOfDay& time, int32_t code) {
  if (!time.IsValid()) return CValue::Null;
  const CBrokenDownTime fields = TimeFields(time);
  switch (code) {
    case kHourLower:
    // The hour goes through a locale setting, so its notation is the locale's choice; "hour24"
    // returns the stored number instead.
    case kHour: return TextResult(FormatWith("Hour", fields));
    case kHour00Lower:
    case kHour00: return TextResult(FormatWith("HourZeroPadded", fields));
    case kMinute: return IntResult(time.minute);
    case kMinute00: return PrintfResult("%02d", static_cast<int>(time.minute));
    case kSecond: return IntResult(time.second);
    case kSecond00: return PrintfResult("%02d", static_cast<int>(time.second));
    // Hour 24 is midnight at the end of the day and so counts as AM, like hour 0, while hour 12 is
    // PM.
    case kAmPm: return TextResult(time.hour < 12 || time.hour == 24 ? "AM" : "PM");
    case kHour24: return IntResult(time.hour);
    default: break;
  }
  if (code >= kTimeHourAmpm && code <= kTimeLong24) {
    return TextResult(FormatWith(kTimeFormats[code - kTimeHourAmpm], fields));
  }
  return CValue::Null;
}

// The request's date as seen in the session's zone, used for marking today and for choosing the
// short forms. Without a root object there is no request time, and a default date is returned.
CDate CTemplate::SessionToday() {
  if (!root_object_) return CDate();
  const CDateTime& request = root_object_->GetRequestDateTime();
  const std::string& zone = GetSessionTimeZone();
  // A month view asks for every day it shows: one conversion a request.
  if (today_known_ && today_zone_ == zone && today_request_.CompareFields(request) == 0) {
    return today_;
  }
  CDateTime now;
  now.SetFrom(request);
  // The request's fields are labelled with the server's zone before the conversion, which needs to
  // know the zone it starts from. The work is done on a copy, leaving the request's own time
  // alone.
  now.SetZone(GetServerTimeZone());
  now.ToSessionZone();
  today_known_ = true;
  today_zone_ = zone;
  today_request_.SetFrom(request);
  today_ = now.date;
  return today_;
}

const CValue& CTemplate::FormatOmitted(const CDateTime& value) {
  // Shows as much of the date as the reader needs: the time alone for today, the short date for a
  // recent day or one in this year, and the middle date otherwise.
  if (!value.IsValid()) return CValue::Null;

  const CDate& date = value.date;
  const CDate today = SessionToday();
  const char* key = "DateMiddleFormat";
  if (IsSameDate(date, today)) {
    key = "TimeShortFormat";
  } else if (date.year == today.year || (date.year + 1 == today.year && date.month > today.month)) {
    key = "DateShortFormat";
  }
  const CLocale* locale = Locale();
  const std::string format = locale->GetFormat(key);
  // A missing setting gives Null here, where the options that go through FormatWith give empty
  // text.
  if (format.empty()) return CValue::Null;
  CBrokenDownTime fields = DateFields(date);
  fields.second = value.time.second;
  fields.minute = value.time.minute;
  fields.hour = value.time.hour;
  char buffer[kFormatBufferSize];
  locale->FormatDateTime(buffer, sizeof buffer, format.c_str(), fields);
  return TextResult(buffer);
}

const CValue& CTemplate::DayColor(const CDate& date, bool background) {
  int32_t weekday = date.GetDayOfWeek();
  // Asks the date library directly and not WeekdayOf, so a date outside the library's range has no
  // colour and gives Null.
  if (weekday < 0) return CValue::Null;
  // A holiday is treated as a Sunday, which gives it the weekend colours. Sundays skip the lookup,
  // as it could not change the outcome.
  if (weekday != 0 && root_object_ && root_object_->IsColoredHoliday(date)) weekday = 0;
  const bool weekend = weekday == 0 || weekday == 6;
  uint32_t color = 0;
  if (background) {
    color = weekend ? 0xE2E2E2 : 0xFFFFFF;
  } else {
    color = weekend ? 0x333333 : 0x000000;
  }
  // Padding to six digits keeps the leading zeros a colour needs: 0 becomes "#000000", not "#0".
  return PrintfResult("#%06x", static_cast<unsigned>(color));
}

// Uses the locale's "TimeMiddleFormat" setting, so the 12-hour or 24-hour notation follows the
// locale. A negative minute is shown as 0, and the text is empty if the locale lacks the setting.
std::string ClockText(int32_t hour, int32_t minute) {
  CBrokenDownTime fields;
  fields.hour = hour;
  fields.minute = minute < 0 ? 0 : minute;
  fields.second = 0;
  return FormatWith("TimeMiddleFormat", fields);
}
