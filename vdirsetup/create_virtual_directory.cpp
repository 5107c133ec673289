// The library's one export: the set-up's steps in order, every failure
// turned into its code. No exception leaves the function, since the caller
// is an installer written in any language.
#include "vdirsetup/vdirsetup.h"

#include "vdirsetup/iis_admin.h"
#include "vdirsetup/vdirsetup_error.h"

int create_iis_virtual_directory(const char* name, const char* path) {
  try {
    CIisAdmin& admin = GetIisAdmin();
    auto container = admin.GetRootContainer();
    // An existing directory is updated in place.
    auto directory = admin.GetVirtualDirectory(*container, name);
    if (!directory) directory = admin.CreateVirtualDirectory(*container, name);
    admin.SetReadAccess(*directory, false);
    admin.SetWriteAccess(*directory, false);
    admin.SetExecuteAccess(*directory, true);
    admin.SetAnonymousAccess(*directory, true);
    admin.SetPath(*directory, path);
    admin.Commit(*directory);
    return 0;
  } catch (const VdirsetupError& error) {
    return error.code();
  } catch (...) {
    return kUnknown;
  }
}
