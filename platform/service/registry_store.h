// A registry of our own: a store of keys, each a directory below the store's
// root, holding DWORD values as "Name=dword:XXXXXXXX" lines (eight hex
// digits, as a registry export writes them) in the key's file "values".
//
// A key path is given with backslashes, as the desktop registry names it
// ("Software\Maker\Product"); each part must be a plain directory name (no
// empty part, ".", "..", "/" or control byte). Values are replaced whole: the
// new file is written beside the old one, flushed and renamed over it, so a
// reader sees the old values or the new ones, never a mix. A read, change and
// write that must not interleave with another process holds the store's
// lock (`Lock`), an exclusive `flock` on the root's ".lock" file.
#ifndef PLATFORM_SERVICE_REGISTRY_STORE_H_
#define PLATFORM_SERVICE_REGISTRY_STORE_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/unique_fd.h"

namespace platform {

class RegistryStore {
 public:
  explicit RegistryStore(std::string root) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }

  // Held while alive; blocks until no other holder (any process) is left.
  class Lock {
   public:
    bool held() const { return fd_.valid(); }

   private:
    friend class RegistryStore;
    UniqueFd fd_;
  };
  // Creates the root (mode 0700) when missing; a lock that is not held when
  // the root cannot be made or locked.
  Lock LockStore() const;

  // Whether the key exists; false for a path that is not valid.
  bool KeyExists(std::string_view key_path) const;
  // Creates the key and its parents (mode 0700). False when the path is not
  // valid or a directory cannot be made.
  bool CreateKey(std::string_view key_path) const;
  // False when the key or the value is missing or the value is no DWORD.
  bool QueryDword(std::string_view key_path, std::string_view name, uint32_t* value) const;
  // False when the key is missing, the name is not valid (empty, "=", a
  // control byte) or the values cannot be written.
  bool SetDword(std::string_view key_path, std::string_view name, uint32_t value) const;
  // False when the key or the value is missing or the values cannot be written.
  bool DeleteValue(std::string_view key_path, std::string_view name) const;

  // The directory of a key; empty for a path that is not valid.
  std::string KeyDirectory(std::string_view key_path) const;

 private:
  // The DWORD values by name, and every other line of the file as it was,
  // so that a rewrite loses nothing it does not understand.
  struct Values {
    std::map<std::string, uint32_t, std::less<>> dwords;
    std::vector<std::string> other_lines;
  };
  // False when the key's values file cannot be read (a missing file is a key
  // without values).
  bool ReadValues(const std::string& directory, Values* values) const;
  bool WriteValues(const std::string& directory, const Values& values) const;

  std::string root_;
};

}  // namespace platform

#endif  // PLATFORM_SERVICE_REGISTRY_STORE_H_
