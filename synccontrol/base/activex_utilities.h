// Small free functions of the sync control: text conversions, dates and
// times for the log report after the user's locale, HTML escaping, the
// cookie line of the server session and the kinds of calendar entries.
//
// The control's "ANSI" code page is UTF-8: a conversion checks that its
// input is well-formed UTF-8 (or UTF-16) and fails to an empty text.
#ifndef SYNCCONTROL_BASE_ACTIVEX_UTILITIES_H_
#define SYNCCONTROL_BASE_ACTIVEX_UTILITIES_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/pim/appointment_item.h"
#include "platform/text/ole_string.h"
#include "syncclient/sync_calendar_page.h"
#include "syncclient/sync_setting_pages.h"

namespace synccontrol {

// False, `out` unchanged, for an empty or null text; otherwise `out` becomes
// the text in UTF-8 (empty, and the result false, when it holds a lone
// surrogate).
bool BstrToString(platform::BSTR text, std::string* out);
bool WideToAnsi(std::u16string_view text, std::string* out);

// "Cookie:Login=<CookieLogin>;path=<CookiePath>" from the input parameters;
// false only without an output.
bool BuildCookieHeader(std::string* out);

inline constexpr int kSyncItemNotFound = 0xEFFFFF;
// The place of an address column id in the settings' list of column ids;
// -1 and -2 (first and last name) answer themselves, a missing id
// kSyncItemNotFound.
int FindSyncItemIndex(int id, std::span<const int32_t> column_ids);
// The same over the 100 column ids of the address sync settings.
int FindSyncItemIndex(int id, const syncclient::SyncSettingRecord& settings);

// The event kind of a server calendar record from its repeat kind ("t") and
// banner flag ("b"): 1 single, 2 repeating, 3 banner (all-day) entry.
int GetRecordEventKind(int32_t repeat_kind, bool banner);
int GetRecordEventKind(const syncclient::SyncCalendarRecord& record);
// The event kind of an appointment: 2 recurring, else 3 all-day, else 1.
// Raises ComError E_POINTER for a null appointment and passes on the
// desktop PIM's errors.
int GetOutlookEventKind(const std::shared_ptr<platform::pim::AppointmentItem>& appointment);

// The date as the user's locale orders it ("11/8/2003", "8/11/2003",
// "2003/11/8").
std::string FormatDateText(int year, int month, int day);
// The time on the locale's clock, with its marker where the locale puts it.
std::string FormatTimeText(int hour, int minute, int second);

// Both check the whole input (embedded zero bytes included); an empty or
// malformed input gives an empty `out` and false.
bool Utf8ToAnsi(std::string_view in, std::string* out);
bool AnsiToUtf8(std::string_view in, std::string* out);

// `out` becomes `in` with > < " ' & as character references; always true.
bool EscapeHtmlText(std::string_view in, std::string* out);

// The locale values the texts above follow. Each is read from
// FENWARP_LOCALE_IDATE, FENWARP_LOCALE_ITIME, FENWARP_LOCALE_ITIMEMARKPOSN
// or FENWARP_LOCALE_ITLZERO when set, else derived from the formats of the
// environment's LC_TIME locale, else 0; text that is no number is 0.
enum class LocaleItem { kDateOrder, kTimeFormat, kTimeMarkerPosition, kTimeLeadingZero };
// The value as text, at most 99 characters.
std::string GetLocaleInfoText(LocaleItem item);
int GetLocaleDateOrder();            // 0 M/D/Y, 1 D/M/Y, 2 Y/M/D
int GetLocaleTimeFormat();           // 0 12-hour, 1 24-hour
int GetLocaleTimeMarkerPosition();   // 0 marker after the time, 1 before
int GetLocaleTimeLeadingZero();      // 0 no leading zeros, 1 leading zeros

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_ACTIVEX_UTILITIES_H_
