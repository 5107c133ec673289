// The zws.ini reader: the profile file read, every section listed and
// searched, one key changed and written back; then the server settings
// loaded from the file, saved, loaded again and used to map request
// paths. Input: the file.
//
// A key the profile wrote must read back as written: a change may never
// be lost to the lines around it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpserver/server/path_mapping.h"
#include "httpserver/settings/profile_file.h"
#include "httpserver/settings/server_settings.h"
#include "store/base/scratch_dir.h"

namespace {

void ReadProfile(const std::string& path) {
  CProfileFile profile(path);
  profile.Read();
  for (const std::string& section : profile.SectionNames()) {
    (void)profile.Find(section, "Dir");
    (void)profile.GetInt(section, "Read", 1);
    (void)profile.GetString(section, "", "");
  }
  if (!profile.SetString("General", "Port", "8080") || !profile.Write()) return;
  CProfileFile again(path);
  if (!again.Read() || again.GetString("General", "Port", "") != "8080") std::abort();
}

void LoadSettings() {
  CServerSettings settings;
  settings.Load();
  for (const char* path : {"/", "/a.txt", "/scripts/x.exe", "/scripts", "/docs/", "/a/b/c"}) {
    (void)MapRequestPath(settings, path, false);
  }
  if (settings.Save()) {
    CServerSettings again;
    again.Load();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDir home;
  static bool ready = (setenv("ZWS_HOME", home.Path("").c_str(), 1), true);
  (void)ready;
  const std::string path = home.Path("zws.ini");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ScratchDir::WriteAll(path, bytes);
  LoadSettings();
  ScratchDir::WriteAll(path, bytes);
  ReadProfile(path);
  return 0;
}
