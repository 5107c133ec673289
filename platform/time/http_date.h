// The date form of HTTP headers (IMF-fixdate: "Sun, 06 Nov 1994 08:49:37
// GMT"), written by the server for its own files and by the program for
// stored files, with English names whatever the process's locale.
#ifndef PLATFORM_TIME_HTTP_DATE_H_
#define PLATFORM_TIME_HTTP_DATE_H_

#include <cstdint>
#include <string>

namespace platform {

// The HTTP date of `seconds` since 1970-01-01 00:00 UTC.
std::string HttpDateText(int64_t seconds);

}  // namespace platform

#endif  // PLATFORM_TIME_HTTP_DATE_H_
