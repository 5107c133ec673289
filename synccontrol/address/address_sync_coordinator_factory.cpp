// The address sync coordinator the control makes.
#include "synccontrol/address/address_sync_coordinator.h"
#include "synccontrol/base/sync_coordinator_if.h"

namespace synccontrol {

CAddressSyncCoordinatorIf::Factory DefaultAddressSyncCoordinatorFactory() {
  return [] { return std::make_unique<CAddressSyncCoordinatorImp>(); };
}

}  // namespace synccontrol
