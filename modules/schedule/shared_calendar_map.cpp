/*
 * Registers the map's class factory under the name GetClassName returns.
 */
#include "modules/schedule/shared_calendar_map.h"

#include "store/class_registry.h"

namespace {

TClassFactory<CSharedCalendarMap> factory("SharedCalendarMap");

}  // namespace
