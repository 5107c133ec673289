/*
 * Replaces the list's two member hooks with the link's OnAdd and OnRemove, so the inherited insert
 * and remove paths connect and disconnect members without storing or deleting them.
 */
#include "store/records/relation.h"

#include "store/file/class_registry.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CRelation> factory("Relation");

}  // namespace

CRelation::CRelation(CObjectDatabase* database) : CList(database) {}

CRelation::~CRelation() = default;

void* CRelation::GetInterface(int32_t kind) {
  if (kind == kInterfaceRelation) return static_cast<CRelationLink*>(this);
  return CList::GetInterface(kind);
}

int32_t CRelation::StoreMember(CPersistentObject* member) {
  return OnAdd(member, CValue::Null) ? 1 : 0;
}

int32_t CRelation::ReleaseMember(CPersistentObject* member) { return OnRemove(member) ? 1 : 0; }

int32_t CRelation::AddWithoutStoring(CScriptObject* object) {
  // Naming the collection base skips the version in CList, which would add an entry without
  // running the hook.
  return CObjectCollection::AddWithoutStoring(object);
}

int32_t CRelation::RemoveWithoutReleasing(CScriptObject* object) {
  return CObjectCollection::RemoveWithoutReleasing(object);
}
