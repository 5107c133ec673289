// The instance's error log, "qrv4v2/data/error.log" (mode 0600): what an
// administrator needs to mend a failure but a visitor must not see, such as
// the file system paths a request looked at. Pages never show it.
//
// One line per entry: the UTC time, the process id and the text, control
// bytes written as "\xHH". A text that repeats the one before it is
// counted, not written again: the count goes out as a line of its own
// ("... the line above came N times more") once another text comes or an
// hour after the line it counts, so no visitor can flush the log by
// repeating one failure. The file is rotated past its size limit to
// "error.log.1", "error.log.2" ... up to the number of files kept (10
// files of 10 MiB unless the instance's settings say otherwise). A log
// that cannot be written is no failure of the request: its line goes to
// standard error, which a web server keeps in its own log (zws in
// "cgi-error.log" of its log directory).
#ifndef FRAMEWORK_FILES_ERROR_LOG_H_
#define FRAMEWORK_FILES_ERROR_LOG_H_

#include <cstdint>
#include <string_view>

class CFilePaths;

constexpr const char* kErrorLogFileName = "error.log";
// The repeat count's state beside the log.
constexpr const char* kErrorLogRepeatName = "error.log.repeat";

struct CErrorLogLimits {
  uint64_t file_bytes = uint64_t{10} * 1024 * 1024;
  int32_t files = 10;
};

// The limits of this process's log (the request run sets the instance's).
void SetErrorLogLimits(const CErrorLogLimits& limits);

void LogRequestProblem(const CFilePaths& paths, std::string_view text);

#endif  // FRAMEWORK_FILES_ERROR_LOG_H_
