// The web server's configuration store: a directory of Apache httpd
// configuration files that the server includes (Debian's conf-enabled), in
// which a virtual directory is one file "vdir-<name>.conf".
//
// The file's first lines keep the directory's properties, one per line, as
// "# vdirsetup <property> <value>" ("Name", "AccessFlags", "AuthFlags",
// "Path"); the directives below them are written from those values by every
// commit, so what the server runs always follows the properties. A file at
// the name whose first line is not such a line is not ours and is never
// changed.
//
// Nothing reaches the disk before `Commit`: it writes and syncs a temporary
// file beside the target (named so that the server's "*.conf" include never
// reads it), renames it over the old file, or links it to the name of a new
// one so that a name another process took meanwhile is never overwritten,
// and then syncs the directory. On any failure the directory is left as it
// was. Every descriptor is close-on-exec.
//
// Names and values land in a file that a server started as root reads, so
// the store takes only names of ASCII letters, digits, ".", "-" and "_"
// (never "." or "..") and values that cannot end their line; a path must be
// absolute and hold nothing the configuration reader would take as the end
// of its quotes, a variable or a wildcard.
#ifndef PLATFORM_SERVICE_WEB_CONFIG_STORE_H_
#define PLATFORM_SERVICE_WEB_CONFIG_STORE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process/unique_fd.h"

namespace platform {

enum class WebConfigStatus {
  kOk,
  kNotFound,    // no virtual directory of that name
  kExists,      // a new directory's name was taken before its commit
  kBadName,     // not a name the store can hold
  kNotOurs,     // a file at the name that the store did not write
  kNoProperty,  // the property has no line
  kAmbiguous,   // the property has more than one line
  kBadValue,    // a value the store cannot write, or commit from
  kFailed,      // reading, writing, syncing or renaming failed (errno tells)
};

// Where Debian's apache2 package keeps the configuration it includes.
inline constexpr char kDefaultWebConfigDirectory[] = "/etc/apache2/conf-enabled";

// One virtual directory: its properties as read (or, for a new one, as
// inherited from the site's root: AccessFlags 1, AuthFlags 1) and changed
// in memory until `Commit`.
class WebVirtualDirectory {
 public:
  const std::string& name() const { return name_; }

  // The value of the property's one line.
  WebConfigStatus Get(std::string_view property, std::string* value) const;
  // Makes `value` the property's one line. "AccessFlags" and "AuthFlags"
  // take decimal 32-bit integers, "Path" a path as above, and every value
  // refuses control bytes (kBadValue); "Name" is the store's own.
  WebConfigStatus Put(std::string_view property, std::string_view value);
  // Writes the file from the properties (kBadValue when a flag or the path
  // is missing or twice), as described above.
  WebConfigStatus Commit();

 private:
  friend class WebConfigStore;
  WebVirtualDirectory(UniqueFd directory, std::string name, bool is_new);
  bool Single(std::string_view property, std::string* value) const;
  // The whole file, from properties that `Commit` has checked.
  std::string Render() const;

  UniqueFd directory_;
  std::string name_;
  bool is_new_;
  // Permission bits of the file written: an existing file keeps its own.
  unsigned mode_ = 0644;
  // Every property line after "Name", in file order.
  std::vector<std::pair<std::string, std::string>> properties_;
};

// The configuration directory: the container in which virtual directories
// are looked up and created.
class WebConfigStore {
 public:
  // Opens the directory; false (errno set) when it is missing, is no
  // directory or cannot be read.
  bool Open(const std::string& directory);

  // The virtual directory of that name: kNotFound when there is none,
  // kBadName, kNotOurs (also for anything but a regular file at the name),
  // or kFailed.
  WebConfigStatus Find(std::string_view name, std::unique_ptr<WebVirtualDirectory>* found) const;
  // A new virtual directory of that name, not yet written.
  WebConfigStatus Create(std::string_view name, std::unique_ptr<WebVirtualDirectory>* created) const;

  static bool IsValidName(std::string_view name);
  static std::string FileName(std::string_view name) { return "vdir-" + std::string(name) + ".conf"; }

 private:
  UniqueFd directory_;
};

// A decimal 32-bit integer as the flag properties hold it: an optional "-"
// and digits, nothing else.
bool ParseWebConfigInt32(std::string_view text, int32_t* value);

}  // namespace platform

#endif  // PLATFORM_SERVICE_WEB_CONFIG_STORE_H_
