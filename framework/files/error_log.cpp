#include "framework/files/error_log.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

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

// The client addresses' minutes: lines "ADDRESS START WRITTEN SKIPPED".
struct ClientMinute {
  long long start = 0;
  long long written = 0;
  long long skipped = 0;
};

constexpr std::time_t kClientWindowSeconds = 60;
constexpr size_t kMaxClients = 1000;

std::map<std::string, ClientMinute> ParseClients(const std::string& contents) {
  std::map<std::string, ClientMinute> clients;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    const std::string line = contents.substr(start, end - start);
    start = end + 1;
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    ClientMinute minute;
    if (std::sscanf(line.c_str() + blank + 1, "%lld %lld %lld", &minute.start, &minute.written,
                    &minute.skipped) == 3) {
      clients[line.substr(0, blank)] = minute;
    }
  }
  return clients;
}

std::string SkippedNote(const std::string& address, long long skipped) {
  return std::to_string(skipped) + " line" + (skipped == 1 ? "" : "s") + " caused by " + address +
         " were not written (more than " + std::to_string(kClientLinesPerMinute) + " a minute)";
}

// Whether the address may write a line now; `notes` gets the counts of the
// minutes that ended. Updates the clients' state under its lock; a state
// that cannot be kept lets the line through.
bool AdmitClientLine(const std::string& path, const std::string& address, std::time_t now,
                     std::vector<std::string>& notes) {
  bool admitted = true;
  platform::UpdateLockedFile(path, [&](const std::string& contents) {
    std::map<std::string, ClientMinute> clients = ParseClients(contents);
    for (auto it = clients.begin(); it != clients.end();) {
      if (now - it->second.start < kClientWindowSeconds) {
        ++it;
        continue;
      }
      if (it->second.skipped > 0) notes.push_back(SkippedNote(it->first, it->second.skipped));
      it = clients.erase(it);
    }
    if (clients.size() >= kMaxClients && clients.count(address) == 0) clients.clear();
    ClientMinute& minute = clients[address];
    if (minute.start == 0) minute.start = now;
    if (minute.written < kClientLinesPerMinute) {
      ++minute.written;
    } else {
      ++minute.skipped;
      admitted = false;
    }
    std::string state;
    for (const auto& [name, kept] : clients) {
      state += name + " " + std::to_string(kept.start) + " " + std::to_string(kept.written) + " " +
               std::to_string(kept.skipped) + "\n";
    }
    return state;
  });
  return admitted;
}

// The request's client address as a log may name it, or "" without one.
std::string& ClientAddress() {
  static std::string address;
  return address;
}

std::string CountLine(std::time_t now, long long count) {
  return Stamp(now) + "the line above came " + std::to_string(count) + " time" +
         (count == 1 ? "" : "s") + " more";
}

}  // namespace

std::string BoundedLogText(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t cut = limit;
  // Back to the start of a character, so the cut leaves no half of one.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...(" + std::to_string(text.size()) + " bytes)";
}

void SetErrorLogLimits(const CErrorLogLimits& limits) {
  CErrorLogLimits& kept = Limits();
  if (limits.file_bytes > 0) kept.file_bytes = limits.file_bytes;
  if (limits.files > 0) kept.files = limits.files;
}

void SetErrorLogClientAddress(std::string_view address) {
  std::string kept;
  for (const char c : address) {
    if (c == '\0' || kept.size() >= 64) break;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-') kept += c;
  }
  ClientAddress() = kept;
}

void LogRequestProblem(const CFilePaths& paths, std::string_view text) {
  if (paths.GetProgramDirectory().empty()) return;
  const std::time_t now = std::time(nullptr);
  const std::string escaped = BoundedLogText(Escaped(text), kMaxLogLineBytes);
  const std::string address = ClientAddress();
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
          // Only lines that reach the file count against their client: a
          // repeat costs a count.
          std::vector<std::string> notes;
          const bool admitted =
              address.empty() || AdmitClientLine(directory + kErrorLogClientsName, address, now, notes);
          if (state.count > 0) append(CountLine(now, state.count));
          for (const std::string& note : notes) append(Stamp(now) + note);
          if (admitted) {
            written = append(Stamp(now) + escaped);
            state = {0, static_cast<long long>(now), escaped};
          } else {
            written = true;
            state.count = 0;
          }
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
