/*
 * Decides whether a user, or a visitor who is not logged in, holds a level in a record's access
 * list. IsDenied tries the broad grants first and turns to single ids only when those fall short;
 * IsGrantedToUser then reads the fields numbered after the user and the user's groups.
 * ForEachRelatedId does the walking for that group check and for NamesUserOrMemberedGroup, through
 * which IsValid learns whether a numbered field still reaches somebody.
 */
#include "framework/office/access.h"

#include "framework/office/office.h"
#include "store/file/class_registry.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/list.h"

namespace {

TClassFactory<CAccess> access_factory("Access");

const CValue& YesOrNull(bool yes) { return yes ? CValue::True : CValue::Null; }

CObjectCollection* RootCollection(const char* name) {
  COffice* root = GetRoot();
  return root ? GetObjectCollection(root->GetObject(name)) : nullptr;
}

}  // namespace

// Stops at the first id for which visit returns true and then returns true itself, so callers use
// it as an "any of" test; false means the ids ran out or there were none.
bool ForEachRelatedId(CScriptObject* record, const char* relation,
                      const std::function<bool(int32_t)>& visit) {
  auto* generic =
      record ? static_cast<CStoreObject*>(record->GetInterface(kInterfaceNamedLists)) : nullptr;
  CPersistentObject* related = generic ? generic->GetRelationOfKind(relation, 3) : nullptr;
  if (auto* list = dynamic_cast<CList*>(related)) {
    for (int32_t i = 0, count = list->GetCount(); i < count; ++i) {
      if (visit(list->GetIdAt(i))) return true;
    }
    return false;
  }
  CObjectCollection* members = GetObjectCollection(related);
  CObjectEnumerator* walk = members ? members->GetEnumerator() : nullptr;
  while (walk && walk->HasNext()) {
    CScriptObject* member = walk->Next();
    if (member && visit(member->GetId())) return true;
  }
  return false;
}

bool NamesUserOrMemberedGroup(int32_t id, CObjectCollection* users, CObjectCollection* groups) {
  if (id == 0) return false;
  if (users->Contains(id)) return true;
  CScriptObject* group = groups->Contains(id) ? groups->Get(id) : nullptr;
  return group && ForEachRelatedId(group, "Users", [](int32_t) { return true; });
}

CAccess::CAccess(CObjectDatabase* database)
    : CRecord(database), ids_([this](std::vector<int32_t>& ids) {
        for (int32_t i = 0; i < fields().GetCount(); ++i) ids.push_back(fields().GetAt(i)->number);
      }) {}

void CAccess::Read(CObjectStream& stream) {
  CRecord::Read(stream);
  // The cached verdict belongs to the fields just replaced, so IsValid must work it out again.
  valid_ = -1;
}

const CValue& CAccess::GetProperty(const char* name) {
  if (NameEquals(name, "Deny") || NameEquals(name, "DenyFull")) {
    return YesOrNull(IsDenied(kFull, 0));
  }
  if (NameEquals(name, "DenyRead")) return YesOrNull(IsDenied(kRead, 0));
  if (NameEquals(name, "DenyWrite")) return YesOrNull(IsDenied(kWrite, 0));
  if (NameEquals(name, "DenyCreate")) return YesOrNull(IsDenied(kCreate, 0));
  if (NameEquals(name, "LoginDeny")) {
    COffice* root = GetRoot();
    CScriptObject* user = root ? root->GetCurrentUser() : nullptr;
    return YesOrNull(!user || !IsGrantedToUser(user, kFull));
  }
  if (NameEquals(name, "IsValid")) return YesOrNull(IsValid());
  return CRecord::GetProperty(name);
}

CScriptObject* CAccess::GetObject(const char* name) {
  if (NameEquals(name, "IDs")) return &ids_;
  return CRecord::GetObject(name);
}

int32_t CAccess::IsDenied(int32_t level, int32_t user_id) {
  if (Grant("All") >= level) return 0;
  COffice* root = GetRoot();
  CScriptObject* current = root ? root->GetCurrentUser() : nullptr;
  // With nobody logged in only "Guest" is left to ask: a grant of 10 passes kRead and fails
  // kWrite.
  if (user_id == 0 && !current) return level > Grant("Guest") ? 1 : 0;
  if (Grant("User") >= level) return 0;
  CScriptObject* user = current;
  if (user_id != 0) {
    CObjectCollection* users = RootCollection("Users");
    user = users && users->Contains(user_id) ? users->Get(user_id) : nullptr;
  }
  return user && IsGrantedToUser(user, level) ? 0 : 1;
}

bool CAccess::IsGrantedToUser(CScriptObject* user, int32_t level) {
  // For level 20 a user field of 10 falls short, but a field of 30 for one of the user's groups
  // still grants it.
  if (GetField(user->GetId()).AsInt() >= level) return true;
  return ForEachRelatedId(user, "Groups",
                          [&](int32_t group) { return GetField(group).AsInt() >= level; });
}

int32_t CAccess::IsValid() {
  if (valid_ >= 0) return valid_;
  // Set before the tests, so that a plain return below leaves 0 cached as the answer.
  valid_ = 0;
  if (Grant("All") != 0 || Grant("Guest") != 0) return valid_ = 1;
  CObjectCollection* users = RootCollection("Users");
  CObjectCollection* groups = RootCollection("Groups");
  if (!users || !groups || users->IsEmpty()) return valid_;
  // "User" is asked only after the check for an empty user list, since without users it would
  // grant nobody anything.
  if (Grant("User") != 0) return valid_ = 1;
  for (int32_t i = 0; i < fields().GetCount(); ++i) {
    if (NamesUserOrMemberedGroup(fields().GetAt(i)->number, users, groups)) return valid_ = 1;
  }
  return valid_;
}
