// The instance's error log, "qrv4v2/data/error.log" (mode 0600): what an
// administrator needs to mend a failure but a visitor must not see, such as
// the file system paths a request looked at. Pages never show it.
//
// One line per entry: the UTC time, the process id and the text, control
// bytes written as "\xHH". The file is rotated to "error.log.1" once it
// grows past 1 MiB. A log that cannot be written is no failure of the
// request.
#ifndef FRAMEWORK_FILES_ERROR_LOG_H_
#define FRAMEWORK_FILES_ERROR_LOG_H_

#include <string_view>

class CFilePaths;

constexpr const char* kErrorLogFileName = "error.log";

void LogRequestProblem(const CFilePaths& paths, std::string_view text);

#endif  // FRAMEWORK_FILES_ERROR_LOG_H_
