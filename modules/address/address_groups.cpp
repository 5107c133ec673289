#include "modules/address/address_groups.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_objects.h"
#include "modules/address/address_records.h"
#include "store/base/store_errors.h"
#include "store/maps/object_map.h"
#include "store/maps/row_set.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

using address_objects::CollectionOf;
using address_objects::CurrentUserId;
using address_objects::Generic;
using address_objects::MapIndexOf;

std::vector<CScriptObject*> MembersOf(CObjectCollection* collection) {
  std::vector<CScriptObject*> members;
  CObjectEnumerator* walk = collection->GetEnumerator();
  while (walk->HasNext()) {
    if (CScriptObject* member = walk->Next()) members.push_back(member);
  }
  return members;
}

// The person view's record of the current user's personal address record,
// or null when it was never made: a lookup that makes nothing.
CScriptObject* FindPersonView() {
  COffice* root = GetRoot();
  CScriptObject* personal = root ? root->GetObject("Personal") : nullptr;
  CScriptObject* address = personal ? personal->GetObject("Address") : nullptr;
  return address ? address->GetObject("View") : nullptr;
}

// The first entry of the map (key and member id), through a page of one
// row; false when the map is empty.
bool FirstEntry(CScriptObject* map, CValue& key, int32_t& member_id) {
  auto* object_map = dynamic_cast<CObjectMap*>(map);
  CRowSet* rows = object_map ? object_map->GetRowSet() : nullptr;
  if (!rows) throw kErrorObjectNotFound;
  rows->SetProperty("Head", CValue::Null);
  rows->SetProperty("HID", CValue::Null);
  rows->SetProperty("Rows", CValue(1));
  rows->Evaluate();
  if (rows->GetPage().empty()) return false;
  key.Assign(rows->GetPage().front().key);
  member_id = rows->GetPage().front().member_id;
  return true;
}

}  // namespace

int32_t SetPersonGroup(int32_t person_id, int32_t group_id) {
  CScriptObject* person = GetPersonCard(person_id);
  std::vector<CScriptObject*> groups = MembersOf(CollectionOf(GetAddressGroups()));
  const bool known = std::any_of(groups.begin(), groups.end(), [group_id](CScriptObject* group) {
    return group->GetId() == group_id;
  });
  if (group_id != 0 && !known) throw kErrorObjectNotFound;
  for (CScriptObject* group : groups) {
    if (group->GetId() == group_id) {
      CObjectCollection* list =
          CollectionOf(GetRelationObject(group, "PersonIndex", 3, "AUGPs", "AddressPersonList"));
      GetRelationObject(person, "AUGPs", 3, "PersonIndex", "Relation");
      if (!list->Contains(person_id) && !list->Add(person)) throw kErrorUnexpected;
      continue;
    }
    CObjectCollection* list =
        GetObjectCollection(Generic(group)->GetRelationOfKind("PersonIndex", 3));
    if (list && list->Contains(person_id)) list->Remove(person_id);
  }
  StampModified(person);
  return 1;
}

int32_t OpenPersonToPublic(int32_t person_id) {
  CScriptObject* person = GetPersonCard(person_id);
  if (person->GetProperty("Private").AsInt() == 0) return 0;
  const int32_t owner = person->GetProperty("UID").AsLong();
  person->ResetProperty("Private");
  // The card stands in its owner's index, whoever shares it.
  if (owner > 0) {
    MapIndexOf(GetUserPersonIndex(owner))->Remove(person->GetProperty("Key"), person_id);
  }
  if (CurrentUserId() != 0) SetPersonGroup(person_id, 0);
  if (CScriptObject* company = Generic(person)->GetRelationOfKind("Company", 1)) {
    RefreshCompanySearch(company);
  }
  return 1;
}

int32_t AddAddressGroup(const char* name) {
  RequireNonBlank(name ? name : "");
  CScriptObject* groups = GetAddressGroups();
  CScriptObject* group = CreateObjectIn("Object", groups);
  if (!CollectionOf(groups)->Add(group)) throw kErrorObjectNotCreated;
  group->SetPropertyText("Name", name);
  return group->GetId();
}

