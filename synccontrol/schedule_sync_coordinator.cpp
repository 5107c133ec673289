/*
 * Holds the calendar coordinator's Outlook store, either handed in by the caller or made on the
 * first request for it.
 */
#include "synccontrol/schedule_sync_coordinator.h"

namespace synccontrol {

CScheduleSyncCoordinatorImp::CScheduleSyncCoordinatorImp(std::unique_ptr<COutlookScheduleImp> outlook_store)
    : outlook_store_(std::move(outlook_store)) {}

CScheduleSyncCoordinatorImp::~CScheduleSyncCoordinatorImp() = default;

// The coordinator keeps ownership, so the pointer must not outlive it.
COutlookScheduleImp* CScheduleSyncCoordinatorImp::GetOutlookStore() {
  if (!outlook_store_) outlook_store_ = std::make_unique<COutlookScheduleImp>();
  return outlook_store_.get();
}

}  // namespace synccontrol
