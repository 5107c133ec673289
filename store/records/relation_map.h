// TRelationMap: the relation form of a map class. It carries the relation
// interface (interface kind 6) and hands the three member hooks to it, so
// that the map refers to stored members and keeps their back references
// instead of storing and deleting them: adding asks CRelationLink::OnAdd,
// removing CRelationLink::OnRemove, re-keying CRelationLink::OnKeyChange.
// The link starts unbound; the owner binds it when the relation is added
// (or reached again after a load).
#ifndef STORE_RECORDS_RELATION_MAP_H_
#define STORE_RECORDS_RELATION_MAP_H_

#include <cstdint>

#include "store/objects/object_ref.h"
#include "store/objects/relation_link.h"
#include "store/objects/script_object.h"

class CPersistentObject;
class CValue;

template <class Map>
class TRelationMap : public Map, public CRelationLink {
 public:
  using Map::Map;

  void* GetInterface(int32_t kind) override {
    if (kind == kInterfaceRelation) return static_cast<CRelationLink*>(this);
    return Map::GetInterface(kind);
  }
  int32_t StoreMember(CPersistentObject* member, const CValue& key) override {
    return OnAdd(member, key) ? 1 : 0;
  }
  int32_t ReleaseMember(CPersistentObject* member) override { return OnRemove(member) ? 1 : 0; }
  int32_t AcceptKeyChange(CObjectRef* entry, const CValue& key) override {
    return entry && OnKeyChange(*entry, key) ? 1 : 0;
  }
};

#endif  // STORE_RECORDS_RELATION_MAP_H_
