#include "store/maps/dword_map.h"

#include "store/file/class_registry.h"
#include "store/maps/dword_node.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CDWordMap> dword_map_factory("DWordMap");
TClassFactory<CDWordRelation> dword_relation_factory("DWordRelation");

}  // namespace

CDWordKeyMap::CDWordKeyMap(CObjectDatabase* database) : CObjectMap(database), row_set_(this) {}

CDWordKeyMap::~CDWordKeyMap() = default;

int CDWordKeyMap::CompareKey(CObjectRef* entry, const CValue& key) {
  return CompareSigned(static_cast<CDWordEntry*>(entry)->key, key.AsInt());
}

void CDWordKeyMap::SetEntryKey(CObjectRef* entry, const CValue& key) {
  static_cast<CDWordEntry*>(entry)->key = key.AsInt();
}

std::unique_ptr<CObjectRef> CDWordKeyMap::NewEntry(CPersistentObject* member) {
  return CDWordNode::NewEntry(member);
}

const CValue& CDWordKeyMap::PrepareKey(const CValue& key, CValue& scratch) {
  // An empty key keeps its emptiness: it starts a seek at the first entry.
  if (key.GetType() == CValue::kInt || key.IsEmpty()) return key;
  scratch.SetInt(key.AsInt());
  return scratch;
}

bool CDWordMap::AcceptsKey(const CValue& key) { return key.GetType() == CValue::kInt; }

CObjectMapNode* CDWordMap::CreateNode() {
  return dynamic_cast<CDWordNode*>(GetDatabase()->CreateObject("DWordNode"));
}

int32_t CDWordMap::Add(const CValue& key, CScriptObject* member) {
  if (!AcceptsKey(key) || FindKey(key)) return 0;
  return CDWordKeyMap::Add(key, member);
}

int32_t CDWordMap::RemoveKey(const CValue& key) { return RemoveByKey(key); }

CScriptObject* CDWordMap::GetByKey(const CValue& key) { return MemberByKey(key); }
