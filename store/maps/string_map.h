// The text-keyed maps. Keys are byte strings in the locale's encoding,
// taken from wide-text values (type 8; every other value type is refused)
// and ordered by their unsigned bytes as strcmp orders them, so "B" comes
// before "a". They iterate smallest key first.
//
// - CStringKeyMap: the family base (key operations and the row set,
//   CStringRowSet, whose keys are wide text; not registered).
// - CStringMap ("StringMap"): owns its members; repeated keys are kept in
//   insertion order, and OpenRowSet lists every member of one key.
// - CUniqueStringMap ("UniqueStringMap"): one member per key; offers
//   RemoveKey, and GetByKey in the place of OpenRowSet.
// - CUniqueStringRelation ("UniqueStringRelation"): its relation form.
//
// The nodes are CStringNode ("StringNode"). A module map derived from these
// classes that makes its own nodes must derive them from CStringNode.
#ifndef STORE_MAPS_STRING_MAP_H_
#define STORE_MAPS_STRING_MAP_H_

#include <cstdint>
#include <memory>

#include "store/maps/key_row_sets.h"
#include "store/maps/object_map.h"
#include "store/objects/unique_key_map.h"
#include "store/records/relation_map.h"

class CStringKeyMap : public CObjectMap {
 public:
  // Iterates smallest key first.
  explicit CStringKeyMap(CObjectDatabase* database);
  ~CStringKeyMap() override;

  CRowSet* GetRowSet() override { return &row_set_; }

  bool AcceptsKey(const CValue& key) override;
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  void SetEntryKey(CObjectRef* entry, const CValue& key) override;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;
  // The key's text, converted into the locale's bytes once per operation.
  const CValue& PrepareKey(const CValue& key, CValue& scratch) override;

 private:
  CStringRowSet row_set_;
};

class CStringMap : public CStringKeyMap {
 public:
  using CStringKeyMap::CStringKeyMap;
  using CObjectMap::CreateNode;

  const char* GetClassName() override { return "StringMap"; }
  CObjectMapNode* CreateNode() override;
};

class CUniqueStringMap : public CStringMap, public CUniqueKeyMap {
 public:
  using CStringMap::CStringMap;

  const char* GetClassName() override { return "UniqueStringMap"; }
  // Refuses a key that is already present; the member is then not stored.
  int32_t Add(const CValue& key, CScriptObject* member) override;
  int32_t RemoveKey(const CValue& key) override;
  CScriptObject* OpenRowSet(const CValue& key) override { return GetByKey(key); }
  // The member stored under the key, loaded; an integer key is taken as its
  // decimal text. nullptr when there is none.
  CScriptObject* GetByKey(const CValue& key) override;
};

class CUniqueStringRelation : public TRelationMap<CUniqueStringMap> {
 public:
  using TRelationMap<CUniqueStringMap>::TRelationMap;

  const char* GetClassName() override { return "UniqueStringRelation"; }
};

#endif  // STORE_MAPS_STRING_MAP_H_
