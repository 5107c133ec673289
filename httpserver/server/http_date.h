// HTTP dates: the RFC 1123 form the server writes, and its strict reading of
// "If-Modified-Since", which accepts only that form.
#ifndef HTTPSERVER_SERVER_HTTP_DATE_H_
#define HTTPSERVER_SERVER_HTTP_DATE_H_

#include <ctime>
#include <string>
#include <string_view>

// "%a, %d %b %Y %H:%M:%S GMT" with English names, of `time` or of now when
// it is null; independent of the process's locale.
std::string FormatHttpDate(const time_t* time);

// Reads the RFC 1123 form at its fixed positions (day at 5, month name at 8,
// year at 12, hour at 17, minute at 20, second at 23). False for any other
// form, a year outside 1970..2038, or fields that are no real date and time
// (31 February, second 60): a failed parse means "modified".
bool ParseHttpDate(std::string_view text, time_t* time);

// 1 to 12 for "jan" .. "dec" in any case; 13 for anything else.
int MonthFromName(std::string_view name);

#endif  // HTTPSERVER_SERVER_HTTP_DATE_H_
