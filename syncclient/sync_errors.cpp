#include "syncclient/sync_errors.h"

namespace syncclient {

namespace {
// Process-wide and unlocked: every call of the library comes from the one
// thread of the page that embeds the control.
int last_error = kSyncOk;
}  // namespace

int SyncGetLastError() { return last_error; }
void SyncSetLastError(int code) { last_error = code; }

}  // namespace syncclient
