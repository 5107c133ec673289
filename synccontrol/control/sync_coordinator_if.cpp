/*
 * Makes the address and the schedule sync coordinators, each through one replaceable factory that
 * sits in a function-local static and starts as the default on first use. Create runs the current
 * factory and answers null when it is empty.
 */
#include "synccontrol/base/sync_coordinator_if.h"

#include <utility>

namespace synccontrol {
namespace {

// The factories start with the coordinators' own ones, which their code
// supplies through these two functions.
CAddressSyncCoordinatorIf::Factory& AddressFactory() {
  static CAddressSyncCoordinatorIf::Factory factory = DefaultAddressSyncCoordinatorFactory();
  return factory;
}

CScheduleSyncCoordinatorIf::Factory& ScheduleFactory() {
  static CScheduleSyncCoordinatorIf::Factory factory = DefaultScheduleSyncCoordinatorFactory();
  return factory;
}

}  // namespace

std::unique_ptr<CAddressSyncCoordinatorIf> CAddressSyncCoordinatorIf::Create() {
  const Factory& factory = AddressFactory();
  return factory ? factory() : nullptr;
}

// The previous factory comes back, so a caller can restore it later; on the first call that is the
// default.
CAddressSyncCoordinatorIf::Factory CAddressSyncCoordinatorIf::SetFactory(Factory factory) {
  return std::exchange(AddressFactory(), std::move(factory));
}

std::unique_ptr<CScheduleSyncCoordinatorIf> CScheduleSyncCoordinatorIf::Create() {
  const Factory& factory = ScheduleFactory();
  return factory ? factory() : nullptr;
}

CScheduleSyncCoordinatorIf::Factory CScheduleSyncCoordinatorIf::SetFactory(Factory factory) {
  return std::exchange(ScheduleFactory(), std::move(factory));
}

}  // namespace synccontrol
