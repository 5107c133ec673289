// The tree sets: number-keyed maps whose key is each member's own object
// id, seen by templates as object collections (interface kind 5) instead
// of maps (they answer no map index, kind 7).
//
// - CTreeSet ("TreeSet"): owns its members. Add stores a new object (a
//   stored one is refused, so a member enters only once) and files it
//   under its new id; Remove and RemoveAll delete the members.
// - CRelationSet ("RelationSet"): refers to stored members through the
//   relation interface (kind 6); Add takes what the relation accepts, and
//   Remove and RemoveAll leave the members in the database.
//
// Enumeration follows the map's direction: highest id first until
// "Reverse" is set to 0. A member that no longer loads comes out of the
// enumeration as nullptr, and the enumeration goes on. Head, tail and
// order operations are not offered (0 or nullptr).
#ifndef STORE_MAPS_TREE_SET_H_
#define STORE_MAPS_TREE_SET_H_

#include <cstdint>

#include "store/maps/dword_map.h"
#include "store/objects/object_collection.h"
#include "store/records/relation_map.h"

class CTreeSet : public CDWordMap, public CObjectCollection {
 public:
  explicit CTreeSet(CObjectDatabase* database);
  ~CTreeSet() override;

  // The map index operations stay callable beside the collection's.
  using CDWordMap::Add;
  using CDWordMap::Contains;
  using CDWordMap::Remove;
  using CScriptObject::RemoveObject;

  const char* GetClassName() override { return "TreeSet"; }
  // Kind 5 is the object collection; no map index (7); other kinds as the
  // map.
  void* GetInterface(int32_t kind) override;

  // The object collection.
  int32_t GetCount() override { return CObjectMap::GetCount(); }
  bool IsEmpty() override { return CObjectMap::GetCount() == 0; }
  // 0 when the set is not stored yet, the object is of another database or
  // StoreMember refuses it; otherwise it is filed under its id.
  int32_t Add(CScriptObject* object) override;
  // Removes (and releases) the member with that id.
  int32_t Remove(int32_t id) override;
  int32_t RemoveObject(CScriptObject* object) override;
  // The map's RemoveAll: the tree and (through ReleaseMember) the members.
  void RemoveAll() override { CDWordMap::RemoveAll(); }
  bool Contains(int32_t id) override;
  bool ContainsObject(CScriptObject* object) override;
  CScriptObject* Get(int32_t id) override;
  // Restarts the walk and answers an enumerator over the members.
  CObjectEnumerator* GetEnumerator() override;

  // The walk: the root's cursor at the map's first end; the iterating
  // flag stays as it is.
  CMapIterator* StartIteration() override;
  // The member under the cursor, loaded (nullptr when it no longer loads);
  // the cursor steps on. Error 1 when no root is in memory.
  CScriptObject* Current() override;

 private:
  // The collection's enumerator: the map iterator's Next and Current.
  class Enumerator : public CObjectEnumerator {
   public:
    explicit Enumerator(CTreeSet* set) : set_(set) {}
    bool HasNext() override { return set_->Next(); }
    CScriptObject* Next() override { return set_->Current(); }

   private:
    CTreeSet* set_;
  };

  // The member's persistent object when it is stored in this database.
  CPersistentObject* StoredMember(CScriptObject* object);

  Enumerator enumerator_;
};

class CRelationSet : public TRelationMap<CTreeSet> {
 public:
  using TRelationMap<CTreeSet>::TRelationMap;

  const char* GetClassName() override { return "RelationSet"; }
  // Re-keying is not a relation matter here: the key is the member's id.
  int32_t AcceptKeyChange(CObjectRef* /*entry*/, const CValue& /*key*/) override { return 1; }
};

#endif  // STORE_MAPS_TREE_SET_H_
