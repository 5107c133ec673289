#include "store/maps/time_stamp_map.h"

#include "store/file/class_registry.h"
#include "store/maps/dword_node.h"
#include "store/maps/time_stamp_node.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CTimeStampMap> time_stamp_map_factory("TimeStampMap");
TClassFactory<CTimeStampRelation> time_stamp_relation_factory("TimeStampRelation");

}  // namespace

CTimeStampKeyMap::CTimeStampKeyMap(CObjectDatabase* database)
    : CObjectMap(database), row_set_(this) {}

CTimeStampKeyMap::~CTimeStampKeyMap() = default;

int CTimeStampKeyMap::CompareKey(CObjectRef* entry, const CValue& key) {
  return CompareSigned(static_cast<CTimeStampEntry*>(entry)->key, key.AsTimeStamp());
}

void CTimeStampKeyMap::SetEntryKey(CObjectRef* entry, const CValue& key) {
  static_cast<CTimeStampEntry*>(entry)->key = key.AsTimeStamp();
}

std::unique_ptr<CObjectRef> CTimeStampKeyMap::NewEntry(CPersistentObject* member) {
  return CTimeStampNode::NewEntry(member);
}

const CValue& CTimeStampKeyMap::PrepareKey(const CValue& key, CValue& scratch) {
  // An empty key keeps its emptiness: it starts a seek at the first entry.
  // A date's seconds need a zone conversion, done here once.
  if (key.GetType() == CValue::kTimeStamp || key.IsEmpty()) return key;
  scratch.SetTimeStamp(key.AsTimeStamp());
  return scratch;
}

bool CTimeStampMap::AcceptsKey(const CValue& key) { return key.GetType() == CValue::kTimeStamp; }

CObjectMapNode* CTimeStampMap::CreateNode() {
  return dynamic_cast<CTimeStampNode*>(GetDatabase()->CreateObject("TimeStampNode"));
}
