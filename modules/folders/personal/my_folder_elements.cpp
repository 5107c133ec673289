#include "modules/folders/personal/my_folder_elements.h"

#include "store/map_index.h"
#include "store/object_database.h"
#include "store/persistent_object.h"
#include "store/store_errors.h"
#include "store/value.h"

CScriptObject* GetElementFromMap(CScriptObject* map, int32_t element_id) {
  auto* stored =
      map ? static_cast<CPersistentObject*>(map->GetInterface(kInterfaceStoredObject)) : nullptr;
  CPersistentObject* element =
      stored && element_id > 0 ? stored->GetDatabase()->LoadObject(element_id) : nullptr;
  if (!element) throw kErrorObjectNotFound;
  return element;
}

int32_t DeleteMyFolderElement(CScriptObject* map, int32_t element_id, bool /*own_messages*/,
                              bool /*sent_messages*/) {
  CScriptObject* element = GetElementFromMap(map, element_id);
  auto* index = static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex));
  if (!index) throw kErrorObjectNotFound;
  // A copy: the key must outlive the element the map deletes.
  const CValue key(element->GetProperty("CTime"));
  return index->Remove(key, element_id) != 0 ? 1 : 0;
}
