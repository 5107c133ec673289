// The nodes of the timestamp-keyed maps: CTimeStampNode ("TimeStampNode")
// with CTimeStampEntry entries, whose keys are signed 32-bit counts of
// seconds since 1970-01-01 00:00 UTC (times before 1970 are negative and
// sort first). A key value is compared through its seconds
// (CValue::AsTimeStamp: dates and date-times through the server zone,
// other kinds as 0).
//
// Stored form of an entry: int32 object id, then the int32 seconds (8
// bytes, little-endian).
#ifndef STORE_TIME_STAMP_NODE_H_
#define STORE_TIME_STAMP_NODE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/object_map_node.h"

class CTimeStampEntry : public CObjectRef {
 public:
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override { return 8; }

  int32_t key = 0;
};

class CTimeStampNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "TimeStampNode"; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  std::string DescribeKey(CObjectRef* entry) override;

  // A member entry (the member's id and pointer, second 0); error 2 when
  // memory runs out.
  static std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member);
};

#endif  // STORE_TIME_STAMP_NODE_H_
