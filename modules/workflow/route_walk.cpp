/*
 * Reads route records for other workflow code without changing them. Steps, members and change
 * records are gathered through MembersOf, and the tests on them read single properties.
 */
#include "modules/workflow/route_walk.h"

#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"

std::vector<CScriptObject*> MembersOf(CScriptObject* parent_or_list) {
  std::vector<CScriptObject*> members;
  if (!parent_or_list) return members;
  CScriptObject* list = GetObjectCollection(parent_or_list) ? parent_or_list
                                                            : parent_or_list->GetObject("Members");
  // The pointers are collected first, so a caller that changes the list while looping does not
  // disturb the walk.
  ForEachMember(list, [&](CScriptObject* member) {
    members.push_back(member);
    return true;
  });
  return members;
}

bool IsSet(CScriptObject* record, const char* name) {
  return record->GetProperty(name).AsInt() != 0;
}

int32_t MemberUid(CScriptObject* member) { return member->GetProperty("UID").AsInt(); }

bool HasResult(CScriptObject* member) { return !member->GetProperty("Result").IsEmpty(); }

bool TextIs(const CValue& value, const char* text) {
  // An empty value matches no text, not even an empty one, so a member without a result equals no
  // result.
  if (value.IsEmpty()) return false;
  return value.AsUString().CompareNoCase(CUString::FromLocal(text)) == 0;
}

bool ResultIs(CScriptObject* member, const char* text) {
  return TextIs(member->GetProperty("Result"), text);
}

bool IsOpenChangeFor(CScriptObject* change, int32_t user_id) {
  // Once "Confirm" is set the record is closed.
  return MemberUid(change) == user_id && !IsSet(change, "Confirm");
}

CScriptObject* FindOpenChange(CScriptObject* member, int32_t user_id) {
  for (CScriptObject* change : MembersOf(member->GetObject("Histories"))) {
    if (IsOpenChangeFor(change, user_id)) return change;
  }
  return nullptr;
}

CObjectCollection* BoxList(CScriptObject* box, const char* name, int32_t kind) {
  auto* record = static_cast<CStoreObject*>(box->GetInterface(kInterfaceNamedLists));
  // A box without that interface is treated like one without the relation: both give null.
  CPersistentObject* relation = record ? record->GetRelationOfKind(name, kind) : nullptr;
  return relation ? GetObjectCollection(relation) : nullptr;
}
