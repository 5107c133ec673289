// The address book's ways into its stored objects. The lookups throw 501
// where the object is missing or of another kind, so an operation ends
// before it writes anything instead of following a null pointer.
#ifndef MODULES_ADDRESS_ADDRESS_OBJECTS_H_
#define MODULES_ADDRESS_ADDRESS_OBJECTS_H_

#include <cstdint>

#include "framework/office/office.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"

namespace address_objects {

inline CObjectCollection* CollectionOf(CScriptObject* object) {
  CObjectCollection* collection = GetObjectCollection(object);
  if (!collection) throw kErrorObjectNotFound;
  return collection;
}

inline CMapIndex* MapIndexOf(CScriptObject* map) {
  auto* index = map ? static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex)) : nullptr;
  if (!index) throw kErrorObjectNotFound;
  return index;
}

inline CStoreObject* Generic(CScriptObject* object) {
  auto* generic =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (!generic) throw kErrorObjectNotFound;
  return generic;
}

// The signed-in user's id; 0 without one (or without a request).
inline int32_t CurrentUserId() {
  COffice* root = GetRoot();
  return root ? root->GetCurrentUserId() : 0;
}

}  // namespace address_objects

#endif  // MODULES_ADDRESS_ADDRESS_OBJECTS_H_
