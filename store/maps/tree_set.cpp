/*
 * Keeps a set of stored objects as a number-keyed map in which a member's key is its own object
 * id. Calls that take an object go through StoredMember first and then join the path that takes an
 * id. The set has a single enumerator, which calls back into the set's Next and Current, so two
 * walks over one set move the same root cursor.
 */
#include "store/maps/tree_set.h"

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/maps/object_map_node.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CTreeSet> tree_set_factory("TreeSet");
TClassFactory<CRelationSet> relation_set_factory("RelationSet");

}  // namespace

CTreeSet::CTreeSet(CObjectDatabase* database) : CDWordMap(database), enumerator_(this) {}

CTreeSet::~CTreeSet() = default;

void* CTreeSet::GetInterface(int32_t kind) {
  // The cast picks the collection base before the type is lost in void*, so the caller must cast
  // back to CObjectCollection*.
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  if (kind == kInterfaceMapIndex) return nullptr;
  return CDWordMap::GetInterface(kind);
}

CPersistentObject* CTreeSet::StoredMember(CScriptObject* object) {
  CPersistentObject* member = AsPersistent(object);
  // Id 0 means not stored, so such an object is never looked up under key 0.
  if (!member || member->GetId() == 0 || !IsOwnDatabase(member)) return nullptr;
  return member;
}

int32_t CTreeSet::Add(CScriptObject* object) {
  CPersistentObject* member = AsPersistent(object);
  if (!member || !IsStored() || !IsOwnDatabase(member)) return 0;
  if (!StoreMember(member, CValue::Null)) return 0;
  // The key is the id the member has now.
  CountAndInsert(member, CValue(member->GetId()));
  return 1;
}

int32_t CTreeSet::Remove(int32_t id) { return CObjectMap::Remove(CValue(id), id); }

int32_t CTreeSet::RemoveObject(CScriptObject* object) {
  CPersistentObject* member = StoredMember(object);
  return member ? Remove(member->GetId()) : 0;
}

bool CTreeSet::Contains(int32_t id) { return ContainsKey(CValue(id)); }

bool CTreeSet::ContainsObject(CScriptObject* object) {
  CPersistentObject* member = StoredMember(object);
  return member && Contains(member->GetId());
}

CScriptObject* CTreeSet::Get(int32_t id) { return GetMember(CValue(id), id); }

CObjectEnumerator* CTreeSet::GetEnumerator() {
  StartIteration();
  return &enumerator_;
}

CMapIterator* CTreeSet::StartIteration() {
  // Without a root there is no cursor to place, yet the set is still returned.
  if (CObjectMapNode* root = LoadRootNode()) root->StartCursor(IsReverse());
  return this;
}

CScriptObject* CTreeSet::Current() {
  CObjectMapNode* root = GetRoot();
  if (!root) throw kErrorMissingNode;
  CObjectRef* entry = root->FirstEntry();
  return entry ? entry->GetObject(GetDatabase()) : nullptr;
}
