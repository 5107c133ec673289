// The timestamp-keyed maps. Keys are signed 32-bit counts of seconds since
// 1970 taken from timestamp values (type 4; every other value type is
// refused by adding, finding and re-keying); where a key value is only
// compared (a row set's "Head"), its seconds are taken with
// CValue::AsTimeStamp (dates and date-times through the server zone,
// anything else 0). Repeated keys are kept in insertion order; they
// iterate latest time first until "Reverse" is set to 0.
//
// - CTimeStampKeyMap: the family base (key operations and row set, not
//   registered).
// - CTimeStampMap ("TimeStampMap"): owns its members; no removal by key
//   alone, and OpenRowSet lists every member of one second.
// - CTimeStampRelation ("TimeStampRelation"): its relation form.
//
// The nodes are CTimeStampNode ("TimeStampNode"). A module map derived from
// these classes that makes its own nodes must derive them from
// CTimeStampNode.
#ifndef STORE_MAPS_TIME_STAMP_MAP_H_
#define STORE_MAPS_TIME_STAMP_MAP_H_

#include <cstdint>
#include <memory>

#include "store/maps/key_row_sets.h"
#include "store/maps/object_map.h"
#include "store/records/relation_map.h"

class CTimeStampKeyMap : public CObjectMap {
 public:
  explicit CTimeStampKeyMap(CObjectDatabase* database);
  ~CTimeStampKeyMap() override;

  CRowSet* GetRowSet() override { return &row_set_; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  void SetEntryKey(CObjectRef* entry, const CValue& key) override;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;
  // The key's seconds, taken once per operation.
  const CValue& PrepareKey(const CValue& key, CValue& scratch) override;

 private:
  CTimeStampRowSet row_set_;
};

class CTimeStampMap : public CTimeStampKeyMap {
 public:
  using CTimeStampKeyMap::CTimeStampKeyMap;
  using CObjectMap::CreateNode;

  const char* GetClassName() override { return "TimeStampMap"; }
  // Timestamp values only.
  bool AcceptsKey(const CValue& key) override;
  CObjectMapNode* CreateNode() override;
};

class CTimeStampRelation : public TRelationMap<CTimeStampMap> {
 public:
  using TRelationMap<CTimeStampMap>::TRelationMap;

  const char* GetClassName() override { return "TimeStampRelation"; }
};

#endif  // STORE_MAPS_TIME_STAMP_MAP_H_
