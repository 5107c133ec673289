/*
 * Registers factories for the three concrete Unicode-keyed maps under their class names during
 * static initialization.
 */
#include "store/maps/u_string_map.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CUStringMap> u_string_map_factory("UStringMap");
TClassFactory<CUUniqueStringMap> u_unique_string_map_factory("UUniqueStringMap");
TClassFactory<CUUniqueStringRelation> u_unique_string_relation_factory("UUniqueStringRelation");

}  // namespace
