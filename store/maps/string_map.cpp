#include "store/maps/string_map.h"

#include <cstring>
#include <string>

#include "store/file/class_registry.h"
#include "store/maps/string_node.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CStringMap> string_map_factory("StringMap");
TClassFactory<CUniqueStringMap> unique_string_map_factory("UniqueStringMap");
TClassFactory<CUniqueStringRelation> unique_string_relation_factory("UniqueStringRelation");

}  // namespace

CStringKeyMap::CStringKeyMap(CObjectDatabase* database) : CObjectMap(database), row_set_(this) {
  SetReverse(false);
}

CStringKeyMap::~CStringKeyMap() = default;

bool CStringKeyMap::AcceptsKey(const CValue& key) { return key.GetType() == CValue::kUString; }

int CStringKeyMap::CompareKey(CObjectRef* entry, const CValue& key) {
  const int order = std::strcmp(static_cast<CStringEntry*>(entry)->key.c_str(), key.AsText());
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void CStringKeyMap::SetEntryKey(CObjectRef* entry, const CValue& key) {
  static_cast<CStringEntry*>(entry)->key = key.AsText();
}

std::unique_ptr<CObjectRef> CStringKeyMap::NewEntry(CPersistentObject* member) {
  return CStringNode::NewEntry(member);
}

const CValue& CStringKeyMap::PrepareKey(const CValue& key, CValue& scratch) {
  // Narrow text answers AsText without converting; the null value keeps
  // its emptiness either way.
  if (key.GetType() == CValue::kText || key.GetType() == CValue::kNull) return key;
  const char* text = key.AsText();
  scratch.SetNarrowText(text, static_cast<int32_t>(std::strlen(text)));
  return scratch;
}

CObjectMapNode* CStringMap::CreateNode() {
  return dynamic_cast<CStringNode*>(GetDatabase()->CreateObject("StringNode"));
}

int32_t CUniqueStringMap::Add(const CValue& key, CScriptObject* member) {
  if (FindKey(key)) return 0;
  return CStringMap::Add(key, member);
}

int32_t CUniqueStringMap::RemoveKey(const CValue& key) { return RemoveByKey(key); }

CScriptObject* CUniqueStringMap::GetByKey(const CValue& key) {
  if (key.GetType() != CValue::kInt) return MemberByKey(key);
  CValue text;
  text.SetText(std::to_string(key.AsInt()).c_str());
  return MemberByKey(text);
}
