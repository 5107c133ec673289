// The access log's text: one line per request and the names of its files.
#ifndef HTTPSERVER_SERVER_ACCESS_LOG_H_
#define HTTPSERVER_SERVER_ACCESS_LOG_H_

#include <cstddef>
#include <ctime>
#include <string>

#include "httpserver/server/log_entry.h"

// "%s - - [%s] \"%s\" %d %d\n": host, local time as "%d/%b/%Y:%H:%M:%S "
// (ending with that blank, no zone), request line, status and bytes. In the
// request line '"', '\' and control bytes are escaped ("\"", "\\", "\xHH"),
// so a client cannot end the quoted field or start a line of its own; a
// request line past kMaxLoggedRequestLine bytes is cut there and followed
// by "...(N bytes)" with its whole length.
constexpr size_t kMaxLoggedRequestLine = 1024;
std::string FormatLogLine(const CLogEntry& entry);

// LogDir + "/NC%y%m%d.log" of the local date of `date` when daily, else
// LogDir + "/NC.log".
std::string LogFilePath(const std::string& log_dir, bool daily, time_t date);

// A log file past `size` bytes moves to `path`.1, the older ones one up
// to `path`.`keep` (the oldest dropped).
void RotateLogFile(const std::string& path, int64_t size, int keep);

// Of the daily files ("NCyymmdd.log", their rotated parts with them) in
// `log_dir`, removes all but the `keep` newest days.
void PruneDailyLogs(const std::string& log_dir, int keep);

// True when both times fall on the same local calendar day.
bool IsSameLocalDay(time_t a, time_t b);

#endif  // HTTPSERVER_SERVER_ACCESS_LOG_H_
