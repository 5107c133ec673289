// Directories as the stored-file helpers need them: an open directory that
// lists its entries and removes them by name, without following a symbolic
// link where a removal could be led astray.
//
// A Directory is opened by path or as a child of another open directory;
// a symbolic link in the last place is refused unless the caller asks to
// follow it (children are never followed), and entries are
// removed relative to the open directory (unlinkat), so a link swapped in
// while a tree is removed can never lead the removal outside the tree.
// Failures are reported by result with errno as the system set it.
#ifndef PLATFORM_FILES_DIRECTORY_H_
#define PLATFORM_FILES_DIRECTORY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process/unique_fd.h"

namespace platform {

enum class EntryKind { kFile, kDirectory, kSymbolicLink, kOther };

struct DirectoryEntry {
  std::string name;
  // The entry itself: a symbolic link is a link, whatever it points at.
  EntryKind kind = EntryKind::kOther;
  // Whether the entry reaches a directory, following a link.
  bool target_is_directory = false;
  // A file its owner may not write: the counterpart of the read-only
  // attribute, which makes a file undeletable where the system came from.
  bool read_only = false;
};

class Directory {
 public:
  enum class LinkRule { kRefuse, kFollow };

  // Refuses a symbolic link in the last place unless told to follow it
  // (listing a directory may follow; removing from one may not).
  bool Open(const std::string& path, LinkRule rule = LinkRule::kRefuse);
  bool OpenChild(const Directory& parent, const std::string& name);
  bool IsOpen() const { return fd_.valid(); }

  // Every entry but "." and "..", in the order the file system gives them;
  // with `wanted`, only the entries whose name it accepts, and the others
  // are not looked at (a directory of many files lists in one read).
  bool List(std::vector<DirectoryEntry>* entries,
            const std::function<bool(const std::string& name)>& wanted = nullptr) const;
  // Removes a file or a symbolic link (never what the link points at).
  bool RemoveFile(const std::string& name) const;
  bool RemoveEmptyDirectory(const std::string& name) const;

 private:
  UniqueFd fd_;
};

// Creates one directory (mode 0777 less the umask), not its parents.
bool MakeDirectory(const std::string& path);
// Removes an empty directory; a symbolic link is not removed.
bool RemoveEmptyDirectory(const std::string& path);

// Bytes available to this process on the file system holding `path`.
bool GetFreeDiskBytes(const std::string& path, uint64_t* bytes);
// Test hook: from now on GetFreeDiskBytes answers `bytes` for every path
// (a negative figure: the file system is asked again).
void SetFreeDiskBytesForTest(int64_t bytes);

}  // namespace platform

#endif  // PLATFORM_FILES_DIRECTORY_H_
