/*
 * Limits sign-in tries per key with a small text file. BeginTry writes the try down as a failure
 * before its outcome is known, and RecordSuccess wipes the key's record, so a try that never
 * reports success stays counted. Both go through Update, which parses the file, expires old data,
 * changes one entry and formats the list again within one UpdateLockedFile callback. Without a
 * program directory path_ stays empty and nothing is counted.
 */
#include "framework/login_throttle.h"

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string_view>
#include <vector>

#include "framework/dbfile/file_paths.h"
#include "framework/error_log.h"
#include "platform/file_system.h"

namespace {

struct Entry {
  std::string key;
  int64_t paused_until = 0;
  std::vector<int64_t> failures;  // oldest first
};

// A key is a word without blanks; a time a plain decimal number.
bool ParseLine(const std::string& line, Entry* entry) {
  std::istringstream words(line);
  std::string paused;
  if (!(words >> entry->key >> paused)) return false;
  auto number = [](const std::string& text, int64_t* value) {
    // At most 18 digits: the largest such number, 999999999999999999, fits int64_t, so strtoll
    // cannot overflow. A sign is refused below as a non-digit.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
    }
    *value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
  };
  if (!number(paused, &entry->paused_until)) return false;
  for (std::string time; words >> time;) {
    int64_t value = 0;
    if (!number(time, &value)) return false;
    entry->failures.push_back(value);
  }
  return true;
}

std::vector<Entry> ParseFile(const std::string& contents) {
  std::vector<Entry> entries;
  std::istringstream lines(contents);
  for (std::string line; std::getline(lines, line);) {
    Entry entry;
    if (ParseLine(line, &entry)) entries.push_back(std::move(entry));
  }
  return entries;
}

// Forgets failures out of the window and pauses that are over.
void Expire(Entry& entry, int64_t now) {
  if (entry.paused_until <= now) entry.paused_until = 0;
  std::vector<int64_t> recent;
  for (int64_t time : entry.failures) {
    // With a window of 60 and now at 1000, 940 is dropped and 941 kept; times later than now, as
    // after a clock set back, go too.
    if (time > now - CLoginThrottle::kWindowSeconds && time <= now) recent.push_back(time);
  }
  entry.failures = std::move(recent);
}

std::string FormatFile(const std::vector<Entry>& entries) {
  std::string contents;
  for (const Entry& entry : entries) {
    // An entry with neither pause nor failures is left out, which keeps the file small. One with
    // two failures reads "user:7 0 1000 1030".
    if (entry.paused_until == 0 && entry.failures.empty()) continue;
    contents += entry.key + " " + std::to_string(entry.paused_until);
    for (int64_t time : entry.failures) contents += " " + std::to_string(time);
    contents += "\n";
  }
  return contents;
}

bool IsKeyWord(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    // A blank or line break in a key would split its line on reading. The cast keeps bytes from
    // 0x80 up from comparing as negative.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

CLoginThrottle::CLoginThrottle(const CFilePaths& paths) : paths_(paths) {
  if (!paths.GetProgramDirectory().empty()) {
    path_ = paths.GetDataDirectoryPath() + "/" + kFileName;
  }
}

std::string CLoginThrottle::UserKey(int32_t user_id) { return "user:" + std::to_string(user_id); }

int64_t CLoginThrottle::Now() {
  if (const char* clock = std::getenv(kClockVariable); clock != nullptr && *clock != '\0') {
    char* end = nullptr;
    const long long seconds = std::strtoll(clock, &end, 10);
    if (end != nullptr && *end == '\0' && seconds > 0) return seconds;
  }
  return static_cast<int64_t>(std::time(nullptr));
}

void CLoginThrottle::BeginTry(const std::string& key) {
  if (Update(key, false)) throw kErrorPaused;
}

void CLoginThrottle::RecordSuccess(const std::string& key) { Update(key, true); }

bool CLoginThrottle::Update(const std::string& key, bool success) {
  if (path_.empty() || !IsKeyWord(key)) return false;
  const int64_t now = Now();
  bool paused = false;
  const bool updated = platform::UpdateLockedFile(path_, [&](const std::string& contents) {
    std::vector<Entry> entries = ParseFile(contents);
    Entry* found = nullptr;
    for (Entry& entry : entries) {
      Expire(entry, now);
      if (entry.key == key) found = &entry;
    }
    if (success) {
      if (found != nullptr) {
        found->paused_until = 0;
        found->failures.clear();
      }
      return FormatFile(entries);
    }
    if (found == nullptr) {
      entries.push_back(Entry{key, 0, {}});
      // Fetched after push_back, since growing the vector may move its entries.
      found = &entries.back();
    }
    // Read before this try is counted: with a limit of 3, the third failure sets the pause but
    // that try still runs, and the fourth is refused. Refused tries are not recorded, so they do
    // not lengthen the pause.
    paused = found->paused_until != 0;
    if (!paused) {
      found->failures.push_back(now);
      if (static_cast<int>(found->failures.size()) >= kMaxFailures) {
        found->paused_until = now + kPauseSeconds;
        found->failures.clear();
      }
    }
    return FormatFile(entries);
  });
  if (!updated) {
    LogRequestProblem(paths_, "the sign-in throttle file cannot be used: " + path_);
    return false;
  }
  return paused;
}
