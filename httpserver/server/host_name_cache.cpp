/*
 * Answers from entries_ under the mutex, but runs the resolver unlocked, with a pending entry
 * turning away other lookups of that address meanwhile.
 */
#include "httpserver/server/host_name_cache.h"

std::string CHostNameCache::Lookup(const std::string& address) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(address);
    if (found != entries_.end()) {
      if (found->second.pending) return std::string();
      if (found->second.until > now) return found->second.name;
    }
    if (entries_.size() >= kMaxEntries) {
      std::erase_if(entries_, [now](const auto& item) {
        return !item.second.pending && item.second.until <= now;
      });
      if (entries_.size() >= kMaxEntries) {
        // Pending entries stay, or a second lookup of the same address could start.
        std::erase_if(entries_, [](const auto& item) { return !item.second.pending; });
      }
    }
    entries_[address].pending = true;
  }
  std::string name = resolve_(address);
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[address];
  entry.name = name;
  // Timed from the lookup's end: one taking 20 seconds still keeps its name for 300.
  entry.until = std::chrono::steady_clock::now() + std::chrono::seconds(kKeepSeconds);
  entry.pending = false;
  return name;
}
