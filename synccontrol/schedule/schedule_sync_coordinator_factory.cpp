// The calendar sync coordinator the control makes.
#include "synccontrol/base/sync_coordinator_if.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {

CScheduleSyncCoordinatorIf::Factory DefaultScheduleSyncCoordinatorFactory() {
  return [] { return std::make_unique<CScheduleSyncCoordinatorImp>(); };
}

}  // namespace synccontrol
