// CModules ("Modules"): which optional modules are switched on. Each switch
// is an empty file named after its module in "qrv4v2/module/" below the
// program directory (found without regard to case): the module is
// available when that file exists and is not a directory. Pages read a
// switch as "Modules.Project.Available" and the administration sets it.
//
// An availability is read from the file system once per request and kept;
// setting a switch changes the file, not the kept answer, so the request
// that changed it still sees the old state and the next one the new.
#ifndef FRAMEWORK_MODULE_API_MODULE_SWITCHES_H_
#define FRAMEWORK_MODULE_API_MODULE_SWITCHES_H_

#include <array>
#include <cstdint>
#include <string>

#include "store/objects/script_object.h"

class CFilePaths;

// One switch: "Available" reads 1 or 0; setting it to a non-zero integer
// makes the file (a directory of that name stays as it is), to 0 removes it.
class CModuleSwitch : public CScriptObject {
 public:
  CModuleSwitch(const CFilePaths& paths, int32_t index) : paths_(paths), index_(index) {}

  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  void SetPropertyInt(const char* name, int32_t value) override;

  int32_t IsAvailable();
  void SetAvailable(bool available);

 private:
  std::string SwitchPath() const;

  const CFilePaths& paths_;
  int32_t index_;
  int32_t available_ = -1;
};

class CModules : public CScriptObject {
 public:
  static constexpr size_t kModuleCount = 6;
  static constexpr const char* kModuleNames[kModuleCount] = {"Basic",  "Project", "WorkFlow",
                                                             "Report", "Pocket",  "Smart"};
  static constexpr const char* kSwitchDirectory = "qrv4v2/module";

  explicit CModules(const CFilePaths& paths);

  // The switch of a module name (any case); none for other names.
  CScriptObject* GetObject(const char* name) override;

 private:
  std::array<CModuleSwitch, kModuleCount> switches_;
};

#endif  // FRAMEWORK_MODULE_API_MODULE_SWITCHES_H_
