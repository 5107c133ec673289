// A directory of item files, one item per file (the vdir layout that
// address book and calendar tools of the desktop share), held by one
// application at a time.
//
// The holder takes an exclusive lock on the dot file ".pimstore.lock" for
// its life, so two runs never write one directory at once. An item file is
// replaced atomically: its text goes to a dot file in the same directory,
// which is flushed and renamed over the item's file, so a reader or a crash
// sees the old file or the new one, never a part. File names handed in are
// the directory's own entries or names the store made itself; none comes
// from a file's contents.
#ifndef PLATFORM_PIM_ITEM_DIRECTORY_H_
#define PLATFORM_PIM_ITEM_DIRECTORY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file.h"
#include "platform/pim/pim_time.h"

namespace platform::pim {

class ItemDirectory {
 public:
  // Takes the lock; throws PimError when the directory is missing or
  // another process holds it.
  ItemDirectory(std::string path, std::string extension);
  ItemDirectory(const ItemDirectory&) = delete;
  ItemDirectory& operator=(const ItemDirectory&) = delete;

  const std::string& path() const { return path_; }
  const std::string& extension() const { return extension_; }

  // The names of the regular files ending in the extension that are not
  // dot files, in byte order.
  std::vector<std::string> ListItemFiles() const;
  // False when the file cannot be read.
  bool Read(const std::string& name, std::string* text) const;
  // The file's modification time on the local wall clock, whole seconds.
  LocalTime ModifiedTime(const std::string& name) const;
  // Replaces the file atomically and sets its time to `utc_seconds`;
  // throws PimError, leaving the old file whole and no temporary file.
  void Write(const std::string& name, std::string_view text, int64_t utc_seconds);
  // Throws PimError when the file cannot be removed.
  void Remove(const std::string& name);

 private:
  std::string FullPath(const std::string& name) const { return path_ + "/" + name; }

  std::string path_;
  std::string extension_;
  File lock_;
};

}  // namespace platform::pim

#endif  // PLATFORM_PIM_ITEM_DIRECTORY_H_
