/*
 * Finds a module's command object by name, creating the whole set on the first lookup and reusing
 * it afterwards.
 */
#include "framework/command_container.h"

#include "framework/module_commands.h"

// A name's index here is also its object's index in commands_.
const std::array<const char*, CCommandContainer::kModuleCount> CCommandContainer::kModuleNames = {
    "Calendar", "ToDo",     "Mail",     "File",   "Message", "Address",
    "WorkFlow", "Project",  "Biz",      "MyFolder", "Personal", "System",
    "User",     "Facility", "String",   "Sync",   "Report",  "DistributionList"};

CCommandContainer::~CCommandContainer() = default;

void CCommandContainer::Build() {
  for (size_t i = 0; i < kModuleCount; ++i) commands_[i] = CreateModuleCommands(kModuleNames[i]);
  built_ = true;
}

// An unknown name gives null, though a first call still builds every object.
CScriptObject* CCommandContainer::GetObject(const char* name) {
  if (!built_) Build();
  for (size_t i = 0; i < kModuleCount; ++i) {
    if (NameEquals(name, kModuleNames[i])) return commands_[i].get();
  }
  return nullptr;
}
