// The timestamp-keyed maps. Keys are signed 32-bit counts of seconds since
// 1970 taken from timestamp values (type 4; every other value type is
// refused by adding, finding and re-keying); where a key value is only
// compared (a row set's "Head"), its seconds are taken with
// CValue::AsTimeStamp (dates and date-times through the server zone,
// anything else 0). Repeated keys are kept in insertion order; they
// iterate latest time first until "Reverse" is set to 0.
//
// - CTimeStampKeyMap: the family base (key operations and row set, not
//   registered).
// - CTimeStampMap ("TimeStampMap"): owns its members; no removal by key
//   alone, and OpenRowSet lists every member of one second.
// - CTimeStampRelation ("TimeStampRelation"): its relation form.
//
// The nodes are CTimeStampNode ("TimeStampNode"). A module map derived from
// these classes that makes its own nodes must derive them from
// CTimeStampNode.
#ifndef STORE_MAPS_TIME_STAMP_MAP_H_
#define STORE_MAPS_TIME_STAMP_MAP_H_

#include "store/maps/key_map.h"
#include "store/maps/time_stamp_node.h"

using CTimeStampKeyMap = TKeyMap<CTimeStampKeyTraits>;
using CTimeStampMap = TKeyedMap<CTimeStampKeyTraits>;
using CTimeStampRelation = TKeyRelation<CTimeStampMap>;

#endif  // STORE_MAPS_TIME_STAMP_MAP_H_
