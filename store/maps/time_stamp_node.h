// The nodes of the timestamp-keyed maps: CTimeStampNode ("TimeStampNode"),
// whose entry keys are signed 32-bit counts of seconds since 1970-01-01
// 00:00 UTC (times before 1970 are negative and sort first). A key value is
// compared through its seconds (CValue::AsTimeStamp: dates and date-times
// through the server zone, other kinds as 0).
//
// The entries are stored exactly as those of the number-keyed maps (int32
// object id, then the int32 seconds), so the node reuses them and differs
// only in how it reads a key value.
#ifndef STORE_MAPS_TIME_STAMP_NODE_H_
#define STORE_MAPS_TIME_STAMP_NODE_H_

#include "store/maps/dword_node.h"

using CTimeStampEntry = CDWordEntry;

class CTimeStampNode : public CDWordNode {
 public:
  using CDWordNode::CDWordNode;

  const char* GetClassName() override { return "TimeStampNode"; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
};

#endif  // STORE_MAPS_TIME_STAMP_NODE_H_
