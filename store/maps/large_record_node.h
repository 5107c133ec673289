// The nodes of a large record's field tree: CLargeRecordNode
// ("LargeRecordNode") with CLargeRecordEntry entries. A leaf entry is one
// field (object id 0, the field number as key, the field's value); a link
// entry names a child node and carries the smallest field number below it
// and a null value. Keys are compared as signed numbers.
//
// Stored form of an entry: int32 object id, int32 key, then the value's
// stored form.
#ifndef STORE_MAPS_LARGE_RECORD_NODE_H_
#define STORE_MAPS_LARGE_RECORD_NODE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/maps/object_map_node.h"
#include "store/objects/value.h"

class CLargeRecordEntry : public CObjectRef {
 public:
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override { return 8 + value.GetStoredSize(); }

  int32_t key = 0;
  CValue value;
};

class CLargeRecordNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "LargeRecordNode"; }
  // The entry's field number against the value's integer.
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  std::string DescribeKey(CObjectRef* entry) override;
};

#endif  // STORE_MAPS_LARGE_RECORD_NODE_H_
