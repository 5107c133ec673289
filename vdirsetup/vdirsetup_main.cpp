// vdirsetup NAME PATH: registers PATH with the web server as the virtual
// directory NAME through libvdirsetup.so, as an installer would. A PATH that
// is no directory is refused before anything is written (12), since Apache
// would refuse or serve nothing from it. A failure prints its code, its name
// and what an Apache administrator does about it on standard error and
// exits with the code; 1 for a wrong argument count.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/file_error.h"
#include "qrv_version.h"
#include "vdirsetup/vdirsetup.h"
#include "vdirsetup/vdirsetup_error.h"

namespace {

std::string ConfigurationDirectory() {
  const char* named = std::getenv("VDIRSETUP_CONF_DIR");
  return named != nullptr && *named != '\0' ? named : "/etc/apache2/conf-enabled";
}

// What the code means to someone who runs Apache, and what to do.
std::string Remedy(int code, const std::string& name) {
  const std::string directory = ConfigurationDirectory();
  const std::string file = directory + "/vdir-" + name + ".conf";
  switch (code) {
    case kMetabaseObjectUnavailable:
      return "the configuration directory " + directory +
             " cannot be opened: install Apache (apt-get install apache2), or name the "
             "directory Apache includes with VDIRSETUP_CONF_DIR";
    case kVirtualDirectoryAlreadyExists:
      return "a registration of that name is in the way in " + directory +
             ": choose another name, or remove " + file;
    case kFailedToGetVirtualSubdirectory:
      return file + " cannot be read: check its owner and mode";
    case kFailedToCreateNewVirtualSubdirectory:
    case kFailedToSetAccessRight:
    case kFailedToSetAuthorization:
      return file + " cannot be written: run vdirsetup as root, or as a user who may write " +
             directory;
    case kPropertyAccessFlagNotFound:
    case kInvalidDataForPropertyAccessFlag:
    case kPropertyAuthorizationFlagNotFound:
    case kInvalidDataForPropertyAuthorization:
      return file + " holds settings vdirsetup cannot read: remove it and run vdirsetup again";
    case kAdsBadParameter:
      return "the name must be one plain word (no \"/\", \"..\" or blank), such as office";
    default:
      return "the registration in " + directory +
             " could not be finished: check the disk's free space and the directory's mode";
  }
}

int Refuse(int code, const std::string& why) {
  std::fprintf(stderr, "vdirsetup: error %d %s: %s\n", code, VdirsetupErrorName(code), why.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "vdirsetup")) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "usage: vdirsetup NAME PATH\n       vdirsetup --version\n");
    return 1;
  }
  const std::string path = argv[2];
  struct stat status {};
  if (path.empty() || path.front() != '/') {
    return Refuse(kAdsBadParameter, "give the program directory's absolute path, not \"" + path +
                                        "\"");
  }
  if (::stat(path.c_str(), &status) != 0) {
    return Refuse(kAdsBadParameter,
                  "the program directory " + path + " cannot be used: " +
                      platform::ErrnoName(errno) +
                      "; lay the instance out there first (scripts/apache.sh " + path +
                      " does that and registers it)");
  }
  if (!S_ISDIR(status.st_mode)) {
    return Refuse(kAdsBadParameter, path + " is no directory: name the instance's directory, "
                                           "the one that holds qrv4.exe");
  }
  const int code = create_iis_virtual_directory(argv[1], argv[2]);
  if (code != 0) return Refuse(code, Remedy(code, argv[1]));
  return 0;
}
