// The nodes of the text-keyed maps: CStringNode ("StringNode") with
// CStringEntry entries, whose keys are byte strings in the locale's
// encoding ordered by unsigned bytes as strcmp orders them.
//
// Stored form of an entry: int32 object id, then the key as an int32 byte
// count and the bytes, without terminator.
#ifndef STORE_MAPS_STRING_NODE_H_
#define STORE_MAPS_STRING_NODE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/maps/object_map_node.h"

class CStringEntry : public CObjectRef {
 public:
  void Read(CObjectStream& stream) override;
  // The key is passed over, not copied.
  void Skip(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override;

  // A small block past 15 bytes: a bulk insert compares the new key with
  // cold entries, and the characters then lie next to the entry made with them.
  small_blocks::BlockString key;
};

class CStringNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "StringNode"; }
  // The entry's bytes against the value's text (CValue::AsText).
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  // The key's first 8 bytes up to its end (a zero byte ends it, as in the
  // comparison), big-endian, zeros after.
  bool KeyPrefix(CObjectRef* entry, uint64_t* prefix) const override;
  std::string DescribeKey(CObjectRef* entry) override;

  // A member entry (the member's id and pointer, an empty key); error 2 when
  // memory runs out.
  static std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member);
};

#endif  // STORE_MAPS_STRING_NODE_H_
