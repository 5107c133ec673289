#include "store/maps/u_string_map.h"

#include <string>

#include "store/file/class_registry.h"
#include "store/maps/u_string_node.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CUStringMap> u_string_map_factory("UStringMap");
TClassFactory<CUUniqueStringMap> u_unique_string_map_factory("UUniqueStringMap");
TClassFactory<CUUniqueStringRelation> u_unique_string_relation_factory("UUniqueStringRelation");

}  // namespace

CUStringKeyMap::CUStringKeyMap(CObjectDatabase* database) : CObjectMap(database), row_set_(this) {
  SetReverse(false);
}

CUStringKeyMap::~CUStringKeyMap() = default;

bool CUStringKeyMap::AcceptsKey(const CValue& key) { return key.GetType() == CValue::kUString; }

int CUStringKeyMap::CompareKey(CObjectRef* entry, const CValue& key) {
  return static_cast<CUStringEntry*>(entry)->key.Collate(key.AsUString());
}

void CUStringKeyMap::SetEntryKey(CObjectRef* entry, const CValue& key) {
  static_cast<CUStringEntry*>(entry)->key = key.AsUString();
}

std::unique_ptr<CObjectRef> CUStringKeyMap::NewEntry(CPersistentObject* member) {
  return CUStringNode::NewEntry(member);
}

const CValue& CUStringKeyMap::PrepareKey(const CValue& key, CValue& scratch) {
  // A wide text keeps its collation key between comparisons; any other
  // value would convert (and lose it) at every one.
  if (key.GetType() == CValue::kUString || key.GetType() == CValue::kNull) return key;
  scratch.SetUString(key.AsUString());
  return scratch;
}

CObjectMapNode* CUStringMap::CreateNode() {
  return dynamic_cast<CUStringNode*>(GetDatabase()->CreateObject("UStringNode"));
}

int32_t CUUniqueStringMap::Add(const CValue& key, CScriptObject* member) {
  if (FindKey(key)) return 0;
  return CUStringMap::Add(key, member);
}

int32_t CUUniqueStringMap::RemoveKey(const CValue& key) { return RemoveByKey(key); }

CScriptObject* CUUniqueStringMap::GetByKey(const CValue& key) {
  if (key.GetType() != CValue::kInt) return MemberByKey(key);
  CValue text;
  text.SetText(std::to_string(key.AsInt()).c_str());
  return MemberByKey(text);
}
