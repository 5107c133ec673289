// The text-keyed maps. Keys are byte strings in the locale's encoding,
// taken from wide-text values (type 8; every other value type is refused)
// and ordered by their unsigned bytes as strcmp orders them, so "B" comes
// before "a". They iterate smallest key first.
//
// - CStringKeyMap: the family base (key operations and the row set,
//   CStringRowSet, whose keys are wide text; not registered).
// - CStringMap ("StringMap"): owns its members; repeated keys are kept in
//   insertion order, and OpenRowSet lists every member of one key.
// - CUniqueStringMap ("UniqueStringMap"): one member per key; offers
//   RemoveKey, and GetByKey in the place of OpenRowSet.
// - CUniqueStringRelation ("UniqueStringRelation"): its relation form.
//
// The nodes are CStringNode ("StringNode"). A module map derived from these
// classes that makes its own nodes must derive them from CStringNode.
#ifndef STORE_MAPS_STRING_MAP_H_
#define STORE_MAPS_STRING_MAP_H_

#include "store/maps/key_map.h"
#include "store/maps/string_node.h"

using CStringKeyMap = TKeyMap<CStringKeyTraits>;
using CStringMap = TKeyedMap<CStringKeyTraits>;
using CUniqueStringMap = TUniqueTextMap<CStringKeyTraits>;
using CUniqueStringRelation = TKeyRelation<CUniqueStringMap>;

#endif  // STORE_MAPS_STRING_MAP_H_
