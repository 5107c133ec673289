#include "store/maps/date_map.h"

#include "store/file/class_registry.h"
#include "store/maps/date_node.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CDateMap> date_map_factory("DateMap");
TClassFactory<CDateRelation> date_relation_factory("DateRelation");

}  // namespace

CDateKeyMap::CDateKeyMap(CObjectDatabase* database) : CObjectMap(database), row_set_(this) {}

CDateKeyMap::~CDateKeyMap() = default;

int CDateKeyMap::CompareKey(CObjectRef* entry, const CValue& key) {
  return static_cast<CDateEntry*>(entry)->key.Compare(key.AsDate());
}

void CDateKeyMap::SetEntryKey(CObjectRef* entry, const CValue& key) {
  static_cast<CDateEntry*>(entry)->key = key.AsDate();
}

std::unique_ptr<CObjectRef> CDateKeyMap::NewEntry(CPersistentObject* member) {
  return CDateNode::NewEntry(member);
}

const CValue& CDateKeyMap::PrepareKey(const CValue& key, CValue& scratch) {
  // An empty key keeps its emptiness: it starts a seek at the first entry.
  // A timestamp's date needs a zone conversion, done here once.
  if (key.GetType() == CValue::kDate || key.IsEmpty()) return key;
  scratch.SetDate(key.AsDate());
  return scratch;
}

bool CDateMap::AcceptsKey(const CValue& key) { return key.GetType() == CValue::kDate; }

CObjectMapNode* CDateMap::CreateNode() {
  return dynamic_cast<CDateNode*>(GetDatabase()->CreateObject("DateNode"));
}
