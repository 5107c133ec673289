/*
 * Replaces a user's primary group by rewriting the relation "Group" on the user's record.
 * SetUserGroup drops the old relation, then looks the id up among the office groups and after that
 * among the user's own. An office group is tied on both sides through RelatePrimaryGroup, an own
 * group on one side only. Failures are thrown as error codes.
 */
#include "modules/admin/user_groups.h"

#include "framework/office/office.h"
#include "modules/admin/admin_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"
#include "store/records/store_access.h"

namespace admin {

namespace {

CStoreObject* Generic(CScriptObject* object) {
  auto* generic =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (generic == nullptr) throw kErrorObjectNotFound;
  return generic;
}

CObjectCollection* OfficeGroupList() {
  COffice* root = GetRoot();
  CObjectCollection* groups = root ? GetObjectCollection(root->GetObject("Groups")) : nullptr;
  if (groups == nullptr) throw kErrorObjectNotFound;
  return groups;
}

}  // namespace

void RelatePrimaryGroup(CScriptObject* user, CScriptObject* group) {
  // Called only for its effect: "Tops" has to exist on the group before AddRelation names it as
  // the back side.
  GetRelationObject(group, "Tops", 2, "Group", "Relation");
  if (!Generic(user)->AddRelation("Group", group, "Tops", 1)) throw kErrorUnexpected;
}

void SetUserGroup(CScriptObject* user, int32_t group_id) {
  CStoreObject* generic = Generic(user);
  CPersistentObject* current = generic->GetRelation("Group");
  if (current != nullptr && current->GetId() == group_id) return;
  generic->RemoveRelation("Group");
  if (group_id == 0) return;
  CObjectCollection* groups = OfficeGroupList();
  // The office groups are tried first, so an id found in both lists means the office group.
  if (groups->Contains(group_id)) {
    RelatePrimaryGroup(user, groups->Get(group_id));
    return;
  }
  CObjectCollection* own = GetObjectCollection(user->GetObject("MyGroups"));
  CScriptObject* mine = own != nullptr ? own->Get(group_id) : nullptr;
  auto* stored =
      mine ? static_cast<CPersistentObject*>(mine->GetInterface(kInterfaceStoredObject)) : nullptr;
  if (stored == nullptr) throw kErrorObjectNotFound;
  if (!generic->AddRelationEntry("Group", stored, "Top", 1, nullptr)) throw kErrorUnexpected;
}

}  // namespace admin
