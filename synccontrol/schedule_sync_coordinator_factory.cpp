// The calendar sync coordinator the control makes. There is no
// implementation yet, so a calendar sync answers E_FAIL.
#include "synccontrol/sync_coordinator_if.h"

namespace synccontrol {

CScheduleSyncCoordinatorIf::Factory DefaultScheduleSyncCoordinatorFactory() { return {}; }

}  // namespace synccontrol
