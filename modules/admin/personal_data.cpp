/*
 * Finds the objects that hold a user's personal settings and drafts, and makes the missing ones
 * below a root object or user that must already exist. Callers therefore get a usable object or a
 * thrown error code. Draft attachments share a list of slots that are reused once they are empty
 * or expired.
 */
#include "modules/admin/personal_data.h"

#include "framework/office/office.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace admin {

namespace {

constexpr int32_t kSlotLifetimeSeconds = 86400;

CScriptObject* Personal() {
  CScriptObject* personal = Root().GetObject("Personal");
  if (personal == nullptr) throw kErrorObjectNotFound;
  return personal;
}

CScriptObject* Child(CScriptObject* owner, const char* name) {
  return GetChildObject(owner, name, 0, "Object");
}

CScriptObject* DraftFiles() {
  return GetChildObject(Child(Personal(), "Draft"), "Files", kInterfaceObjectCollection, "List");
}

}  // namespace

CScriptObject* GetPersonalTopPage() { return Child(Personal(), "TopPage"); }

CScriptObject* GetUserConfig() {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) throw kErrorNotLoggedIn;
  return Child(user, "Config");
}

// A missing user is an error; the "Permission" object alone is made on demand.
CScriptObject* GetUserPermission(int32_t user_id) {
  CScriptObject* users = Root().GetObject("Users");
  if (users == nullptr) throw kErrorObjectNotFound;
  return Child(GetCollectionMember(users, user_id, 0), "Permission");
}

CScriptObject* GetSyncConfig(const char* name) {
  return Child(Child(Child(Personal(), "Sync"), "Config"), name);
}

CScriptObject* GetMessageDraft() {
  CScriptObject* message = Child(Child(Personal(), "Draft"), "Message");
  // Both lists are made along with the draft, so callers need not test for them.
  GetChildObject(message, "UIDs", kInterfaceValueCollection, "Items");
  GetChildObject(message, "FileIDs", kInterfaceValueCollection, "Items");
  return message;
}

CScriptObject* GetDraftFileSlot() {
  CScriptObject* files = DraftFiles();
  const int32_t now = Root().GetRequestTime();
  CObjectCollection* slots = GetObjectCollection(files);
  for (CObjectEnumerator* walk = slots->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    CScriptObject* slot = walk->Next();
    if (slot == nullptr) continue;
    // An unnamed slot counts as free and keeps its stamp, so the caller must set both properties
    // to claim it.
    if (slot->GetProperty("FileName").IsEmpty()) return slot;
    const CValue& stamp = slot->GetProperty("TimeStamp");
    // Added in 64 bits because a stamp near 2147483647 plus 86400 does not fit in 32. A slot
    // exactly 86400 seconds old is still held.
    if (stamp.IsEmpty() || static_cast<int64_t>(stamp.AsTimeStamp()) + kSlotLifetimeSeconds < now) {
      slot->ResetProperty("FileName");
      slot->ResetProperty("TimeStamp");
      return slot;
    }
  }
  CScriptObject* slot = CreateObjectIn("Object", files);
  if (!slots->AddTail(slot)) throw kErrorObjectNotCreated;
  return slot;
}

}  // namespace admin
