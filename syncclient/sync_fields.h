// Readers of the fields of sync replies: numbers, "ts." timestamps, dates
// written "year/month/day" and times written "hour:minute[:second]", with
// the calendar checks they use.
//
// Numbers in replies are unsigned decimals; one that does not fit a signed
// 32-bit integer is no number (it would otherwise wrap into another id).
#ifndef SYNCCLIENT_SYNC_FIELDS_H_
#define SYNCCLIENT_SYNC_FIELDS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace syncclient {

// A date of a record; year, month and day 0 is no date.
struct SyncDate {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  bool operator==(const SyncDate&) const = default;
};
// A time of a record; -1 for none.
struct SyncTime {
  int32_t hour = -1;
  int32_t minute = -1;
  bool operator==(const SyncTime&) const = default;
};

// True when the text is not empty and every byte is a decimal digit; with
// `allow_sign` a "-" may come first (followed by at least one digit).
bool IsNumberText(std::string_view text, bool allow_sign);
// An unsigned decimal (IsNumberText without sign) that fits int32_t.
bool ReadUnsignedNumber(std::string_view text, int32_t* number);
// The decimal number a text starts with (an optional sign, then digits),
// as the C library's atoi reads it; 0 when it starts with none or the
// number does not fit int32_t.
int32_t ReadLeadingNumber(std::string_view text);

// n of a field "ts.<n>" with n an unsigned decimal; 0 for any other field.
int32_t ParseTimestamp(std::string_view field);

// Days of the month (0 for a month outside 1 to 12), leap years by the
// Gregorian rule.
int MonthLength(int year, int month);
bool IsValidDate(int year, int month, int day);
// Hour 0 to 23 with minute 0 to 59, or exactly 24:00.
bool IsValidTime(int hour, int minute);

// An empty text is no date (0, 0, 0) and succeeds. Otherwise "y/m/d" of
// unsigned decimals forming a valid date; on failure all three are 0.
bool ParseSlashDate(std::string_view text, int* year, int* month, int* day);
// An empty text is no time (-1, -1) and succeeds. Otherwise "h:m" with
// anything after a second colon (the seconds) ignored; both unsigned
// decimals forming a valid time; on failure both are -1.
bool ParseColonTime(std::string_view text, int* hour, int* minute);
// The same into a record's date and time.
bool ParseSlashDate(std::string_view text, SyncDate* date);
bool ParseColonTime(std::string_view text, SyncTime* time);

// Writers of upload fields; each appends "&<key>=..." to the body.
// A text, URL-encoded; nothing for an empty text; false when the encoding
// could not be made.
bool AppendTextField(const char* key, const char* text, std::string* body);
// A text even when empty ("&<key>=").
bool AppendTextFieldAlways(const char* key, const char* text, std::string* body);
void AppendNumberField(const char* key, int32_t number, std::string* body);
// "=1" when set, nothing when clear.
void AppendFlagField(const char* key, bool flag, std::string* body);
// "=da.<y>.<m>.<d>" for a valid date, else nothing.
void AppendDateField(const char* key, const SyncDate& date, std::string* body);
// "=tm.<h>.<m>.0" for a valid time, else nothing.
void AppendTimeField(const char* key, const SyncTime& time, std::string* body);

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_FIELDS_H_
