// The Unicode-keyed maps. Keys are UTF-16 texts taken from wide-text values
// (type 8; every other value type is refused) and ordered by collation
// (CUString::Collate). They iterate smallest key first.
//
// - CUStringKeyMap: the family base (key operations and the row set,
//   CUStringRowSet; not registered).
// - CUStringMap ("UStringMap"): owns its members; repeated keys are kept in
//   insertion order, and OpenRowSet lists every member of one key.
// - CUUniqueStringMap ("UUniqueStringMap"): one member per key; offers
//   RemoveKey, and GetByKey in the place of OpenRowSet.
// - CUUniqueStringRelation ("UUniqueStringRelation"): its relation form.
//
// The nodes are CUStringNode ("UStringNode"). A module map derived from these
// classes that makes its own nodes must derive them from CUStringNode.
#ifndef STORE_MAPS_U_STRING_MAP_H_
#define STORE_MAPS_U_STRING_MAP_H_

#include <cstdint>
#include <memory>

#include "store/maps/key_row_sets.h"
#include "store/maps/object_map.h"
#include "store/objects/unique_key_map.h"
#include "store/records/relation_map.h"

class CUStringKeyMap : public CObjectMap {
 public:
  // Iterates smallest key first.
  explicit CUStringKeyMap(CObjectDatabase* database);
  ~CUStringKeyMap() override;

  CRowSet* GetRowSet() override { return &row_set_; }

  bool AcceptsKey(const CValue& key) override;
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  void SetEntryKey(CObjectRef* entry, const CValue& key) override;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;
  // The key as wide text, converted once per operation (collation keys are
  // cached in the text).
  const CValue& PrepareKey(const CValue& key, CValue& scratch) override;

 private:
  CUStringRowSet row_set_;
};

class CUStringMap : public CUStringKeyMap {
 public:
  using CUStringKeyMap::CUStringKeyMap;
  using CObjectMap::CreateNode;

  const char* GetClassName() override { return "UStringMap"; }
  CObjectMapNode* CreateNode() override;
};

class CUUniqueStringMap : public CUStringMap, public CUniqueKeyMap {
 public:
  using CUStringMap::CUStringMap;

  const char* GetClassName() override { return "UUniqueStringMap"; }
  // Refuses a key that is already present; the member is then not stored.
  int32_t Add(const CValue& key, CScriptObject* member) override;
  int32_t RemoveKey(const CValue& key) override;
  CScriptObject* OpenRowSet(const CValue& key) override { return GetByKey(key); }
  // The member stored under the key, loaded; an integer key is taken as its
  // decimal text. nullptr when there is none.
  CScriptObject* GetByKey(const CValue& key) override;
};

class CUUniqueStringRelation : public TRelationMap<CUUniqueStringMap> {
 public:
  using TRelationMap<CUUniqueStringMap>::TRelationMap;

  const char* GetClassName() override { return "UUniqueStringRelation"; }
};

#endif  // STORE_MAPS_U_STRING_MAP_H_
