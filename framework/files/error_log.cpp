#include "framework/files/error_log.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "framework/files/file_paths.h"
#include "platform/file_system.h"

namespace {

constexpr uint64_t kRotateAtBytes = 1024 * 1024;

}  // namespace

void LogRequestProblem(const CFilePaths& paths, std::string_view text) {
  if (paths.GetProgramDirectory().empty()) return;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ [%d] ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(::getpid()));
  std::string line = stamp;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      line += escaped;
    } else {
      line.push_back(c);
    }
  }
  platform::AppendPrivateLogLine(paths.GetDataDirectoryPath() + "/" + kErrorLogFileName, line,
                                 kRotateAtBytes);
}
