#include "store/class_registry.h"

#include <cstring>
#include <vector>

namespace {

std::vector<CClassFactory*>& Registry() {
  static std::vector<CClassFactory*> factories;
  return factories;
}

}  // namespace

void RegisterClassFactory(CClassFactory* factory) {
  if (factory) Registry().push_back(factory);
}

CPersistentObject* CreateObjectByClassName(CObjectDatabase* database, const char* class_name) {
  if (!class_name) return nullptr;
  for (CClassFactory* factory : Registry()) {
    if (std::strcmp(factory->GetClassName(), class_name) == 0) return factory->Create(database);
  }
  return nullptr;
}
