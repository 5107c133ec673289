/*
 * Turns the text of sync replies into numbers, dates and times, and appends such values to an
 * upload body. The readers first check that a piece is all digits and then convert it with a range
 * check, so an overflowing number fails and does not wrap. Dates and times must also pass the
 * calendar checks. The date and time writers use the same checks, so an unset value leaves its
 * field out. No state is kept between calls; the writers only add to the end of the body.
 */
#include "syncclient/sync_fields.h"

#include <charconv>
#include <limits>

#include "syncclient/sync_text.h"

namespace syncclient {

namespace {

// Compares directly and not through isdigit, which depends on the locale and must not be given
// negative char values.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsNumberText(std::string_view text, bool allow_sign) {
  // At most one "-" is taken off, so "-" alone ends up empty and "--5" still holds a sign; both
  // are refused.
  if (allow_sign && !text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool ReadUnsignedNumber(std::string_view text, int32_t* number) {
  if (!IsNumberText(text, false)) return false;
  int32_t value = 0;
  // from_chars alone would accept a leading "-" and stop at the first other character, hence the
  // digit check before it. 2147483647 is read; 2147483648 gives a range error, and *number keeps
  // its old value.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  *number = value;
  return true;
}

int32_t ReadLeadingNumber(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  size_t end = start;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // from_chars knows "-" but not "+", so a plus is skipped. For " +12abc" the scan marks "+12",
  // start moves past the plus and 12 is read; a lone "-" gives 0.
  if (start < text.size() && text[start] == '+') ++start;
  int32_t value = 0;
  auto [stop, error] = std::from_chars(text.data() + start, text.data() + end, value);
  if (error != std::errc() || stop != text.data() + end) return 0;
  return value;
}

int32_t ParseTimestamp(std::string_view field) {
  constexpr std::string_view kPrefix = "ts.";
  if (field.substr(0, kPrefix.size()) != kPrefix) return 0;
  int32_t number = 0;
  // "ts.0" and a malformed field both give 0, so a caller cannot tell them apart.
  return ReadUnsignedNumber(field.substr(kPrefix.size()), &number) ? number : 0;
}

int MonthLength(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // 2024 and 2000 get 29 days; 1900 divides by 100 but not by 400 and gets 28.
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  // A month out of range has length 0, so no day fits it. This also makes the unset date 0/0/0
  // invalid.
  return day >= 1 && day <= MonthLength(year, month);
}

bool IsValidTime(int hour, int minute) {
  if (hour == 24) return minute == 0;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

bool ParseSlashDate(std::string_view text, int* year, int* month, int* day) {
  *year = *month = *day = 0;
  if (text.empty()) return true;
  size_t first = text.find('/');
  if (first == std::string_view::npos) return false;
  size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  int32_t y = 0, m = 0, d = 0;
  // The third piece runs to the end of the text, so "2024/5/6/7" fails on "6/7". The results are
  // set only after every check, which leaves the zeros from above on failure.
  if (!ReadUnsignedNumber(text.substr(0, first), &y) ||
      !ReadUnsignedNumber(text.substr(first + 1, second - first - 1), &m) ||
      !ReadUnsignedNumber(text.substr(second + 1), &d) || !IsValidDate(y, m, d)) {
    return false;
  }
  *year = y;
  *month = m;
  *day = d;
  return true;
}

bool ParseColonTime(std::string_view text, int* hour, int* minute) {
  *hour = *minute = -1;
  if (text.empty()) return true;
  size_t first = text.find(':');
  if (first == std::string_view::npos) return false;
  size_t second = text.find(':', first + 1);
  // For "9:05:30" the colons are at 1 and 4 and the minutes are "05"; for "9:05" they are the rest
  // of the text.
  std::string_view minutes = second == std::string_view::npos
                                 ? text.substr(first + 1)
                                 : text.substr(first + 1, second - first - 1);
  int32_t h = 0, m = 0;
  if (!ReadUnsignedNumber(text.substr(0, first), &h) || !ReadUnsignedNumber(minutes, &m) ||
      !IsValidTime(h, m)) {
    return false;
  }
  *hour = h;
  *minute = m;
  return true;
}

}  // namespace syncclient

namespace syncclient {

bool ParseSlashDate(std::string_view text, SyncDate* date) {
  return ParseSlashDate(text, &date->year, &date->month, &date->day);
}

bool ParseColonTime(std::string_view text, SyncTime* time) {
  return ParseColonTime(text, &time->hour, &time->minute);
}

bool AppendTextFieldAlways(const char* key, const char* text, std::string* body) {
  std::string encoded;
  // Encoded into a local string first, so a failure leaves the body without half a field.
  if (!UrlEncodeToString(text, &encoded)) return false;
  *body += '&';
  *body += key;
  *body += '=';
  *body += encoded;
  return true;
}

bool AppendTextField(const char* key, const char* text, std::string* body) {
  // Null counts as empty, and leaving the field out is a success.
  if (text == nullptr || *text == 0) return true;
  return AppendTextFieldAlways(key, text, body);
}

void AppendNumberField(const char* key, int32_t number, std::string* body) {
  *body += '&';
  *body += key;
  *body += '=';
  *body += std::to_string(number);
}

void AppendFlagField(const char* key, bool flag, std::string* body) {
  if (!flag) return;
  *body += '&';
  *body += key;
  *body += "=1";
}

void AppendDateField(const char* key, const SyncDate& date, std::string* body) {
  // 2024/5/6 is written "=da.2024.5.6", with dots and without leading zeros.
  if (!IsValidDate(date.year, date.month, date.day)) return;
  *body += '&';
  *body += key;
  *body += "=da." + std::to_string(date.year) + "." + std::to_string(date.month) + "." +
           std::to_string(date.day);
}

void AppendTimeField(const char* key, const SyncTime& time, std::string* body) {
  // 9:00 is written "=tm.9.0.0"; the unset time with its -1 fails the check and adds nothing.
  if (!IsValidTime(time.hour, time.minute)) return;
  *body += '&';
  *body += key;
  *body += "=tm." + std::to_string(time.hour) + "." + std::to_string(time.minute) + ".0";
}

}  // namespace syncclient
