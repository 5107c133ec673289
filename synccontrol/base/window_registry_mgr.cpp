/*
 * Draws increasing ids from counters that outlive the process and creates their registry key when
 * it is missing. CreateKey and NextId each take the store's lock and fail without it; both then
 * use CreateKeyLocked, so NextId can create the key without asking for the lock a second time. The
 * constructor drops CreateKey's result, and NextId tries again while key_open_ is false.
 */
#include "synccontrol/base/window_registry_mgr.h"

#include <cstdlib>

namespace synccontrol {

CWindowRegistryMgr::CWindowRegistryMgr(std::string root) : store_(std::move(root)) { CreateKey(); }

std::string CWindowRegistryMgr::DefaultRoot() {
  if (const char* root = std::getenv("FENWARP_REGISTRY_DIR"); root != nullptr && *root != '\0') return root;
  std::string config;
  // A relative path is passed over: XDG_CONFIG_HOME set to "conf" falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    config = std::string(home) + "/.config";
  } else {
    return {};
  }
  return config + "/fenwarp/registry";
}

CWindowRegistryMgr& CWindowRegistryMgr::GetInstance() {
  static CWindowRegistryMgr manager(DefaultRoot());
  return manager;
}

HRESULT CWindowRegistryMgr::CreateKey() {
  const platform::RegistryStore::Lock lock = store_.LockStore();
  if (!lock.held()) return E_FAIL;
  return CreateKeyLocked();
}

HRESULT CWindowRegistryMgr::CreateKeyLocked() {
  // An existing key returns before the counters are written; setting them to 1 here would hand out
  // used ids again.
  if (store_.KeyExists(kFenwarpKeyPath)) {
    key_open_ = true;
    return S_OK;
  }
  if (!store_.CreateKey(kFenwarpKeyPath)) return E_FAIL;
  key_open_ = true;
  store_.SetDword(kFenwarpKeyPath, kAddressIdValueName, 1);
  return store_.SetDword(kFenwarpKeyPath, kScheduleIdValueName, 1) ? S_OK : E_FAIL;
}

HRESULT CWindowRegistryMgr::NextId(const char* value_name, int* id) {
  if (id == nullptr) return E_POINTER;
  const platform::RegistryStore::Lock lock = store_.LockStore();
  if (!lock.held()) return E_FAIL;
  uint32_t counter = 0;
  // A fresh key starts at 1, so its first id is 2; a value still missing from an existing key
  // counts as 0 and gives 1.
  if (!key_open_ || !store_.QueryDword(kFenwarpKeyPath, value_name, &counter)) {
    CreateKeyLocked();
    if (!store_.QueryDword(kFenwarpKeyPath, value_name, &counter)) counter = 0;
  }
  const uint32_t next = counter + 1;
  // Ids are ints: a counter past the largest one cannot give another.
  if (next > static_cast<uint32_t>(INT32_MAX)) return E_FAIL;
  if (!store_.SetDword(kFenwarpKeyPath, value_name, next)) return E_FAIL;
  *id = static_cast<int>(next);
  return S_OK;
}

HRESULT CWindowRegistryMgr::NextAddressId(int* id) { return NextId(kAddressIdValueName, id); }

HRESULT CWindowRegistryMgr::NextScheduleId(int* id) { return NextId(kScheduleIdValueName, id); }

}  // namespace synccontrol
