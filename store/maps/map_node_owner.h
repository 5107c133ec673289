// CMapNodeOwner: what a node of an ordered map asks of the map whose tree
// it belongs to: the map's direction and settings, the release of a member
// whose entry a node removed, and the loading of a child node. CObjectMap
// is the one owner; the nodes see only this, so the node code needs nothing
// of the map's own (store/maps/object_map.h includes the nodes, not the
// other way round).
#ifndef STORE_MAPS_MAP_NODE_OWNER_H_
#define STORE_MAPS_MAP_NODE_OWNER_H_

#include <cstdint>

class CObjectMapNode;
class CObjectRef;
class CPersistentObject;

class CMapNodeOwner {
 public:
  // Walks run largest key first ("Reverse").
  bool IsReverse() const { return reverse_; }
  // Walks may unload the nodes they have passed ("CanDeactivate").
  bool CanDeactivate() const { return can_deactivate_; }
  // An empty key starts a seek at the first entry.
  bool EmptyKeyStarts() const { return empty_key_starts_; }

  // After a member's entry was removed: deletes the member when there is
  // one; answers 1.
  virtual int32_t ReleaseMember(CPersistentObject* member) = 0;
  // The child node of a link in the map's database, with its map set;
  // error 1 when it cannot be loaded or is no node.
  virtual CObjectMapNode* LoadChildNode(CObjectRef* link) = 0;

 protected:
  ~CMapNodeOwner() = default;

  bool reverse_ = true;
  bool can_deactivate_ = false;
  bool empty_key_starts_ = true;
};

#endif  // STORE_MAPS_MAP_NODE_OWNER_H_
