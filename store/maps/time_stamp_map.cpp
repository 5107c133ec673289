/*
 * Ties the timestamp-keyed map and its relation form to their class names through static factory
 * objects.
 */
#include "store/maps/time_stamp_map.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CTimeStampMap> time_stamp_map_factory("TimeStampMap");
TClassFactory<CTimeStampRelation> time_stamp_relation_factory("TimeStampRelation");

}  // namespace
