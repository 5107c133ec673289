// The nodes of the number-keyed maps, tree sets and relation sets (and,
// with their own key reading, of the timestamp-keyed maps):
// CDWordNode ("DWordNode") with CDWordEntry entries, whose keys are signed
// 32-bit numbers. A key value is compared through its integer
// (CValue::AsInt), so a row set may position with a value of another type.
//
// Stored form of an entry: int32 object id, then the int32 key, both
// little-endian (8 bytes).
#ifndef STORE_MAPS_DWORD_NODE_H_
#define STORE_MAPS_DWORD_NODE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/maps/object_map_node.h"

class CDWordEntry : public CObjectRef {
 public:
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override { return 8; }

  int32_t key = 0;
};

class CDWordNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "DWordNode"; }
  // The entry's key against the value's integer, as signed numbers.
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  std::string DescribeKey(CObjectRef* entry) override;

  // A member entry (the member's id and pointer, key 0); error 2 when
  // memory runs out.
  static std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member);
};

// -1, 0 or 1 as a is below, equal to or above b.
inline int CompareSigned(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

#endif  // STORE_MAPS_DWORD_NODE_H_
