#include "framework/files/error_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/files/file_paths.h"
#include "platform/files/file_system.h"

namespace {

// A repeated line's count is written at the latest this long after the line.
constexpr std::time_t kRepeatReportSeconds = 3600;

CErrorLogLimits& Limits() {
  static CErrorLogLimits limits;
  return limits;
}

std::string Escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      escaped += hex;
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

std::string Stamp(std::time_t now) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ [%d] ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(::getpid()));
  return stamp;
}

// The repeat state: "COUNT WRITTEN-AT\nTEXT", the text last written, when,
// and how often it came again since.
struct RepeatState {
  long long count = 0;
  long long written_at = 0;
  std::string text;
};

RepeatState ParseState(const std::string& contents) {
  RepeatState state;
  const size_t end = contents.find('\n');
  if (end == std::string::npos) return state;
  if (std::sscanf(contents.c_str(), "%lld %lld", &state.count, &state.written_at) != 2) return {};
  state.text = contents.substr(end + 1);
  return state;
}

std::string CountLine(std::time_t now, long long count) {
  return Stamp(now) + "the line above came " + std::to_string(count) + " time" +
         (count == 1 ? "" : "s") + " more";
}

}  // namespace

void SetErrorLogLimits(const CErrorLogLimits& limits) {
  CErrorLogLimits& kept = Limits();
  if (limits.file_bytes > 0) kept.file_bytes = limits.file_bytes;
  if (limits.files > 0) kept.files = limits.files;
}

void LogRequestProblem(const CFilePaths& paths, std::string_view text) {
  if (paths.GetProgramDirectory().empty()) return;
  const std::time_t now = std::time(nullptr);
  const std::string escaped = Escaped(text);
  const std::string directory = paths.GetDataDirectoryPath() + "/";
  const std::string log = directory + kErrorLogFileName;
  const CErrorLogLimits& limits = Limits();
  bool written = false;
  auto append = [&](const std::string& line) {
    return platform::AppendPrivateLogLine(log, line, limits.file_bytes, limits.files);
  };
  // Under the state file's lock the processes of an instance take turns,
  // so a count and the line it counts never cross another process's lines.
  const bool updated = platform::UpdateLockedFile(
      directory + kErrorLogRepeatName, [&](const std::string& contents) {
        RepeatState state = ParseState(contents);
        if (state.text == escaped && now - state.written_at < kRepeatReportSeconds) {
          ++state.count;
          written = true;
        } else {
          if (state.count > 0) append(CountLine(now, state.count));
          written = append(Stamp(now) + escaped);
          state = {0, static_cast<long long>(now), escaped};
        }
        return std::to_string(state.count) + " " + std::to_string(state.written_at) + "\n" +
               state.text;
      });
  if (!updated && !written) written = append(Stamp(now) + escaped);
  if (written) return;
  // The data directory cannot take the line: the web server's own log can.
  const std::string line = Stamp(now) + "qrv4: " + escaped + "\n";
  platform::WriteAll(STDERR_FILENO, line.data(), line.size());
}
