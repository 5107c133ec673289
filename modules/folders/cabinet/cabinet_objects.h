// The cabinet's ways into the office and its stored objects. Each throws
// 501 where the object is missing or of another kind, so an operation ends
// before it writes anything instead of following a null pointer.
#ifndef MODULES_FOLDERS_CABINET_CABINET_OBJECTS_H_
#define MODULES_FOLDERS_CABINET_CABINET_OBJECTS_H_

#include "framework/office/office.h"
#include "modules/folders/folders_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"

namespace cabinet {

inline COffice& Root() {
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  return *root;
}

inline CStoreObject* StoreObjectOf(CScriptObject* object) {
  auto* stored =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (!stored) throw kErrorObjectNotFound;
  return stored;
}

inline CObjectCollection* CollectionOf(CScriptObject* object) {
  CObjectCollection* collection = GetObjectCollection(object);
  if (!collection) throw kErrorObjectNotFound;
  return collection;
}

}  // namespace cabinet

#endif  // MODULES_FOLDERS_CABINET_CABINET_OBJECTS_H_
