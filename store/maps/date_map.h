// The date-keyed maps. Keys are calendar dates taken from date values
// (type 5; every other value type is refused by adding, finding and
// re-keying); where a key value is only compared (a row set's "Head"), its
// date is taken with CValue::AsDate (a timestamp's date in the server
// zone, anything but a date or date-time the null date). Repeated keys are
// kept in insertion order; they iterate latest date first until "Reverse"
// is set to 0, so among equal dates the one added last comes first.
//
// - CDateKeyMap: the family base (key operations and row set, not
//   registered).
// - CDateMap ("DateMap"): owns its members; no removal by key alone, and
//   OpenRowSet lists every member of one date.
// - CDateRelation ("DateRelation"): its relation form.
//
// The nodes are CDateNode ("DateNode"). A module map derived from these
// classes that makes its own nodes must derive them from CDateNode.
#ifndef STORE_MAPS_DATE_MAP_H_
#define STORE_MAPS_DATE_MAP_H_

#include "store/maps/date_node.h"
#include "store/maps/key_map.h"

using CDateKeyMap = TKeyMap<CDateKeyTraits>;
using CDateMap = TKeyedMap<CDateKeyTraits>;
using CDateRelation = TKeyRelation<CDateMap>;

#endif  // STORE_MAPS_DATE_MAP_H_
