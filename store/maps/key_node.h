// TKeyNode: the node of a keyed map family, one template over the family's
// key traits, with TKeyEntry, its entry, over how the key is stored.
//
// A family's traits (Traits) give:
//   Codec                  the stored key: Key, Read, Write, StoredSize and,
//                          where a key can be passed over without decoding
//                          it, Skip;
//   kNodeClass             the node's registered class name, which stored
//                          files name, so it never changes;
//   Compare(a, b)          key against key, -1, 0 or 1;
//   CompareValue(k, v)     key against a value of any type, through the
//                          value's reading of the family's key;
//   Describe(k)            the key as a line of a dump;
//   KeyPrefix(k, prefix)   optional: the key's first bytes as one number
//                          that orders as the keys do.
// Stored form of an entry: the int32 object id, then the key as the codec
// writes it.
#ifndef STORE_MAPS_KEY_NODE_H_
#define STORE_MAPS_KEY_NODE_H_

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "store/base/store_errors.h"
#include "store/maps/object_map_node.h"

template <class Codec>
class TKeyEntry : public CObjectRef {
 public:
  void Read(CObjectStream& stream) override {
    CObjectRef::Read(stream);
    Codec::Read(stream, key);
  }
  void Skip(CObjectStream& stream) override {
    if constexpr (requires { Codec::Skip(stream); }) {
      CObjectRef::Read(stream);
      Codec::Skip(stream);
    } else {
      Read(stream);
    }
  }
  void Write(CObjectStream& stream) override {
    CObjectRef::Write(stream);
    Codec::Write(stream, key);
  }
  int32_t GetStoredSize() override { return CObjectRef::GetStoredSize() + Codec::StoredSize(key); }

  typename Codec::Key key{};
};

template <class Traits>
class TKeyNode : public CObjectMapNode {
 public:
  using KeyTraits = Traits;
  using Entry = TKeyEntry<typename Traits::Codec>;
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return Traits::kNodeClass; }
  int CompareKey(CObjectRef* entry, const CValue& key) override {
    return Traits::CompareValue(AsEntry(entry)->key, key);
  }
  int CompareEntries(CObjectRef* a, CObjectRef* b) override {
    return Traits::Compare(AsEntry(a)->key, AsEntry(b)->key);
  }
  std::unique_ptr<CObjectRef> NewEmptyEntry() override { return MakeEntry(); }
  void CopyKey(CObjectRef* to, CObjectRef* from) override { AsEntry(to)->key = AsEntry(from)->key; }
  bool KeyPrefix(CObjectRef* entry, uint64_t* prefix) const override {
    if constexpr (requires { Traits::KeyPrefix(AsEntry(entry)->key, prefix); }) {
      return Traits::KeyPrefix(AsEntry(entry)->key, prefix);
    } else {
      return CObjectMapNode::KeyPrefix(entry, prefix);
    }
  }
  std::string DescribeKey(CObjectRef* entry) override { return Traits::Describe(AsEntry(entry)->key); }

  // A member entry (the member's id and pointer, the empty key); error 2
  // when memory runs out.
  static std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) {
    std::unique_ptr<CObjectRef> entry = MakeEntry();
    entry->Set(member);
    return entry;
  }
  static Entry* AsEntry(CObjectRef* entry) { return static_cast<Entry*>(entry); }

 private:
  static std::unique_ptr<CObjectRef> MakeEntry() {
    auto* entry = new (std::nothrow) Entry;
    if (!entry) throw kErrorOutOfMemory;
    return std::unique_ptr<CObjectRef>(entry);
  }
};

// -1, 0 or 1 as a is below, equal to or above b.
inline int CompareSigned(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

#endif  // STORE_MAPS_KEY_NODE_H_
