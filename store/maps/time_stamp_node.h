// The nodes of the timestamp-keyed maps: CTimeStampNode ("TimeStampNode"),
// whose entry keys are signed 32-bit counts of seconds since 1970-01-01
// 00:00 UTC (times before 1970 are negative and sort first). A key value is
// compared through its seconds (CValue::AsTimeStamp: dates and date-times
// through the server zone, other kinds as 0).
//
// The entries are stored exactly as those of the number-keyed maps (int32
// object id, then the int32 seconds), so the entry class is theirs and the
// node differs only in how it reads a key value.
#ifndef STORE_MAPS_TIME_STAMP_NODE_H_
#define STORE_MAPS_TIME_STAMP_NODE_H_

#include <cstdint>

#include "store/maps/dword_node.h"

// The key traits of the timestamp family (store/maps/key_map.h): the number
// family's stored key, order and description, with a timestamp's seconds
// for a value.
struct CTimeStampKeyTraits : CDWordKeyTraits {
  static constexpr const char* kNodeClass = "TimeStampNode";
  static constexpr const char* kMapClass = "TimeStampMap";
  static constexpr const char* kUniqueMapClass = nullptr;
  static constexpr const char* kRelationClass = "TimeStampRelation";
  static constexpr int32_t kValueType = CValue::kTimeStamp;

  static int CompareValue(int32_t entry, const CValue& key) {
    return CompareSigned(entry, key.AsTimeStamp());
  }
  static void SetKey(int32_t& entry, const CValue& key) { entry = key.AsTimeStamp(); }
  static void KeyToValue(int32_t key, CValue& value) { value.SetTimeStamp(key); }
  // A date's seconds need a zone conversion, done here once.
  static const CValue& PrepareKey(const CValue& key, CValue& scratch);
};

using CTimeStampEntry = CDWordEntry;
using CTimeStampNode = TKeyNode<CTimeStampKeyTraits>;

#endif  // STORE_MAPS_TIME_STAMP_NODE_H_
