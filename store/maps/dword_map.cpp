/*
 * Registers the number map and its relation under their stored class names.
 */
#include "store/maps/dword_map.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CDWordMap> dword_map_factory("DWordMap");
TClassFactory<CDWordRelation> dword_relation_factory("DWordRelation");

}  // namespace
