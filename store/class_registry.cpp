#include "store/class_registry.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Registry {
  // With their names, which the index is made from without calling into
  // each factory (a request would fault in the code of every one).
  std::vector<std::pair<std::string_view, CClassFactory*>> factories;
  // Every loaded record names its class: found by a binary search of the
  // names in order, not by comparing the name with each of the classes in
  // turn. Sorted into one array rather than hashed: a request loads a few
  // dozen records, and the index is made in each process. Made again after
  // a registration (classes register while the program starts, before any
  // database is used; the store is used from one thread); the sort is
  // stable, so the first factory of a name wins, as in the list.
  std::vector<std::pair<std::string_view, CClassFactory*>> by_name;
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
  auto by_name = [](const std::pair<std::string_view, CClassFactory*>& entry,
                    std::string_view name) { return entry.first < name; };
  if (registry.indexed != registry.factories.size()) {
    registry.by_name = registry.factories;
    std::stable_sort(registry.by_name.begin(), registry.by_name.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    registry.indexed = registry.factories.size();
  }
  const std::string_view name(class_name);
  const auto found =
      std::lower_bound(registry.by_name.begin(), registry.by_name.end(), name, by_name);
  return found == registry.by_name.end() || found->first != name ? nullptr
                                                                  : found->second->Create(database);
}
