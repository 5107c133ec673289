// The address sync coordinator the control makes. There is no
// implementation yet, so an address sync answers E_FAIL.
#include "synccontrol/sync_coordinator_if.h"

namespace synccontrol {

CAddressSyncCoordinatorIf::Factory DefaultAddressSyncCoordinatorFactory() { return {}; }

}  // namespace synccontrol
