/*
 * Ties the three text-keyed map classes to their class names through factory objects built at
 * static initialization.
 */
#include "store/maps/string_map.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CStringMap> string_map_factory("StringMap");
TClassFactory<CUniqueStringMap> unique_string_map_factory("UniqueStringMap");
TClassFactory<CUniqueStringRelation> unique_string_relation_factory("UniqueStringRelation");

}  // namespace
