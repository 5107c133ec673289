/*
 * Decides which object answers for a module name. Factories that modules registered are searched
 * first, then the framework's own table, where "String" alone has real commands and the others
 * answer the null value. RequirePost is the guard a command calls before it changes anything.
 */
#include "framework/module_api/module_commands.h"

#include <cstring>
#include <vector>

#include "framework/module_api/string_commands.h"
#include "framework/request/cgi_application.h"
#include "store/objects/value.h"

namespace {

struct NamedFactory {
  const char* name;
  // Not owned: the factory must live as long as lookups can happen.
  CCommandFactory* factory;
};

std::vector<NamedFactory>& Factories() {
  // Local to the function, so the list exists as soon as the first static factory registers
  // itself, whatever the order of initialisers.
  static std::vector<NamedFactory> factories;
  return factories;
}

// Gives each class a plain function pointer, which the constant table below can hold.
template <class T>
std::unique_ptr<CScriptObject> Make() {
  return std::make_unique<T>();
}

struct OwnCommands {
  const char* name;
  std::unique_ptr<CScriptObject> (*create)();
};

constexpr OwnCommands kOwnCommands[] = {
    {"Calendar", Make<CModuleCommands>},
    {"ToDo", Make<CModuleCommands>},
    {"Mail", Make<CModuleCommands>},
    {"File", Make<CModuleCommands>},
    {"Message", Make<CModuleCommands>},
    {"Address", Make<CModuleCommands>},
    {"WorkFlow", Make<CModuleCommands>},
    {"Project", Make<CModuleCommands>},
    {"Biz", Make<CModuleCommands>},
    {"MyFolder", Make<CModuleCommands>},
    {"Personal", Make<CModuleCommands>},
    {"System", Make<CModuleCommands>},
    {"User", Make<CModuleCommands>},
    {"Facility", Make<CModuleCommands>},
    {"String", Make<CStringCommands>},
    {"Sync", Make<CModuleCommands>},
    {"Report", Make<CModuleCommands>},
    {"DistributionList", Make<CModuleCommands>},
};

}  // namespace

const CValue& CModuleCommands::Invoke(const char*, CValueCollection*) { return CValue::Null; }

void CModuleCommands::RequirePost() {
  CCgiApplication* program = GetProgramObject();
  // Refused before MarkActed, so a rejected request is not marked as having acted.
  if (program == nullptr || program->IsPost() == 0) throw kErrorCrossSiteRequest;
  // These commands send or store as they run: a second run would repeat it.
  program->MarkActed();
}

void RegisterCommandFactory(CCommandFactory* factory, const char* name) {
  Factories().push_back({name, factory});
}

std::unique_ptr<CScriptObject> CreateModuleCommands(const char* name) {
  for (const NamedFactory& each : Factories()) {
    // Searched from the front, so the earliest registration under a name is used.
    if (std::strcmp(each.name, name) == 0) return each.factory->Create();
  }
  for (const OwnCommands& own : kOwnCommands) {
    if (std::strcmp(own.name, name) == 0) return own.create();
  }
  return nullptr;
}
