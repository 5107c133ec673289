// The small static files one worker served lately, kept open with what
// their answers need besides the bytes (content type and Last-Modified
// text), so that serving one again costs no open, no second stat, no close
// and no lookup of its type.
//
// An entry is used only while a stat of its path, taken by the mapping of
// the request, still shows the very file it holds unchanged (device, inode
// and change time): a file replaced, or whose permissions or contents
// changed, is opened anew. A file is kept only when it last changed before
// it was opened, so that no change can hide in the same tick of the clock
// that stamps files. The bytes are read through the kept descriptor for
// every request, so what is sent is the file as it is then, as before.
//
// The cache belongs to one worker thread and takes no lock. It holds at
// most kEntries descriptors of files of at most kMaxFileSize bytes, so
// files deleted meanwhile keep little disk space taken.
#ifndef HTTPSERVER_SERVER_STATIC_FILE_CACHE_H_
#define HTTPSERVER_SERVER_STATIC_FILE_CACHE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "httpserver/server/file_stat.h"
#include "platform/process/unique_fd.h"

class CStaticFileCache {
 public:
  static constexpr size_t kEntries = 16;
  static constexpr uint64_t kMaxFileSize = 16 * 1024;

  struct Entry {
    std::string path;
    CFileStat status;  // of the descriptor, when it was opened
    platform::UniqueFd fd;
    std::string content_type;
    std::string last_modified;  // the HTTP date of status.modified
  };

  // The entry of `path` when `now` (a stat of the path) shows its file
  // unchanged; else null, and an entry of a file changed since is dropped.
  Entry* Find(const std::string& path, const CFileStat& now);
  // Whether a descriptor opened at `path` at `opened_at` (the file clock's
  // time before the open), whose stat is `opened`, may be kept: a small
  // regular file, the one the path's stat `mapped` showed, that last
  // changed before it was opened.
  static bool Admits(const CFileStat& opened, const CFileStat& mapped,
                     platform::FileTime opened_at);
  // Keeps the descriptor in a free entry, else in place of the others in
  // turn, the one kept longest ago first; returns the new entry. The path
  // must have no entry (Find missed).
  Entry* Keep(const std::string& path, const CFileStat& status, platform::UniqueFd fd,
              std::string content_type, std::string last_modified);

 private:
  std::array<Entry, kEntries> entries_;
  size_t next_ = 0;  // replaced next when no entry is free
};

#endif  // HTTPSERVER_SERVER_STATIC_FILE_CACHE_H_
