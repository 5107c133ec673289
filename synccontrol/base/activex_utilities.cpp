/*
 * Converts and escapes text, looks up column places, classifies calendar entries, and formats
 * dates and times for the sync control. The locale functions form a chain: GetLocaleInfoText takes
 * an environment variable or lets LocaleValueFromFormats read the C library's strftime patterns,
 * and ParseLocaleNumber turns the resulting text into a number. FormatDateText and FormatTimeText
 * run that chain on each call, so no locale value is cached here. BuildCookieHeader reads the
 * process-wide input parameters, so its line reflects what has been set by the time it is called.
 */
#include "synccontrol/base/activex_utilities.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>

#include "platform/text/utf8.h"
#include "synccontrol/base/activex_input_parameters.h"
#include "synccontrol/base/com_types.h"
#include "synccontrol/base/sync_constants.h"

namespace synccontrol {
namespace {

bool CheckedCopy(std::string_view in, std::string* out) {
  if (in.empty() || !platform::IsStrictUtf8(in)) {
    out->clear();
    return false;
  }
  out->assign(in);
  return true;
}

const char* LocaleVariable(LocaleItem item) {
  switch (item) {
    case LocaleItem::kDateOrder:
      return "FENWARP_LOCALE_IDATE";
    case LocaleItem::kTimeFormat:
      return "FENWARP_LOCALE_ITIME";
    case LocaleItem::kTimeMarkerPosition:
      return "FENWARP_LOCALE_ITIMEMARKPOSN";
    case LocaleItem::kTimeLeadingZero:
      return "FENWARP_LOCALE_ITLZERO";
  }
  return "";
}

// Where a conversion of a format first appears; npos when it does not.
size_t FindConversion(std::string_view format, std::string_view letters) {
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t k = i + 1;
    // Flags and the E and O modifiers of strftime.
    while (k < format.size() && (format[k] == 'E' || format[k] == 'O' || format[k] == '-' ||
                                 format[k] == '_' || format[k] == '0' || format[k] == '^' || format[k] == '#')) {
      ++k;
    }
    if (k < format.size() && letters.find(format[k]) != std::string_view::npos) return i;
    // Resumes after the conversion letter, so the second sign of "%%" does not start a conversion:
    // "%%H" holds no hour.
    i = k;
  }
  return std::string_view::npos;
}

// The value Windows would give, derived from the C library's formats of
// the locale.
int LocaleValueFromFormats(LocaleItem item, locale_t locale) {
  // Each format is copied at once, because a later nl_langinfo_l call may overwrite the text an
  // earlier one returned.
  const std::string date = nl_langinfo_l(D_FMT, locale);
  std::string time = nl_langinfo_l(T_FMT, locale);
  const std::string ampm = nl_langinfo_l(T_FMT_AMPM, locale);
  // A 12-hour locale says so in its time format; "%r" is its AM/PM form.
  if (FindConversion(time, "r") != std::string::npos) time = ampm;
  // Composite conversions are spelled out because the searches below look for single letters such
  // as H or I. This follows the "%r" step so that an AM/PM form written with a composite is
  // spelled out too.
  if (FindConversion(time, "T") != std::string::npos) time = "%H:%M:%S";
  if (FindConversion(time, "R") != std::string::npos) time = "%H:%M";
  const bool twelve_hour = FindConversion(time, "Il") != std::string::npos;
  switch (item) {
    case LocaleItem::kDateOrder: {
      std::string order = date;
      if (FindConversion(order, "D") != std::string::npos) order = "%m/%d/%y";
      if (FindConversion(order, "F") != std::string::npos) order = "%Y-%m-%d";
      const size_t year = FindConversion(order, "yYCG");
      const size_t month = FindConversion(order, "mbBh");
      const size_t day = FindConversion(order, "de");
      if (year == std::string::npos || month == std::string::npos || day == std::string::npos) return 0;
      // The offsets of the conversions decide the order: "%Y/%m/%d" has year 0, month 3, day 6 and
      // gives 2; "%d.%m.%Y" has day 0 before month 3 and gives 1; "%m/%d/%y" passes both tests and
      // gives 0.
      if (year < month && month < day) return 2;
      if (day < month) return 1;
      return 0;
    }
    case LocaleItem::kTimeFormat:
      return twelve_hour ? 0 : 1;
    case LocaleItem::kTimeMarkerPosition: {
      const size_t marker = FindConversion(time, "pP");
      const size_t hour = FindConversion(time, "IlHk");
      // In "%p %I:%M:%S" the marker is at 0 and the hour at 3, which gives 1. "%I:%M:%S %p" gives
      // 0, and so does a format without a marker.
      return marker != std::string::npos && hour != std::string::npos && marker < hour ? 1 : 0;
    }
    case LocaleItem::kTimeLeadingZero:
      return FindConversion(time, "IH") != std::string::npos ? 1 : 0;
  }
  return 0;
}

int ParseLocaleNumber(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The number must reach the end of the text, so "1x" gives 0 rather than 1.
  if (end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int>(value);
}

}  // namespace

bool WideToAnsi(std::u16string_view text, std::string* out) {
  // Built apart from the output, so that a conversion failing halfway leaves no partial text
  // behind.
  std::string bytes;
  bytes.reserve(text.size());
  if (!platform::AppendUtf16AsUtf8(text, bytes)) {
    out->clear();
    return false;
  }
  *out = std::move(bytes);
  return true;
}

bool BstrToString(platform::BSTR text, std::string* out) {
  const uint32_t units = platform::SysStringLen(text);
  if (units == 0) return false;
  return WideToAnsi(std::u16string_view(text, units), out);
}

bool BuildCookieHeader(std::string* out) {
  if (out == nullptr) return false;
  const CActivexInputParameters& parameters = CActivexInputParameters::GetInstance();
  const std::string login = parameters.GetCookieLogin();
  // Read as the original read them; the server session carries none of them.
  (void)parameters.GetCookieUserId();
  (void)parameters.GetCookieTimezone();
  (void)parameters.GetCookieLocale();
  *out = std::string("Cookie:") + kLoginCookieName + "=" + login + ";" + kPathCookieName + "=" +
         parameters.GetCookiePath();
  return true;
}

int FindSyncItemIndex(int id, std::span<const int32_t> column_ids) {
  // Tested before the search, so these two ids never depend on what the list holds.
  if (id == -1 || id == -2) return id;
  for (size_t i = 0; i < column_ids.size(); ++i) {
    if (column_ids[i] == id) return static_cast<int>(i);
  }
  // This value is positive, so a caller has to compare with the constant before using the result
  // as an index; a test for a negative number would miss it and would catch -1 and -2 instead.
  return kSyncItemNotFound;
}

int FindSyncItemIndex(int id, const syncclient::SyncSettingRecord& settings) {
  return FindSyncItemIndex(id, std::span<const int32_t>(settings.address_item_ids));
}

int GetRecordEventKind(int32_t repeat_kind, bool banner) {
  if (repeat_kind == 0) return 1;
  return banner ? 3 : 2;
}

int GetRecordEventKind(const syncclient::SyncCalendarRecord& record) {
  return GetRecordEventKind(record.repeat_kind, record.banner_flag);
}

int GetOutlookEventKind(const std::shared_ptr<platform::pim::AppointmentItem>& appointment) {
  if (!appointment) throw ComError(E_POINTER, "No appointment");
  // Holds a reference of its own, so the appointment outlives both calls even if the caller's
  // pointer is reset meanwhile.
  const std::shared_ptr<platform::pim::AppointmentItem> held = appointment;
  try {
    // Recurrence is asked first, so a recurring all-day appointment answers 2, not 3.
    if (held->IsRecurring()) return 2;
    if (held->AllDayEvent()) return 3;
  } catch (const platform::pim::PimError& error) {
    // Rethrown as ComError so that callers meet one error type for a null appointment and for a
    // failing property alike.
    throw ComError(error);
  }
  return 1;
}

std::string FormatDateText(int year, int month, int day) {
  char text[48];
  // Any value other than 1 or 2, such as a 7 from the environment variable, falls to month first.
  switch (GetLocaleDateOrder()) {
    case 1:
      std::snprintf(text, sizeof text, "%d/%d/%d", day, month, year);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%d/%d/%d", year, month, day);
      break;
    default:
      std::snprintf(text, sizeof text, "%d/%d/%d", month, day, year);
      break;
  }
  return text;
}

// The leading-zero setting picks one format for all three numbers and applies to both clocks. With
// it on, 15:04:05 stays as it is on the 24-hour clock and becomes "03:04:05 PM" or "PM 03:04:05"
// on the 12-hour one.
std::string FormatTimeText(int hour, int minute, int second) {
  const char* format = GetLocaleTimeLeadingZero() != 0 ? "%02d:%02d:%02d" : "%d:%d:%d";
  char time[48];
  if (GetLocaleTimeFormat() != 0) {
    std::snprintf(time, sizeof time, format, hour, minute, second);
    return time;
  }
  const char* marker = "AM";
  if (hour > 12) {
    marker = "PM";
    hour -= 12;
  }
  std::snprintf(time, sizeof time, format, hour, minute, second);
  if (GetLocaleTimeMarkerPosition() != 0) return std::string(marker) + " " + time;
  return std::string(time) + " " + marker;
}

bool Utf8ToAnsi(std::string_view in, std::string* out) { return CheckedCopy(in, out); }

bool AnsiToUtf8(std::string_view in, std::string* out) { return CheckedCopy(in, out); }

bool EscapeHtmlText(std::string_view in, std::string* out) {
  // A separate buffer filled in one pass, so the "&" of an inserted reference is not escaped
  // again: "a<b" gives "a&lt;b". Text that is already escaped does change, "&lt;" becoming
  // "&amp;lt;", so escape a text once.
  std::string escaped;
  escaped.reserve(in.size());
  for (char c : in) {
    switch (c) {
      case '>':
        escaped += "&gt;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#039;";
        break;
      case '&':
        escaped += "&amp;";
        break;
      default:
        escaped += c;
        break;
    }
  }
  *out = std::move(escaped);
  return true;
}

std::string GetLocaleInfoText(LocaleItem item) {
  std::string text;
  // A variable that is set but empty still wins over the locale, and its empty text later parses
  // as 0.
  if (const char* value = std::getenv(LocaleVariable(item)); value != nullptr) {
    text = value;
  } else if (locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0)); locale != nullptr) {
    // The locale object is built from the environment for this call alone, leaving the process's
    // own locale untouched. Only a number comes back from it, so no format pointer is in use once
    // it is freed.
    text = std::to_string(LocaleValueFromFormats(item, locale));
    freelocale(locale);
  } else {
    text = "0";
  }
  if (text.size() > 99) text.resize(99);
  return text;
}

int GetLocaleDateOrder() { return ParseLocaleNumber(GetLocaleInfoText(LocaleItem::kDateOrder)); }
int GetLocaleTimeFormat() { return ParseLocaleNumber(GetLocaleInfoText(LocaleItem::kTimeFormat)); }
int GetLocaleTimeMarkerPosition() {
  return ParseLocaleNumber(GetLocaleInfoText(LocaleItem::kTimeMarkerPosition));
}
int GetLocaleTimeLeadingZero() { return ParseLocaleNumber(GetLocaleInfoText(LocaleItem::kTimeLeadingZero)); }

}  // namespace synccontrol
