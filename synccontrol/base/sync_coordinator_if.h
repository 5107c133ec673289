// The two sync coordinators as the control sees them: one for the address
// sync, one for the calendar sync, each running a sync in one of three
// directions and answering an HRESULT.
//
// A control makes each coordinator on its first sync of that kind through
// the factory of the kind and keeps it. The factories are set by the
// coordinators' own code (and by tests); while none is set, or one answers
// null, a sync of that kind fails with E_FAIL.
#ifndef SYNCCONTROL_BASE_SYNC_COORDINATOR_IF_H_
#define SYNCCONTROL_BASE_SYNC_COORDINATOR_IF_H_

#include <functional>
#include <memory>

#include "synccontrol/base/com_types.h"

namespace synccontrol {

class CAddressSyncCoordinatorIf {
 public:
  virtual ~CAddressSyncCoordinatorIf() = default;
  virtual HRESULT SyncServerToOutlook() = 0;
  virtual HRESULT SyncOutlookToServer() = 0;
  virtual HRESULT SyncBothWays() = 0;

  using Factory = std::function<std::unique_ptr<CAddressSyncCoordinatorIf>()>;
  // The coordinator of a new address sync; null while no factory is set.
  // May throw what the coordinator's constructor throws.
  static std::unique_ptr<CAddressSyncCoordinatorIf> Create();
  // Replaces the factory; returns the one it replaced.
  static Factory SetFactory(Factory factory);
};

class CScheduleSyncCoordinatorIf {
 public:
  virtual ~CScheduleSyncCoordinatorIf() = default;
  virtual HRESULT SyncServerToOutlook() = 0;
  virtual HRESULT SyncOutlookToServer() = 0;
  virtual HRESULT SyncBothWays() = 0;

  using Factory = std::function<std::unique_ptr<CScheduleSyncCoordinatorIf>()>;
  static std::unique_ptr<CScheduleSyncCoordinatorIf> Create();
  static Factory SetFactory(Factory factory);
};

// The coordinators' own factories (address_sync_coordinator_factory.cpp,
// schedule_sync_coordinator_factory.cpp), where the implementations are
// named; an empty factory while a kind has none.
CAddressSyncCoordinatorIf::Factory DefaultAddressSyncCoordinatorFactory();
CScheduleSyncCoordinatorIf::Factory DefaultScheduleSyncCoordinatorFactory();

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_SYNC_COORDINATOR_IF_H_
