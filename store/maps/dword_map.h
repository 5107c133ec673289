// The number-keyed maps. Keys are signed 32-bit numbers taken from integer
// values (type 1; every other value type is refused by adding, finding and
// re-keying); where a key value is only compared (a row set's "Head"), its
// integer is taken with CValue::AsInt. They iterate largest key first
// until "Reverse" is set to 0.
//
// - CDWordKeyMap: the family base (key operations and row set, not
//   registered); its Add keeps several members under one key.
// - CDWordMap ("DWordMap"): owns its members, one member per key; offers
//   RemoveKey, and GetByKey in the place of OpenRowSet.
// - CDWordRelation ("DWordRelation"): its relation form.
// - The tree sets (store/maps/tree_set.h) derive from CDWordMap.
//
// The nodes are CDWordNode ("DWordNode"). A module map derived from these
// classes that makes its own nodes must derive them from CDWordNode.
#ifndef STORE_MAPS_DWORD_MAP_H_
#define STORE_MAPS_DWORD_MAP_H_

#include "store/maps/dword_node.h"
#include "store/maps/key_map.h"

using CDWordKeyMap = TKeyMap<CDWordKeyTraits>;
using CDWordMap = TUniqueKeyMap<CDWordKeyTraits>;
using CDWordRelation = TKeyRelation<CDWordMap>;

#endif  // STORE_MAPS_DWORD_MAP_H_
