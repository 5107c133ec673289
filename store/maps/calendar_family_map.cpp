/*
 * Answers map lookups by day instead of by exact key, leaving it to the tree of nodes to decide
 * which entry covers the day. Both lookups meet in FindCovering, so a derived map that overrides
 * it changes both at once. Removal changes the map's own state only after the tree has given up an
 * entry.
 */
#include "store/maps/calendar_family_map.h"

#include "store/maps/object_map_node.h"
#include "store/objects/value.h"
#include "store/time/date.h"

void* CCalendarFamilyMap::GetInterface(int32_t kind) {
  // The cast comes before the conversion to void*, because a base's address may differ from the
  // object's and the caller gets no type to adjust it by.
  if (kind == kInterfaceDateMapIndex) return static_cast<CMapIndex*>(this);
  return CObjectMap::GetInterface(kind);
}

CObjectRef* CCalendarFamilyMap::Find(const CValue& key, int32_t member_id, CObjectMapNode** node) {
  return FindCovering(key.AsDate(), member_id, node);
}

CObjectRef* CCalendarFamilyMap::FindKey(const CValue& key, CObjectMapNode** node) {
  return FindCovering(key.AsDate(), 0, node);
}

bool CCalendarFamilyMap::AcceptsKey(const CValue& key) { return key.GetType() == CValue::kDate; }

void CCalendarFamilyMap::SetEntryKey(CObjectRef* /*entry*/, const CValue& /*key*/) {}

CObjectRef* CCalendarFamilyMap::FindCovering(const CDate& day, int32_t member_id,
                                             CObjectMapNode** node) {
  if (day.year == CDate::kNullYear || day.month < 1 || day.month > 12 || !day.IsValid()) {
    return nullptr;
  }
  CObjectMapNode* root = LoadRootNode();
  return root ? root->FindDate(day, member_id, node) : nullptr;
}

int32_t CCalendarFamilyMap::Remove(const CValue& key, int32_t member_id) {
  CObjectMapNode* root = LoadRootNode();
  if (!root) return 0;
  CPersistentObject* member = nullptr;
  if (!root->RemoveDate(key.AsDate(), member_id, &member)) return 0;
  ReleaseMember(member);
  SetCount(GetCount() - 1);
  MarkMapModified();
  return 1;
}
