/*
 * Creates the command object for a module name. Factories registered by modules are asked first,
 * then the built-in table, where every entry but "String" makes a plain CModuleCommands whose
 * methods answer null.
 */
#include "framework/module_commands.h"

#include <cstring>
#include <vector>

#include "framework/string_commands.h"
#include "store/value.h"

namespace {

// Built on first use, so registration works during static initialisation too.
std::vector<CCommandFactory*>& Factories() {
  static std::vector<CCommandFactory*> factories;
  return factories;
}

// Gives each class a creator of one signature, so that the table can hold plain function pointers.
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

// Only the pointer is kept; the factory has to outlive every later lookup.
void RegisterCommandFactory(CCommandFactory* factory) { Factories().push_back(factory); }

// Names are compared with their case. A registered "Mail" hides the built-in one, and of two
// factories with the same name the earlier wins. Unknown names give null.
std::unique_ptr<CScriptObject> CreateModuleCommands(const char* name) {
  for (const CCommandFactory* factory : Factories()) {
    if (std::strcmp(factory->GetName(), name) == 0) return factory->Create();
  }
  for (const OwnCommands& own : kOwnCommands) {
    if (std::strcmp(own.name, name) == 0) return own.create();
  }
  return nullptr;
}
