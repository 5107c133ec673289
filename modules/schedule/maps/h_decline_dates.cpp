/*
 * Keeps declines in two levels of maps below an event: a date leads to a record, and a user id
 * leads to a member inside that record. Writers first obtain the list, then the date's record,
 * then add or remove the member; the member map is made only by the first decline added. Readers
 * go down the same path and take a missing level as "nobody declined". Failures to make the list
 * or a date record are thrown as ints, while the member helpers answer nullptr, 0 or false.
 */
#include "modules/schedule/maps/h_decline_dates.h"

#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/decline_member_info.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/maps/dword_map.h"
#include "store/maps/dword_node.h"
#include "store/maps/object_map_node.h"
#include "store/maps/row_set.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

// These names must match the strings given to CreateObject below and the ones GetClassName
// returns.
TClassFactory<CHDeclineDates> dates_factory("HDeclineDates");
TClassFactory<CHDeclineDate> date_factory("HDeclineDate");
TClassFactory<CHDeclineMember> member_factory("HDeclineMember");

constexpr const char* kDeclineList = "CalendarDeclineList";
constexpr const char* kDeclineMembers = "DeclineMembers";

CPersistentObject* AsStored(CScriptObject* object) {
  if (!object) return nullptr;
  return static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
}

CMapIndex* MapIndexOf(CScriptObject* object) {
  if (!object) return nullptr;
  return static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex));
}

CMapIndex* MembersOf(CScriptObject* record) {
  return record ? MapIndexOf(record->GetObject(kDeclineMembers)) : nullptr;
}

// Walks the whole tree below the node: a leaf's entries carry the user ids, and any other node's
// entries lead to children.
void CollectKeys(CObjectMapNode* node, std::set<uint32_t>& users) {
  for (int32_t i = 0; i < node->GetEntryCount(); ++i) {
    if (node->IsLeaf()) {
      users.insert(static_cast<uint32_t>(static_cast<CDWordEntry*>(node->GetEntry(i))->key));
    } else {
      CollectKeys(node->GetChild(i), users);
    }
  }
}

}  // namespace

// FindDeclineDate relies on this override: it takes the result as the record itself, so answering
// the row set would make every date look undeclined.
CScriptObject* CHDeclineDates::OpenRowSet(const CValue& key) {
  CRowSet* row_set = GetRowSet();
  row_set->Open(key);
  CObjectEnumerator* members = row_set->GetEnumerator();
  return members && members->HasNext() ? members->Next() : nullptr;
}

CScriptObject* GetOrCreateDeclineDates(CPersistentObject* event) {
  CScriptObject* list = event->GetObject(kDeclineList);
  if (!list) {
    CPersistentObject* created = event->GetDatabase()->CreateObject("HDeclineDates");
    if (!created || !event->SetObject(kDeclineList, created)) throw kErrorUnexpected;
    list = created;
  }
  // Checked for a found child as well as a new one, so callers may use the list's map index
  // without testing it again.
  if (!MapIndexOf(list) || !AsStored(list)) throw kErrorUnexpected;
  return list;
}

CScriptObject* FindDeclineDate(CScriptObject* list, const CDate& date) {
  CMapIndex* index = MapIndexOf(list);
  if (!index || !date.IsValid()) return nullptr;
  // A map that answers its row set here (not a decline list) holds no
  // record for the date.
  return AsStored(index->OpenRowSet(DateValue(date)));
}

CScriptObject* GetOrAddDeclineDate(CScriptObject* list, const CDate& date) {
  if (CScriptObject* record = FindDeclineDate(list, date)) return record;
  CPersistentObject* stored_list = AsStored(list);
  CMapIndex* index = MapIndexOf(list);
  if (!stored_list || !index) throw kErrorUnexpected;
  CPersistentObject* record = stored_list->GetDatabase()->CreateObject("HDeclineDate");
  if (!record) throw kErrorObjectNotCreated;
  // The date is stored twice, as the map key for lookups and as this property, which
  // CollectDeclinedDates reads back while iterating. The two must stay equal.
  record->SetPropertyDate("DeclineDate", date);
  if (!index->Add(DateValue(date), record)) throw kErrorObjectNotCreated;
  return record;
}

CScriptObject* AddDeclineMember(CScriptObject* record, const CDeclineMemberInfo& info) {
  CPersistentObject* stored = AsStored(record);
  if (!stored) return nullptr;
  CObjectDatabase* database = stored->GetDatabase();
  CMapIndex* members = MembersOf(record);
  if (!members) {
    CPersistentObject* map = database->CreateObject("DWordMap");
    if (!map || !record->SetObject(kDeclineMembers, map)) return nullptr;
    members = MapIndexOf(map);
    if (!members) return nullptr;
  }
  // The id is reduced to an integer once, so the duplicate check, the stored "ObjectID" and the
  // map key all use the same number.
  const CValue key(info.GetUserId().AsInt());
  // Tested before the member is created, so a repeated decline makes no record that would belong
  // to no map.
  if (members->ContainsKey(key)) return nullptr;
  CPersistentObject* member = database->CreateObject("HDeclineMember");
  if (!member) return nullptr;
  member->SetProperty("UserName", info.GetUserName());
  member->SetPropertyInt("ObjectID", key.AsInt());
  member->SetProperty("UserNote", info.GetNote());
  return members->Add(key, member) ? member : nullptr;
}

int32_t RemoveDeclineMember(CScriptObject* record, int32_t user_id) {
  CMapIndex* members = MembersOf(record);
  return members ? members->RemoveKey(CValue(user_id)) : 0;
}

bool IsMemberDeclined(CScriptObject* record, int32_t user_id) {
  CMapIndex* members = MembersOf(record);
  return members && members->ContainsKey(CValue(user_id));
}

// Adds to the set without clearing it, so a caller can gather several records; a record without a
// member map adds nothing.
void AddDecliningUsers(CScriptObject* record, std::set<uint32_t>& users) {
  if (!record) return;
  auto* members = dynamic_cast<CDWordKeyMap*>(record->GetObject(kDeclineMembers));
  if (!members) return;
  members->SetCanIterate(true);
  if (CObjectMapNode* root = members->LoadRootNode()) CollectKeys(root, users);
}

int32_t CollectDeclinedDates(CPersistentObject* event, int32_t user_id,
                             std::vector<CDate>& dates) {
  CScriptObject* list = GetOrCreateDeclineDates(event);
  list->SetProperty("CanIterate", CValue(1));
  CMapIterator* records = MapIndexOf(list)->StartIteration();
  while (records && records->Next()) {
    CScriptObject* record = records->Current();
    if (!record) continue;
    const CValue& stored = record->GetProperty("DeclineDate");
    // A record whose property holds no date is passed over before AsDate is called on it.
    if (stored.GetType() != CValue::kDate && stored.GetType() != CValue::kDateTime) continue;
    const CDate date = stored.AsDate();
    if (date.IsValid() && IsMemberDeclined(record, user_id)) dates.push_back(date);
  }
  return dates.empty() ? 0 : 1;
}
