#include "httpserver/server/access_log.h"

#include <cstdio>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

tm LocalFields(time_t time) {
  tm fields{};
  localtime_r(&time, &fields);
  return fields;
}

std::string EscapeRequestLine(const std::string& line) {
  std::string escaped;
  escaped.reserve(line.size());
  for (char c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      escaped.push_back('\\');
      escaped.push_back(c);
    } else if (u < 0x20 || u == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      escaped += hex;
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

}  // namespace

std::string FormatLogLine(const CLogEntry& entry) {
  tm t = LocalFields(entry.request_time);
  char when[64];
  std::snprintf(when, sizeof when, "%02d/%s/%04d:%02d:%02d:%02d ", t.tm_mday, kMonths[t.tm_mon],
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return entry.remote_host + " - - [" + when + "] \"" + EscapeRequestLine(entry.request_line) +
         "\" " + std::to_string(entry.status) + " " + std::to_string(entry.bytes) + "\n";
}

std::string LogFilePath(const std::string& log_dir, bool daily, time_t date) {
  if (!daily) return log_dir + "/NC.log";
  tm t = LocalFields(date);
  char name[32];
  std::snprintf(name, sizeof name, "/NC%02d%02d%02d.log", t.tm_year % 100, t.tm_mon + 1,
                t.tm_mday);
  return log_dir + name;
}

bool IsSameLocalDay(time_t a, time_t b) {
  tm x = LocalFields(a);
  tm y = LocalFields(b);
  return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}
