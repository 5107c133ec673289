// The keyed map families as templates over their key traits (the node's
// traits of store/maps/key_node.h, and besides them):
//   kValueType             the only value type a key is taken from when
//                          adding, finding and re-keying;
//   kLargestFirst          whether the maps iterate largest key first until
//                          "Reverse" is set to 0 (else smallest first);
//   kMapClass, kUniqueMapClass, kRelationClass
//                          the registered class names, which stored files
//                          name, so they never change;
//   SetKey(k, v)           an entry's key from a value;
//   KeyToValue(k, v)       the value a key becomes for the row set's "Prev",
//                          "Next" and "Last" (store/maps/key_row_sets.h);
//   PrepareKey(v, scratch) the value converted once per operation (an empty
//                          key stays empty, so it still starts a seek at the
//                          first entry).
//
// - TKeyMap: the family base (key operations and row set, not registered).
// - TKeyedMap (kMapClass): owns its members; repeated keys are kept in
//   insertion order, and OpenRowSet lists every member of one key.
// - TUniqueKeyMap (kUniqueMapClass): one member per key; offers RemoveKey,
//   and GetByKey in the place of OpenRowSet.
// - TUniqueTextMap: the unique map of a text family, which the locale's
//   catalog reads as a CUniqueKeyMap; a number key is taken as its decimal
//   text.
// - TKeyRelation (kRelationClass): the relation form of a map.
#ifndef STORE_MAPS_KEY_MAP_H_
#define STORE_MAPS_KEY_MAP_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/maps/key_node.h"
#include "store/maps/key_row_sets.h"
#include "store/maps/object_map.h"
#include "store/objects/object_database.h"
#include "store/objects/unique_key_map.h"
#include "store/objects/value.h"
#include "store/records/relation_map.h"

template <class Traits>
class TKeyMap : public CObjectMap {
 public:
  using KeyTraits = Traits;
  using Node = TKeyNode<Traits>;

  explicit TKeyMap(CObjectDatabase* database) : CObjectMap(database), row_set_(this) {
    if constexpr (!Traits::kLargestFirst) SetReverse(false);
  }

  CRowSet* GetRowSet() override { return &row_set_; }
  bool AcceptsKey(const CValue& key) override { return key.GetType() == Traits::kValueType; }
  int CompareKey(CObjectRef* entry, const CValue& key) override {
    return Traits::CompareValue(Node::AsEntry(entry)->key, key);
  }
  void SetEntryKey(CObjectRef* entry, const CValue& key) override {
    Traits::SetKey(Node::AsEntry(entry)->key, key);
  }
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override {
    return Node::NewEntry(member);
  }
  const CValue& PrepareKey(const CValue& key, CValue& scratch) override {
    return Traits::PrepareKey(key, scratch);
  }

 private:
  TKeyRowSet<Traits> row_set_;
};

template <class Traits>
class TKeyedMap : public TKeyMap<Traits> {
 public:
  using TKeyMap<Traits>::TKeyMap;
  using CObjectMap::CreateNode;

  const char* GetClassName() override { return Traits::kMapClass; }
  CObjectMapNode* CreateNode() override {
    return dynamic_cast<TKeyNode<Traits>*>(this->GetDatabase()->CreateObject(Traits::kNodeClass));
  }
};

template <class Traits>
class TUniqueKeyMap : public TKeyedMap<Traits> {
 public:
  using TKeyedMap<Traits>::TKeyedMap;

  const char* GetClassName() override { return Traits::kUniqueMapClass; }
  // Refuses a key that is already present; the member is then not stored.
  int32_t Add(const CValue& key, CScriptObject* member) override {
    if (!this->AcceptsKey(key) || this->FindKey(key)) return 0;
    return TKeyedMap<Traits>::Add(key, member);
  }
  int32_t RemoveKey(const CValue& key) override { return this->RemoveByKey(key); }
  CScriptObject* OpenRowSet(const CValue& key) override { return GetByKey(key); }
  // The member stored under the key, loaded; nullptr when there is none.
  virtual CScriptObject* GetByKey(const CValue& key) { return this->MemberByKey(key); }
};

template <class Traits>
class TUniqueTextMap : public TUniqueKeyMap<Traits>, public CUniqueKeyMap {
 public:
  using TUniqueKeyMap<Traits>::TUniqueKeyMap;

  CScriptObject* GetByKey(const CValue& key) override {
    if (key.GetType() != CValue::kInt) return this->MemberByKey(key);
    CValue text;
    text.SetText(std::to_string(key.AsInt()).c_str());
    return this->MemberByKey(text);
  }
};

template <class Map>
class TKeyRelation : public TRelationMap<Map> {
 public:
  using TRelationMap<Map>::TRelationMap;

  const char* GetClassName() override { return Map::KeyTraits::kRelationClass; }
};

#endif  // STORE_MAPS_KEY_MAP_H_
