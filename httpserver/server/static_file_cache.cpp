/*
 * Searches a fixed array of slots in order, where a valid descriptor is what marks a slot as
 * taken. Find frees a stale slot by resetting its descriptor alone, and Keep later overwrites
 * every field of the slot it picks.
 */
#include "httpserver/server/static_file_cache.h"

#include <utility>

CStaticFileCache::Entry* CStaticFileCache::Find(const std::string& path, const CFileStat& now) {
  for (Entry& entry : entries_) {
    if (!entry.fd.valid() || entry.path != path) continue;
    if (entry.status.IsSameUnchanged(now)) return &entry;
    // Replaced or changed: the old file is let go, whatever comes next.
    entry.fd.Reset();
    // No later slot needs a look, since a path has at most one entry.
    return nullptr;
  }
  return nullptr;
}

bool CStaticFileCache::Admits(const CFileStat& opened, const CFileStat& mapped,
                              platform::FileTime opened_at) {
  return opened.is_regular && opened.size <= kMaxFileSize && opened.IsSameUnchanged(mapped) &&
         opened.changed < opened_at;
}

CStaticFileCache::Entry* CStaticFileCache::Keep(const std::string& path, const CFileStat& status,
                                                platform::UniqueFd fd, std::string content_type,
                                                std::string last_modified) {
  Entry* slot = nullptr;
  for (Entry& entry : entries_) {
    if (!entry.fd.valid()) {
      slot = &entry;
      break;
    }
  }
  if (slot == nullptr) {
    slot = &entries_[next_];
    // Moves only when an entry is replaced, not when a free slot is filled; after 15 it wraps to
    // 0.
    next_ = (next_ + 1) % kEntries;
  }
  slot->path = path;
  slot->status = status;
  slot->fd = std::move(fd);
  slot->content_type = std::move(content_type);
  slot->last_modified = std::move(last_modified);
  return slot;
}
