// The number-keyed maps. Keys are signed 32-bit numbers taken from integer
// values (type 1; every other value type is refused by adding, finding and
// re-keying); where a key value is only compared (a row set's "Head"), its
// integer is taken with CValue::AsInt. They iterate largest key first
// until "Reverse" is set to 0.
//
// - CDWordKeyMap: the family base (key operations and row set, not
//   registered); its Add keeps several members under one key.
// - CDWordMap ("DWordMap"): owns its members, one member per key; offers
//   RemoveKey, and GetByKey in the place of OpenRowSet.
// - CDWordRelation ("DWordRelation"): its relation form.
// - The tree sets (store/maps/tree_set.h) derive from CDWordMap.
//
// The nodes are CDWordNode ("DWordNode"). A module map derived from these
// classes that makes its own nodes must derive them from CDWordNode.
#ifndef STORE_MAPS_DWORD_MAP_H_
#define STORE_MAPS_DWORD_MAP_H_

#include <cstdint>
#include <memory>

#include "store/maps/key_row_sets.h"
#include "store/maps/object_map.h"
#include "store/records/relation_map.h"

class CDWordKeyMap : public CObjectMap {
 public:
  explicit CDWordKeyMap(CObjectDatabase* database);
  ~CDWordKeyMap() override;

  CRowSet* GetRowSet() override { return &row_set_; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  void SetEntryKey(CObjectRef* entry, const CValue& key) override;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;
  // The key's integer, taken once per operation.
  const CValue& PrepareKey(const CValue& key, CValue& scratch) override;

 private:
  CDWordRowSet row_set_;
};

class CDWordMap : public CDWordKeyMap {
 public:
  using CDWordKeyMap::CDWordKeyMap;
  using CObjectMap::CreateNode;

  const char* GetClassName() override { return "DWordMap"; }
  // Integer values only.
  bool AcceptsKey(const CValue& key) override;
  CObjectMapNode* CreateNode() override;
  // Refuses a key that is already present; the member is then not stored.
  int32_t Add(const CValue& key, CScriptObject* member) override;
  int32_t RemoveKey(const CValue& key) override;
  CScriptObject* OpenRowSet(const CValue& key) override { return GetByKey(key); }
  // The member stored under the key, loaded; nullptr when there is none.
  virtual CScriptObject* GetByKey(const CValue& key);
};

class CDWordRelation : public TRelationMap<CDWordMap> {
 public:
  using TRelationMap<CDWordMap>::TRelationMap;

  const char* GetClassName() override { return "DWordRelation"; }
};

#endif  // STORE_MAPS_DWORD_MAP_H_
