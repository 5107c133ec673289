// The date-keyed maps. Keys are calendar dates taken from date values
// (type 5; every other value type is refused by adding, finding and
// re-keying); where a key value is only compared (a row set's "Head"), its
// date is taken with CValue::AsDate (a timestamp's date in the server
// zone, anything but a date or date-time the null date). Repeated keys are
// kept in insertion order; they iterate latest date first until "Reverse"
// is set to 0, so among equal dates the one added last comes first.
//
// - CDateKeyMap: the family base (key operations and row set, not
//   registered).
// - CDateMap ("DateMap"): owns its members; no removal by key alone, and
//   OpenRowSet lists every member of one date.
// - CDateRelation ("DateRelation"): its relation form.
//
// The nodes are CDateNode ("DateNode"). A module map derived from these
// classes that makes its own nodes must derive them from CDateNode.
#ifndef STORE_MAPS_DATE_MAP_H_
#define STORE_MAPS_DATE_MAP_H_

#include <cstdint>
#include <memory>

#include "store/maps/key_row_sets.h"
#include "store/maps/object_map.h"
#include "store/records/relation_map.h"

class CDateKeyMap : public CObjectMap {
 public:
  explicit CDateKeyMap(CObjectDatabase* database);
  ~CDateKeyMap() override;

  CRowSet* GetRowSet() override { return &row_set_; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  void SetEntryKey(CObjectRef* entry, const CValue& key) override;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;
  // The key's date, taken once per operation.
  const CValue& PrepareKey(const CValue& key, CValue& scratch) override;

 private:
  CDateRowSet row_set_;
};

class CDateMap : public CDateKeyMap {
 public:
  using CDateKeyMap::CDateKeyMap;
  using CObjectMap::CreateNode;

  const char* GetClassName() override { return "DateMap"; }
  // Date values only.
  bool AcceptsKey(const CValue& key) override;
  CObjectMapNode* CreateNode() override;
};

class CDateRelation : public TRelationMap<CDateMap> {
 public:
  using TRelationMap<CDateMap>::TRelationMap;

  const char* GetClassName() override { return "DateRelation"; }
};

#endif  // STORE_MAPS_DATE_MAP_H_
