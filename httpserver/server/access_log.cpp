/*
 * Turns a request's log entry into one line of text, picks the file name for a date, and limits
 * how many old files stay on disk. Calendar dates come from LocalFields, so line stamps, daily
 * file names and the day comparison agree on the local time zone. The functions keep no state
 * between calls.
 */
#include "httpserver/server/access_log.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include <cstdio>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// localtime_r fills the caller's own struct, so threads formatting lines at once share no buffer.
tm LocalFields(time_t time) {
  tm fields{};
  localtime_r(&time, &fields);
  return fields;
}

std::string EscapeRequestLine(const std::string& whole) {
  // A request line may hold 64 KiB: written whole, a few thousand requests
  // would turn the log over. Its start is kept, and its length said.
  const bool cut = whole.size() > kMaxLoggedRequestLine;
  const std::string_view line = std::string_view(whole).substr(0, kMaxLoggedRequestLine);
  std::string escaped;
  escaped.reserve(line.size());
  for (char c : line) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes below
    // 0x20.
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
  if (cut) escaped += "...(" + std::to_string(whole.size()) + " bytes)";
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
  // 5 March 2024 has tm_year 124 and tm_mon 2, which gives /NC240305.log.
  std::snprintf(name, sizeof name, "/NC%02d%02d%02d.log", t.tm_year % 100, t.tm_mon + 1,
                t.tm_mday);
  return log_dir + name;
}

bool IsSameLocalDay(time_t a, time_t b) {
  tm x = LocalFields(a);
  tm y = LocalFields(b);
  return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

void RotateLogFile(const std::string& path, int64_t size, int keep) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || status.st_size <= size) return;
  // Highest number first, so no file lands on one not yet moved: with keep 3, .2 replaces .3, then
  // .1 becomes .2. A missing number only makes its rename fail.
  for (int k = keep - 1; k >= 1; --k) {
    ::rename((path + "." + std::to_string(k)).c_str(), (path + "." + std::to_string(k + 1)).c_str());
  }
  ::rename(path.c_str(), (path + ".1").c_str());
}

void PruneDailyLogs(const std::string& log_dir, int keep) {
  // Day names sort as their dates do within a century: "NC" yymmdd ".log".
  std::set<std::string> days;
  std::vector<std::string> names;
  if (DIR* directory = ::opendir(log_dir.c_str())) {
    while (const dirent* entry = ::readdir(directory)) {
      const std::string name = entry->d_name;
      // The length test comes first because compare throws when its start lies past the end. Only
      // the first 12 characters are checked, so NC240305.log.1 passes too, while NC.log does not.
      if (name.size() < 12 || name.compare(0, 2, "NC") != 0 || name.compare(8, 4, ".log") != 0 ||
          name.find_first_not_of("0123456789", 2) != 8) {
        continue;
      }
      days.insert(name.substr(2, 6));
      names.push_back(name);
    }
    ::closedir(directory);
  }
  if (static_cast<int>(days.size()) <= keep) return;
  auto first_kept = days.end();
  // With keep 2 and days 240301, 240303 and 240305, this stops at 240303, and only the files of
  // 240301 go.
  std::advance(first_kept, -keep);
  for (const std::string& name : names) {
    if (name.substr(2, 6) < *first_kept) ::unlink((log_dir + "/" + name).c_str());
  }
}
