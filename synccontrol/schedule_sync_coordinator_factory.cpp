// The calendar sync coordinator the control makes.
#include "synccontrol/schedule_sync_coordinator.h"
#include "synccontrol/sync_coordinator_if.h"

namespace synccontrol {

CScheduleSyncCoordinatorIf::Factory DefaultScheduleSyncCoordinatorFactory() {
  return [] { return std::make_unique<CScheduleSyncCoordinatorImp>(); };
}

}  // namespace synccontrol
