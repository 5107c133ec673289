/*
 * Creates, empties, removes and lists directories through the platform layer. Tree removal runs
 * from RemoveDirectoryTree through EmptyDirectory into a recursion over open directories, not
 * paths. ListHtmlFiles and the sweep of leftovers each list one directory and filter its entries
 * by name.
 */
#include "framework/files/directory_helpers.h"

#include <strings.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/files/directory.h"
#include "platform/files/file_system.h"
#include "platform/process/process.h"

namespace {

// Each child is opened from its parent's open directory, emptied by this same function and only
// then removed, since the removal takes empty directories only. One directory per level stays open
// meanwhile.
bool EmptyOpenDirectory(const platform::Directory& directory) {
  std::vector<platform::DirectoryEntry> entries;
  if (!directory.List(&entries)) return false;
  std::vector<std::string> subdirectories;
  for (const platform::DirectoryEntry& entry : entries) {
    if (entry.kind == platform::EntryKind::kDirectory) {
      if (entry.name.find('.') == std::string::npos) subdirectories.push_back(entry.name);
      continue;
    }
    if (entry.read_only || !directory.RemoveFile(entry.name)) return false;
  }
  for (const std::string& name : subdirectories) {
    platform::Directory child;
    if (!child.OpenChild(directory, name) || !EmptyOpenDirectory(child)) return false;
    if (!directory.RemoveEmptyDirectory(name)) return false;
  }
  return true;
}

bool HasPrefixNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool HasSuffixNoCase(const std::string& text, const std::string& suffix) {
  // The size test comes first: with a shorter text the subtraction would point before its start.
  return text.size() >= suffix.size() &&
         strcasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

}  // namespace

bool IsDirectory(const std::string& path) { return platform::GetFileStatus(path).is_directory; }

bool MakeDirectory(const std::string& path) { return platform::MakeDirectory(path); }

bool MakeDirectoryIfMissing(const std::string& path) { return IsDirectory(path) || MakeDirectory(path); }

bool EmptyDirectory(const std::string& path) {
  platform::Directory directory;
  return directory.Open(path) && EmptyOpenDirectory(directory);
}

bool RemoveDirectoryTree(const std::string& path) {
  // A subdirectory passed over leaves EmptyDirectory true, but the directory still holds it, so
  // this second step fails.
  return EmptyDirectory(path) && platform::RemoveEmptyDirectory(path);
}

bool ListHtmlFiles(const std::string& directory, const std::string& prefix,
                   std::vector<std::string>& names) {
  // The prefix may carry a directory part of its own, as a file pattern can.
  std::string pattern = directory + prefix;
  // The split is at the last slash of the joined text: "/w/" and "sub/me" give the folder
  // "/w/sub/" and the name prefix "me".
  size_t slash = pattern.rfind('/');
  std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  std::string name_prefix = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

  platform::Directory listed;
  std::vector<platform::DirectoryEntry> entries;
  if (!listed.Open(folder, platform::Directory::LinkRule::kFollow) || !listed.List(&entries)) return false;
  std::vector<std::string> found;
  for (const platform::DirectoryEntry& entry : entries) {
    if (entry.target_is_directory) continue;
    // 5 is the length of ".html". Prefix and ending may not share characters: for the prefix
    // "menu.h", "menu.html" has 9 characters, fewer than 11, and is skipped.
    if (entry.name.size() < name_prefix.size() + 5) continue;
    if (!HasPrefixNoCase(entry.name, name_prefix) || !HasSuffixNoCase(entry.name, ".html")) continue;
    found.push_back(entry.name);
  }
  // Directory order is arbitrary here; included pages need a fixed one.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    int folded = strcasecmp(a.c_str(), b.c_str());
    // Names equal but for case fall back to byte order, so "Menu.html" always precedes
    // "menu.html".
    return folded != 0 ? folded < 0 : a < b;
  });
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

bool GetWindowsDirectoryText(std::string& out) {
  out.clear();
  return false;
}

void SweepLeftoversOfEndedProcesses(const std::string& directory, const std::string& prefix,
                                    int64_t lifetime_seconds) {
  platform::Directory listing;
  std::vector<platform::DirectoryEntry> entries;
  // Only the names of leftovers are looked at: the directory may hold
  // every stored file of its module.
  auto leftover = [&prefix](const std::string& name) {
    return name.compare(0, prefix.size(), prefix) == 0;
  };
  if (!listing.Open(directory) || !listing.List(&entries, leftover)) return;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (const platform::DirectoryEntry& entry : entries) {
    if (entry.kind != platform::EntryKind::kFile ||
        entry.name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    const char* digits = entry.name.c_str() + prefix.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    // With the prefix "p", "p123-x" gives 123 and stops at the "-". "p-x" has no digits and
    // "p-5-x" gives -5, so both are left alone.
    if (end == digits || *end != '-' || pid <= 0) continue;
    const pid_t owner = static_cast<pid_t>(pid);
    if (owner == ::getpid()) continue;
    // Age matters only while the id is in use: with a lifetime of 3600, a file changed 4000
    // seconds ago goes although some process has that id.
    if (!platform::ProcessHasEnded(owner)) {
      const platform::FileStatus status = platform::GetFileStatus(directory + "/" + entry.name);
      if (!status.exists || now - status.modified.seconds < lifetime_seconds) continue;
    }
    listing.RemoveFile(entry.name);
  }
}