int32_t RenameAddressGroup(int32_t group_id, const char* name) {
  CScriptObject* group = GetAddressGroup(group_id);
  // The user's browsers may hold the same group's form at once.
  CheckEditStamp(group);
  RequireNonBlank(name ? name : "");
  group->SetPropertyText("Name", name);
  CountChange(group);
  return 1;
}

int32_t DeleteAddressGroup(int32_t group_id) {
  CObjectCollection* groups = CollectionOf(GetAddressGroups());
  CScriptObject* view = FindPersonView();
  if (view && groups->Contains(group_id) && view->GetProperty("GID").AsLong() == group_id) {
    view->ResetProperty("GID");
  }
  return groups->Remove(group_id);
}

void SetCompanyUsers(int32_t company_id, const CNameValueList& fields) {
  CScriptObject* company = GetCompanyCard(company_id);
  CValueCollection* users =
      GetValueCollection(GetChildObject(company, "Users", kInterfaceValueCollection, "Items"));
  if (!users) throw kErrorObjectNotFound;
  CStoreObject* generic = Generic(company);
  for (int32_t i = 0; i < users->GetCount(); ++i) {
    generic->RemoveRelation(("User" + std::to_string(users->GetAt(i).AsLong())).c_str());
  }
  users->RemoveAll();
  const CValue& key = company->GetProperty("Key");
  for (const CNameValuePair* pair : fields.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Members")) continue;
    const CValue user_id(pair->value.AsLong());
    if (user_id.AsLong() <= 0 || users->Contains(user_id)) continue;
    users->Add(user_id);
    if (!MapIndexOf(GetUserCompanyIndex(user_id.AsLong()))->Add(key, company)) {
      throw kErrorUnexpected;
    }
  }
}

int32_t DeleteAllCards() {
  CObjectCollection* persons = CollectionOf(GetPersonCards());
  std::vector<int32_t> shared;
  for (CScriptObject* person : MembersOf(persons)) {
    if (person->GetProperty("Private").IsEmpty()) shared.push_back(person->GetId());
  }
  for (int32_t id : shared) DeletePersonCard(id);
  // The first company card again and again, through a page of one row; a
  // round that removes nothing ends the loop, so an entry whose card
  // cannot be removed cannot keep the request going.
  CScriptObject* companies = GetCompanyCards();
  CValue key;
  int32_t id = 0;
  while (FirstEntry(companies, key, id)) {
    if (DeleteCompanyCard(id) == 0) break;
  }
  GetChildObject(GetCompanySettings(), "Sign", kInterfaceNamedLists, "Object")
      ->SetPropertyInt("Max", 0);
  return 1;
}

int32_t DeleteAllPersonalCards() {
  const int32_t user_id = CurrentUserId();
  if (user_id == 0) throw kErrorNotLoggedIn;
  CScriptObject* index = GetUserPersonIndex(user_id);
  CObjectCollection* persons = CollectionOf(GetPersonCards());
  CValue key;
  CValue last_key;
  int32_t id = 0;
  int32_t last_id = 0;
  while (FirstEntry(index, key, id)) {
    // A round that removed nothing ends the loop instead of repeating it.
    if (last_id != 0 && id == last_id && key.Compare(last_key) == 0) break;
    CScriptObject* card = id > 0 ? persons->Get(id) : nullptr;
    // Only the user's own private card is deleted: an entry naming
    // anything else (a card gone, shared since or another user's) only
    // leaves the index.
    const bool own = card && !card->GetProperty("Private").IsEmpty() &&
                     card->GetProperty("UID").AsLong() == user_id;
    if (own) DeletePersonCard(id);
    MapIndexOf(index)->Remove(key, id);
    last_key.Assign(key);
    last_id = id;
  }
  return 1;
}
