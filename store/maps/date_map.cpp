/*
 * Registers the date map and its relation under their stored class names.
 */
#include "store/maps/date_map.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CDateMap> date_map_factory("DateMap");
TClassFactory<CDateRelation> date_relation_factory("DateRelation");

}  // namespace
