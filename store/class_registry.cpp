#include "store/class_registry.h"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Registry {
  // With their names, which the index is made from without calling into
  // each factory (a request would fault in the code of every one).
  std::vector<std::pair<std::string_view, CClassFactory*>> factories;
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

void RegisterClassFactory(CClassFactory* factory, const char* class_name) {
  if (factory && class_name) TheRegistry().factories.emplace_back(class_name, factory);
}

CPersistentObject* CreateObjectByClassName(CObjectDatabase* database, const char* class_name) {
  if (!class_name) return nullptr;
  Registry& registry = TheRegistry();
  if (registry.indexed != registry.factories.size()) {
    registry.by_name.clear();
    registry.by_name.reserve(registry.factories.size());
    for (const auto& [name, factory] : registry.factories) registry.by_name.emplace(name, factory);
    registry.indexed = registry.factories.size();
  }
  const auto found = registry.by_name.find(class_name);
  return found == registry.by_name.end() ? nullptr : found->second->Create(database);
}
