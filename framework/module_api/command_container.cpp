/*
 * Finds a module's command object by name, making it at the first lookup and answering the same
 * one afterwards.
 */
#include "framework/module_api/command_container.h"

#include "framework/module_api/module_commands.h"

const std::array<const char*, CCommandContainer::kModuleCount> CCommandContainer::kModuleNames = {
    "Calendar", "ToDo",     "Mail",     "File",   "Message", "Address",
    "WorkFlow", "Project",  "Biz",      "MyFolder", "Personal", "System",
    "User",     "Facility", "String",   "Sync",   "Report",  "DistributionList"};

CCommandContainer::~CCommandContainer() = default;

CScriptObject* CCommandContainer::GetObject(const char* name) {
  for (size_t i = 0; i < kModuleCount; ++i) {
    if (!NameEquals(name, kModuleNames[i])) continue;
    // Passes the table's spelling, not the caller's: "calendar" matches here, but
    // CreateModuleCommands compares exactly and needs "Calendar".
    if (!commands_[i]) commands_[i] = CreateModuleCommands(kModuleNames[i]);
    return commands_[i].get();
  }
  return nullptr;
}
