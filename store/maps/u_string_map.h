// The Unicode-keyed maps. Keys are UTF-16 texts taken from wide-text values
// (type 8; every other value type is refused) and ordered by collation
// (CUString::Collate). They iterate smallest key first.
//
// - CUStringKeyMap: the family base (key operations and the row set,
//   CUStringRowSet; not registered).
// - CUStringMap ("UStringMap"): owns its members; repeated keys are kept in
//   insertion order, and OpenRowSet lists every member of one key.
// - CUUniqueStringMap ("UUniqueStringMap"): one member per key; offers
//   RemoveKey, and GetByKey in the place of OpenRowSet.
// - CUUniqueStringRelation ("UUniqueStringRelation"): its relation form.
//
// The nodes are CUStringNode ("UStringNode"). A module map derived from these
// classes that makes its own nodes must derive them from CUStringNode.
#ifndef STORE_MAPS_U_STRING_MAP_H_
#define STORE_MAPS_U_STRING_MAP_H_

#include "store/maps/key_map.h"
#include "store/maps/u_string_node.h"

using CUStringKeyMap = TKeyMap<CUStringKeyTraits>;
using CUStringMap = TKeyedMap<CUStringKeyTraits>;
using CUUniqueStringMap = TUniqueTextMap<CUStringKeyTraits>;
using CUUniqueStringRelation = TKeyRelation<CUUniqueStringMap>;

#endif  // STORE_MAPS_U_STRING_MAP_H_
