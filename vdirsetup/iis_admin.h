// The administration object of the virtual directory set-up: each step the
// export takes on the web server's configuration store, turning the store's
// answers into the library's error codes (thrown as VdirsetupError).
//
// An object takes the configuration directory from the environment
// variable VDIRSETUP_CONF_DIR when it is made (Debian's conf-enabled when
// unset or empty). The library keeps one in a process-wide slot, made when
// the library is loaded and replaced by every call (`GetIisAdmin`), so each
// call reads the setting afresh; calls are made one at a time.
#ifndef VDIRSETUP_IIS_ADMIN_H_
#define VDIRSETUP_IIS_ADMIN_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/service/web_config_store.h"

class CIisAdmin {
 public:
  CIisAdmin();

  const std::string& directory() const { return directory_; }

  // The configuration directory; 2 when it cannot be opened.
  std::unique_ptr<platform::WebConfigStore> GetRootContainer() const;
  // The virtual directory of that name, or null when there is none; 12 for
  // a name the store cannot hold (also a null one), 4 for a file there that
  // is not ours, 13 for any other failure.
  std::unique_ptr<platform::WebVirtualDirectory> GetVirtualDirectory(
      const platform::WebConfigStore& container, const char* name) const;
  // A new virtual directory, written only by `Commit`; 13 on failure.
  std::unique_ptr<platform::WebVirtualDirectory> CreateVirtualDirectory(
      const platform::WebConfigStore& container, const char* name) const;

  // Set or clear one bit of "AccessFlags" (read 0x1, write 0x2, execute
  // 0x4) or of "AuthFlags" (anonymous 0x1), keeping the other bits; 6 or 9
  // when the property has no line, 7 or 10 when it has two, 13 for a value
  // that is no decimal 32-bit integer.
  void SetReadAccess(platform::WebVirtualDirectory& directory, bool on) const;
  void SetWriteAccess(platform::WebVirtualDirectory& directory, bool on) const;
  void SetExecuteAccess(platform::WebVirtualDirectory& directory, bool on) const;
  void SetAnonymousAccess(platform::WebVirtualDirectory& directory, bool on) const;

  // 13 for a path the store refuses (also a null one).
  void SetPath(platform::WebVirtualDirectory& directory, const char* path) const;
  // Writes the directory; 3 when its name was taken since the lookup, 13
  // for any failure to write.
  void Commit(platform::WebVirtualDirectory& directory) const;

 private:
  std::string directory_;
};

// Replaces the process-wide administration object by a new one and returns
// it.
CIisAdmin& GetIisAdmin();

#endif  // VDIRSETUP_IIS_ADMIN_H_
