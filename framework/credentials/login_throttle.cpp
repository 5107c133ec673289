#include "framework/credentials/login_throttle.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/files/error_log.h"
#include "framework/files/file_paths.h"
#include "platform/files/file_system.h"
#include "platform/process/process.h"
#include "platform/time/test_clock.h"
#include "store/base/md5_hex.h"

namespace {

// A try still being checked after this long has failed (its process hangs
// or its id was given to another).
constexpr int64_t kCheckSeconds = 60;
// How long a try waits for the tries being checked, and how often it looks.
constexpr auto kAdmissionWait = std::chrono::seconds(10);
constexpr auto kAdmissionPoll = std::chrono::milliseconds(10);

// A try of a key: when it began and, while its password is being checked,
// the process checking it (0 once it is a failure).
struct Try {
  int64_t time = 0;
  pid_t pid = 0;
};

struct Entry {
  std::string key;
  int64_t paused_until = 0;
  std::vector<Try> tries;  // oldest first
};

// A key is a word without blanks; a time a plain decimal number.
bool ParseLine(const std::string& line, Entry* entry) {
  std::istringstream words(line);
  std::string paused;
  if (!(words >> entry->key >> paused)) return false;
  auto number = [](const std::string& text, int64_t* value) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
    }
    *value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
  };
  if (!number(paused, &entry->paused_until)) return false;
  // "TIME" is a failure, "TIME:PID" a try still being checked.
  for (std::string word; words >> word;) {
    Try attempt;
    const size_t colon = word.find(':');
    int64_t pid = 0;
    if (!number(word.substr(0, colon), &attempt.time)) return false;
    if (colon != std::string::npos && (!number(word.substr(colon + 1), &pid) || pid <= 0)) {
      return false;
    }
    attempt.pid = static_cast<pid_t>(pid);
    entry->tries.push_back(attempt);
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

// Forgets tries out of the window and pauses that are over. A try whose
// process ended without taking it back, or that has been checked for too
// long, failed.
void Expire(Entry& entry, int64_t now) {
  if (entry.paused_until <= now) entry.paused_until = 0;
  std::vector<Try> recent;
  for (Try attempt : entry.tries) {
    if (attempt.time <= now - CLoginThrottle::kWindowSeconds || attempt.time > now) continue;
    if (attempt.pid != 0 && (attempt.time <= now - kCheckSeconds ||
                             platform::ProcessHasEnded(attempt.pid))) {
      attempt.pid = 0;
    }
    recent.push_back(attempt);
  }
  entry.tries = std::move(recent);
}

std::string FormatFile(const std::vector<Entry>& entries) {
  std::string contents;
  for (const Entry& entry : entries) {
    if (entry.paused_until == 0 && entry.tries.empty()) continue;
    contents += entry.key + " " + std::to_string(entry.paused_until);
    for (const Try& attempt : entry.tries) {
      contents += " " + std::to_string(attempt.time);
      if (attempt.pid != 0) contents += ":" + std::to_string(attempt.pid);
    }
    contents += "\n";
  }
  return contents;
}

bool IsKeyWord(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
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

std::string CLoginThrottle::NameKey(const std::string& name) {
  // Any text at all may be typed as a name: the key is its digest.
  std::string digest;
  GetMD5Hex(digest, name.data(), static_cast<int32_t>(name.size()));
  return "name:" + digest;
}

std::string CLoginThrottle::ClientKey(const std::string& address) {
  // An address as the server writes it is a word of hex digits, dots and
  // colons; anything else stands by its digest.
  const bool plain = !address.empty() && address.size() <= 64 &&
                     address.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos;
  if (plain) return "client:" + address;
  std::string digest;
  GetMD5Hex(digest, address.data(), static_cast<int32_t>(address.size()));
  return "client:" + digest;
}

std::vector<CLoginThrottle::Count> CLoginThrottle::SignInCounts(
    const std::string& account_key, const std::string& client_address) {
  std::vector<Count> counts;
  counts.push_back(Count{account_key, kMaxFailures, true});
  if (!client_address.empty()) {
    counts.push_back(Count{ClientKey(client_address), kMaxClientFailures, false});
  }
  counts.push_back(Count{kOverallKey, kMaxOverallFailures, false});
  return counts;
}

int64_t CLoginThrottle::Now() {
  if (const int64_t seconds = platform::TestClockSeconds(platform::kThrottleClockVariable);
      seconds > 0) {
    return seconds;
  }
  return static_cast<int64_t>(std::time(nullptr));
}

void CLoginThrottle::BeginTry(const std::vector<Count>& counts) {
  const auto deadline = std::chrono::steady_clock::now() + kAdmissionWait;
  for (;;) {
    const Admission admission = Update(counts, false);
    if (admission == Admission::kAdmitted) return;
    if (admission == Admission::kPaused || std::chrono::steady_clock::now() >= deadline) {
      throw kErrorPaused;
    }
    std::this_thread::sleep_for(kAdmissionPoll);
  }
}

void CLoginThrottle::RecordSuccess(const std::vector<Count>& counts) { Update(counts, true); }

void CLoginThrottle::BeginTry(const std::string& key) { BeginTry({Count{key}}); }

void CLoginThrottle::RecordSuccess(const std::string& key) { RecordSuccess({Count{key}}); }

int CLoginThrottle::Lift(const std::vector<std::string>& keys) {
  if (path_.empty()) return -1;
  const int64_t now = Now();
  int lifted = 0;
  const bool updated = platform::UpdateLockedFile(path_, [&](const std::string& contents) {
    std::vector<Entry> entries = ParseFile(contents);
    for (Entry& entry : entries) {
      Expire(entry, now);
      if (!keys.empty() && std::find(keys.begin(), keys.end(), entry.key) == keys.end()) continue;
      const size_t failures =
          std::count_if(entry.tries.begin(), entry.tries.end(),
                        [](const Try& attempt) { return attempt.pid == 0; });
      if (entry.paused_until != 0 || failures != 0) ++lifted;
      entry.paused_until = 0;
      std::erase_if(entry.tries, [](const Try& attempt) { return attempt.pid == 0; });
    }
    return FormatFile(entries);
  });
  if (!updated) {
    LogRequestProblem(paths_, "the sign-in throttle file cannot be used: " + path_);
    return -1;
  }
  return lifted;
}

CLoginThrottle::Admission CLoginThrottle::Update(const std::vector<Count>& counts, bool success) {
  if (path_.empty()) return Admission::kAdmitted;
  for (const Count& count : counts) {
    if (!IsKeyWord(count.key)) return Admission::kAdmitted;
  }
  const int64_t now = Now();
  const pid_t self = platform::CurrentProcessId();
  Admission admission = Admission::kAdmitted;
  const bool updated = platform::UpdateLockedFile(path_, [&](const std::string& contents) {
    std::vector<Entry> entries = ParseFile(contents);
    for (Entry& entry : entries) Expire(entry, now);
    // The entry of each count, made when missing (an empty one is not
    // written). Indexes, since adding entries moves them.
    std::vector<size_t> found;
    for (const Count& count : counts) {
      size_t at = 0;
      while (at < entries.size() && entries[at].key != count.key) ++at;
      if (at == entries.size()) entries.push_back(Entry{count.key, 0, {}});
      found.push_back(at);
    }
    if (success) {
      for (size_t i = 0; i < counts.size(); ++i) {
        Entry& entry = entries[found[i]];
        if (counts[i].reset_by_success) {
          // The count starts again; tries of other processes still being
          // checked keep counting until they end.
          entry.paused_until = 0;
          std::erase_if(entry.tries,
                        [&](const Try& attempt) { return attempt.pid == 0 || attempt.pid == self; });
        } else {
          std::erase_if(entry.tries, [&](const Try& attempt) { return attempt.pid == self; });
        }
      }
      return FormatFile(entries);
    }
    bool paused = false;
    bool wait = false;
    for (size_t i = 0; i < counts.size(); ++i) {
      Entry& entry = entries[found[i]];
      if (entry.paused_until != 0) {
        paused = true;
        continue;
      }
      int failed = 0;
      int64_t last_failure = 0;
      for (const Try& attempt : entry.tries) {
        if (attempt.pid != 0) continue;
        ++failed;
        last_failure = std::max(last_failure, attempt.time);
      }
      if (failed >= counts[i].max_failures) {
        // The pause runs from the failure that filled the count.
        entry.paused_until = last_failure + kPauseSeconds;
        std::erase_if(entry.tries, [](const Try& attempt) { return attempt.pid == 0; });
        paused = true;
      } else if (static_cast<int>(entry.tries.size()) >= counts[i].max_failures) {
        // As many tries as may still fail are being checked: this one waits
        // for them, so guesses sent at once are checked no faster than one
        // after another, and right passwords sent at once all get in.
        wait = true;
      }
    }
    if (paused) {
      admission = Admission::kPaused;
    } else if (wait) {
      admission = Admission::kWait;
    } else {
      for (size_t at : found) entries[at].tries.push_back(Try{now, self});
    }
    return FormatFile(entries);
  });
  if (!updated) {
    LogRequestProblem(paths_, "the sign-in throttle file cannot be used: " + path_);
    return Admission::kAdmitted;
  }
  return admission;
}
