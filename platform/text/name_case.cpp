#include "platform/text/name_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

namespace platform {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool HasAsciiLetter(const std::string& name) {
  for (char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

}  // namespace

std::string ResolveNameCase(const std::string& directory, const std::string& name) {
  // A name without letters (a record id) has no other spelling: listing a
  // directory of thousands of stored files for it would find only itself.
  if (!HasAsciiLetter(name)) return name;
  struct stat st{};
  if (::fstatat(AT_FDCWD, (directory + "/" + name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return name;
  }
  std::unique_ptr<DIR, DirCloser> listing(::opendir(directory.c_str()));
  if (!listing) return name;
  std::string found;
  while (const dirent* entry = ::readdir(listing.get())) {
    const char* candidate = entry->d_name;
    if (::strcasecmp(candidate, name.c_str()) != 0) continue;
    if (found.empty() || found.compare(candidate) > 0) found = candidate;
  }
  return found.empty() ? name : found;
}

}  // namespace platform
