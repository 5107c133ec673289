/*
 * Holds a directory of item files under an exclusive lock and lists, reads, replaces and removes
 * the files in it. The constructor checks the directory, then opens the lock file, which stays
 * open in lock_ as long as the object lives. The other methods take bare file names, which
 * FullPath joins to path_. Write goes through a temporary dot file and a rename, and ListItemFiles
 * skips dot files, so neither the lock nor a half-written text is listed as an item.
 */
#include "platform/pim/item_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/file_system.h"
#include "platform/pim/pim_error.h"
#include "platform/process/unique_fd.h"

namespace platform::pim {

ItemDirectory::ItemDirectory(std::string path, std::string extension)
    : path_(std::move(path)), extension_(std::move(extension)) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  struct stat info;
  if (::stat(path_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    ThrowPimError(kFail, "The store directory " + path_ + " does not exist.");
  FileOpenMode mode;
  mode.access = FileAccess::kReadWrite;
  mode.share = FileShare::kExclusive;
  mode.creation = FileCreation::kOpenAlways;
  FileError error(0);
  if (!lock_.Open(FullPath(".pimstore.lock"), mode, &error)) {
    if (error.cause() == 11)
      ThrowPimError(kAccessDenied, "The store directory " + path_ + " is in use by another program.");
    ThrowPimError(kFail, "The store directory " + path_ + " cannot be locked.");
  }
}

std::vector<std::string> ItemDirectory::ListItemFiles() const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path_.c_str());
  if (!dir) ThrowPimError(kFail, "The store directory " + path_ + " cannot be read.");
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // The size test drops a bare extension and keeps the subtraction in compare from wrapping
    // below zero.
    if (name.empty() || name[0] == '.' || name.size() <= extension_.size() ||
        name.compare(name.size() - extension_.size(), extension_.size(), extension_) != 0)
      continue;
    struct stat info;
    if (::stat(FullPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  // readdir gives no fixed order; sorting keeps item indexes the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

bool ItemDirectory::Read(const std::string& name, std::string* text) const {
  return ReadWholeFile(FullPath(name), text);
}

LocalTime ItemDirectory::ModifiedTime(const std::string& name) const {
  const FileStatus status = GetFileStatus(FullPath(name));
  // A file that is gone answers the current time instead of failing.
  return LocalFromUtc(status.exists ? status.modified.seconds : CurrentFileTime().seconds);
}

void ItemDirectory::Write(const std::string& name, std::string_view text, int64_t utc_seconds) {
  const std::string target = FullPath(name);
  // A rename is atomic only within one file system, so the temporary file lies beside its target.
  const std::string temp = FullPath("." + name + ".tmp");
  FileOpenMode mode;
  mode.access = FileAccess::kWrite;
  mode.share = FileShare::kExclusive;
  mode.creation = FileCreation::kCreateAlways;
  File file;
  FileError error(0);
  if (!file.Open(temp, mode, &error))
    ThrowPimError(kFail, "The item file " + target + " cannot be written.");
  try {
    // In pieces of a page, as a cache would write them.
    for (size_t at = 0; at < text.size(); at += File::kPageSize)
      file.Write(text.data() + at, std::min<size_t>(File::kPageSize, text.size() - at));
    file.Flush();
    // Closing inside the try lets an error from it drop the temporary file too, with the target
    // untouched.
    file.Close();
  } catch (const FileError&) {
    file.Discard();
    ::unlink(temp.c_str());
    ThrowPimError(kFail, "The item file " + target + " could not be written whole.");
  }
  // Set before the rename, so the file appears under its name with its time in place.
  const timespec times[2] = {{static_cast<time_t>(utc_seconds), 0}, {static_cast<time_t>(utc_seconds), 0}};
  ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    ThrowPimError(kFail, "The item file " + target + " cannot be replaced.");
  }
  // Flushes the rename itself to disk. The new file is already in place, so a failure here is not
  // reported.
  UniqueFd dir(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

void ItemDirectory::Remove(const std::string& name) {
  // A file that is already gone counts as removed.
  if (::unlink(FullPath(name).c_str()) != 0 && errno != ENOENT)
    ThrowPimError(kFail, "The item file " + FullPath(name) + " cannot be removed.");
}

}  // namespace platform::pim
