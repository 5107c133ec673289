#include "framework/module_api/module_switches.h"

#include <fcntl.h>
#include <unistd.h>

#include "framework/files/file_paths.h"
#include "platform/files/file_system.h"
#include "platform/process/unique_fd.h"
#include "platform/text/name_case.h"
#include "store/objects/value.h"

std::string CModuleSwitch::SwitchPath() const {
  const std::string directory =
      paths_.GetProgramDirectory() + CModules::kSwitchDirectory;
  return directory + "/" + platform::ResolveNameCase(directory, CModules::kModuleNames[index_]);
}

int32_t CModuleSwitch::IsAvailable() {
  if (available_ < 0) {
    const platform::FileStatus status = platform::GetFileStatus(SwitchPath());
    available_ = status.exists && !status.is_directory ? 1 : 0;
  }
  return available_;
}

void CModuleSwitch::SetAvailable(bool available) {
  // A switch that cannot be made or removed is no error: the next request
  // reads what the file system holds.
  // A switch is the existence of its file, which a creation or a removal
  // changes whole; the directory is flushed so that the change survives a
  // crash.
  const std::string path = SwitchPath();
  if (available) {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.valid()) platform::SyncDirectoryOf(path);
  } else if (!platform::GetFileStatus(path).is_directory) {
    if (::unlink(path.c_str()) == 0) platform::SyncDirectoryOf(path);
  }
}

const CValue& CModuleSwitch::GetProperty(const char* name) {
  if (!NameEquals(name, "Available")) return CValue::Null;
  return IsAvailable() ? CValue::True : CValue::False;
}

void CModuleSwitch::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Available")) SetAvailable(value.AsInt() != 0);
}

void CModuleSwitch::SetPropertyInt(const char* name, int32_t value) {
  if (NameEquals(name, "Available")) SetAvailable(value != 0);
}

CModules::CModules(const CFilePaths& paths)
    : switches_{CModuleSwitch(paths, 0), CModuleSwitch(paths, 1), CModuleSwitch(paths, 2),
                CModuleSwitch(paths, 3), CModuleSwitch(paths, 4), CModuleSwitch(paths, 5)} {}

CScriptObject* CModules::GetObject(const char* name) {
  for (size_t i = 0; i < kModuleCount; ++i) {
    if (NameEquals(name, kModuleNames[i])) return &switches_[i];
  }
  return nullptr;
}
