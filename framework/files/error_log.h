// The instance's error log, "qrv4v2/data/error.log" (mode 0600): what an
// administrator needs to mend a failure but a visitor must not see, such as
// the file system paths a request looked at. Pages never show it.
//
// One line per entry: the UTC time, the process id and the text, control
// bytes written as "\xHH". A text that repeats the one before it is
// counted, not written again: the count goes out as a line of its own
// ("... the line above came N times more") once another text comes or an
// hour after the line it counts, so no visitor can flush the log by
// repeating one failure. Lines a client address causes (REMOTE_ADDR) are
// written at most kClientLinesPerMinute a minute; the rest are counted and
// the count goes out as a line of its own ("N lines caused by ADDRESS were
// not written") once that minute is over and any line comes, so no
// visitor, even one that varies its failure, turns the rotation over in
// under a day. Outside texts in a line (a page name, an account, a
// server's reply) go through BoundedLogText, and a whole line is cut at
// kMaxLogLineBytes. The file is rotated past its size limit to
// "error.log.1", "error.log.2" ... up to the number of files kept (10
// files of 10 MiB unless the instance's settings say otherwise). A log
// that cannot be written is no failure of the request: its line goes to
// standard error, which a web server keeps in its own log (zws in
// "cgi-error.log" of its log directory).
#ifndef FRAMEWORK_FILES_ERROR_LOG_H_
#define FRAMEWORK_FILES_ERROR_LOG_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CFilePaths;

constexpr const char* kErrorLogFileName = "error.log";
// The repeat count's state beside the log.
constexpr const char* kErrorLogRepeatName = "error.log.repeat";
// What each client address wrote in its current minute.
constexpr const char* kErrorLogClientsName = "error.log.clients";
constexpr int kClientLinesPerMinute = 20;
// A text from outside is cut to this many bytes in a line.
constexpr size_t kMaxLogFieldBytes = 256;
constexpr size_t kMaxLogLineBytes = 4096;

// The text, or its first `limit` bytes (not splitting a UTF-8 character)
// followed by "...(N bytes)" with its whole length.
std::string BoundedLogText(std::string_view text, size_t limit = kMaxLogFieldBytes);

struct CErrorLogLimits {
  uint64_t file_bytes = uint64_t{10} * 1024 * 1024;
  int32_t files = 10;
};

// The limits of this process's log (the request run sets the instance's).
void SetErrorLogLimits(const CErrorLogLimits& limits);

// The address of the client whose request the log's lines are about (the
// request run sets it from REMOTE_ADDR); kept as its first 64 bytes of
// letters, digits, ".", ":" and "-". None until set.
void SetErrorLogClientAddress(std::string_view address);

void LogRequestProblem(const CFilePaths& paths, std::string_view text);

#endif  // FRAMEWORK_FILES_ERROR_LOG_H_
