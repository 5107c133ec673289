#include "store/class_registry.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Registry {
  std::vector<CClassFactory*> factories;
  // Every loaded record names its class: found by hashing, not by comparing
  // the name with each of the classes in turn. Made again after a
  // registration (classes register while the program starts, before any
  // database is used; the store is used from one thread); the first
  // factory of a name wins, as in the list.
  std::unordered_map<std::string_view, CClassFactory*> by_name;
  size_t indexed = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterClassFactory(CClassFactory* factory) {
  if (factory) TheRegistry().factories.push_back(factory);
}

CPersistentObject* CreateObjectByClassName(CObjectDatabase* database, const char* class_name) {
  if (!class_name) return nullptr;
  Registry& registry = TheRegistry();
  if (registry.indexed != registry.factories.size()) {
    registry.by_name.clear();
    registry.by_name.reserve(registry.factories.size());
    for (CClassFactory* factory : registry.factories) {
      registry.by_name.emplace(factory->GetClassName(), factory);
    }
    registry.indexed = registry.factories.size();
  }
  const auto found = registry.by_name.find(class_name);
  return found == registry.by_name.end() ? nullptr : found->second->Create(database);
}
