// The nodes of the Unicode-keyed maps: CUStringNode ("UStringNode") with
// CUStringEntry entries, whose keys are UTF-16 texts ordered by collation
// (CUString::Collate). A key's collation key is computed once and cached in
// the entry.
//
// Stored form of an entry: int32 object id, then the key as an int32 count
// of UTF-16 units and the units, two bytes each, little-endian.
#ifndef STORE_MAPS_U_STRING_NODE_H_
#define STORE_MAPS_U_STRING_NODE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/maps/object_map_node.h"
#include "store/objects/u_string.h"

class CUStringEntry : public CObjectRef {
 public:
  void Read(CObjectStream& stream) override;
  // The key is passed over, not decoded.
  void Skip(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override;

  CUString key;
};

class CUStringNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "UStringNode"; }
  // Collation of the entry's key with the value's Unicode text.
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  std::string DescribeKey(CObjectRef* entry) override;

  // A member entry (the member's id and pointer, an empty key); error 2 when
  // memory runs out.
  static std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member);
};

#endif  // STORE_MAPS_U_STRING_NODE_H_
