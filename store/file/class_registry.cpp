#include "store/file/class_registry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// FNV-1a over the name's bytes.
uint32_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

struct Registered {
  std::string_view name;
  uint32_t hash;
  CClassFactory* factory;
};

// Every loaded record names its class. The name is found by its hash among
// the registered classes in the order they registered, so the first factory
// of a name wins: a request loads a few dozen records and the program starts
// afresh for each, so an index made first (sorted or hashed) cost more than
// the comparisons it saved. The factories are not asked for their names
// (a request would fault in the code of every one). Classes register while
// the program starts; the store is used from one thread.
std::vector<Registered>& TheRegistry() {
  static std::vector<Registered> registry;
  return registry;
}

// Where the classes found last stand: a walk loads records of one class
// and the nodes it passes, a build makes an event, its lists and its nodes
// in turn, so a few recent classes answer most lookups before any scan.
// Indexes (each the first of its name), which stay good as classes are
// added; the oldest gives way.
constexpr size_t kRecent = 4;
thread_local size_t recent[kRecent] = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
thread_local size_t next_recent = 0;

}  // namespace

void RegisterClassFactory(CClassFactory* factory, const char* class_name) {
  if (!factory || !class_name) return;
  std::vector<Registered>& registry = TheRegistry();
  if (registry.empty()) registry.reserve(128);  // about as many as the program has
  registry.push_back({class_name, NameHash(class_name), factory});
}

namespace {

// The registry index of each stored-name place plus one (0: not looked up
// yet); a place whose name no class has is looked up each time.
thread_local std::vector<uint32_t> by_place;

// The index of the first class of the name, or SIZE_MAX.
size_t FindClass(const char* class_name) {
  const std::string_view name(class_name);
  const uint32_t hash = NameHash(name);
  const std::vector<Registered>& registry = TheRegistry();
  auto is_it = [&](size_t at) { return registry[at].hash == hash && registry[at].name == name; };
  for (const size_t at : recent) {
    if (at < registry.size() && is_it(at)) return at;
  }
  for (size_t at = 0; at < registry.size(); ++at) {
    if (is_it(at)) {
      recent[next_recent] = at;
      next_recent = (next_recent + 1) % kRecent;
      return at;
    }
  }
  return SIZE_MAX;
}

}  // namespace

CPersistentObject* CreateObjectByNamePlace(CObjectDatabase* database, const char* class_name,
                                           int32_t place) {
  if (place < 0) return CreateObjectByClassName(database, class_name);
  const size_t slot = static_cast<size_t>(place);
  if (slot < by_place.size() && by_place[slot] != 0) {
    return TheRegistry()[by_place[slot] - 1].factory->Create(database);
  }
  if (!class_name) return nullptr;
  const size_t at = FindClass(class_name);
  if (at == SIZE_MAX) return nullptr;
  if (slot >= by_place.size()) by_place.resize(slot + 1, 0);
  by_place[slot] = static_cast<uint32_t>(at + 1);
  return TheRegistry()[at].factory->Create(database);
}

CPersistentObject* CreateObjectByClassName(CObjectDatabase* database, const char* class_name) {
  if (!class_name) return nullptr;
  const size_t at = FindClass(class_name);
  return at == SIZE_MAX ? nullptr : TheRegistry()[at].factory->Create(database);
}
