// The integer errors of the device sync service, each number under one
// name. Numbers the store, the framework and the modules below name are
// used under those names, which this header brings along:
// kErrorOutOfMemory (an address item record that cannot be made),
// kErrorNotLoggedIn (mail from a device without a signed-in user),
// kErrorFacilityClash (a facility booked at that time: the schedule upload
// passes the record over) and kErrorTemporary (a record would change a
// temporary event: the upload ends).
#ifndef MODULES_SYNC_SYNC_ERRORS_H_
#define MODULES_SYNC_SYNC_ERRORS_H_

#include "framework/office/office_errors.h"
#include "modules/schedule/base/schedule_errors.h"
#include "store/base/store_errors.h"

// The upload commands' refusal without a signed-in user.
constexpr int kErrorSyncNotLoggedIn = 10101;

#endif  // MODULES_SYNC_SYNC_ERRORS_H_
