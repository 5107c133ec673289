#include "platform/name_case.h"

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

// A name of digits, marks and other ASCII without letters has no other
// spelling under ASCII case folding.
bool HasOtherCase(const std::string& name) {
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
  }
  return false;
}

}  // namespace

std::string ResolveNameCase(const std::string& directory, const std::string& name) {
  struct stat st{};
  if (::fstatat(AT_FDCWD, (directory + "/" + name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return name;
  }
  // A stored file named by its record's id: no entry can be it in another
  // case, so the directory, which may hold thousands, is not read.
  if (!HasOtherCase(name)) return name;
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
