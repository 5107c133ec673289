// The nodes of the date-keyed maps: CDateNode ("DateNode") with CDateEntry
// entries, whose keys are calendar dates ordered by CDate::Compare (year,
// then month, then day; the null date before every real date). A key value
// is compared through its date (CValue::AsDate), so a row set may position
// with a value of another type (as the null date).
//
// Stored form of an entry: int32 object id, int16 year, int8 month, int8
// day (8 bytes, little-endian). A new entry has the null date
// (-32768, -1, -1).
#ifndef STORE_MAPS_DATE_NODE_H_
#define STORE_MAPS_DATE_NODE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/maps/object_map_node.h"
#include "store/time/date.h"

class CDateEntry : public CObjectRef {
 public:
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override { return 8; }

  CDate key;
};

class CDateNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "DateNode"; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  std::string DescribeKey(CObjectRef* entry) override;

  // A member entry (the member's id and pointer, the null date); error 2
  // when memory runs out.
  static std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member);
};

#endif  // STORE_MAPS_DATE_NODE_H_
