// CCommandContainer: the object "Command" of the root object, which holds
// the eighteen module command objects and hands them to templates by name
// ("Command.Calendar"). It owns them and destroys them with itself.
//
// Each is made at the first lookup of its name, not with the container: the
// root object lives in a static program object, and a module's command
// factory registers itself from another static initialiser, whose order
// against the program object's is not fixed. A request uses a few of the
// modules, and making the others would run their code for nothing.
#ifndef FRAMEWORK_MODULE_API_COMMAND_CONTAINER_H_
#define FRAMEWORK_MODULE_API_COMMAND_CONTAINER_H_

#include <array>
#include <memory>

#include "store/objects/script_object.h"

class CCommandContainer : public CScriptObject {
 public:
  static constexpr size_t kModuleCount = 18;
  // The module names in the order GetObject tries them.
  static const std::array<const char*, kModuleCount> kModuleNames;

  CCommandContainer() = default;
  ~CCommandContainer() override;

  // The command object of the module name (any case); null for others.
  CScriptObject* GetObject(const char* name) override;

 private:
  std::array<std::unique_ptr<CScriptObject>, kModuleCount> commands_;
};

#endif  // FRAMEWORK_MODULE_API_COMMAND_CONTAINER_H_
