// The last-error codes of the sync client library and the one process-wide
// last error. The library never throws: an operation answers 1 or 0 (or a
// pointer or null) and leaves its reason here, where its callers and its own
// retry loops read it.
#ifndef SYNCCLIENT_SYNC_ERRORS_H_
#define SYNCCLIENT_SYNC_ERRORS_H_

#include <new>

namespace syncclient {

enum SyncError {
  kSyncOk = 0,                 // a request got status 200
  kSyncNoMemory = 1,           // a session, record, copy or pair could not be made
  kSyncNoSuchSession = 2,      // no open session of that id, or id 0 without create
  kSyncAlreadyConnected = 4,   // connect or credentials on a connected session
  kSyncBadUrl = 5,             // the URL has no server, port and path
  kSyncNoUserName = 6,         // credentials with an empty user name
  kSyncNotAuthorised = 7,      // status 401; retries stop
  kSyncHttpFailure = 8,        // any status but 200 and 401
  kSyncConnectFailed = 10,     // no connection to the server
  kSyncRequestFailed = 11,     // the request could not be sent or stalled
  kSyncNoStatus = 12,          // the reply had no status
  kSyncNotLoaded = 13,         // a change or upload on a list not downloaded
  kSyncNotConnected = 14,      // a download or upload without a connection
  kSyncNoSuchRecord = 15,      // a server id the list does not hold, or 0
  kSyncBadArgument = 16,       // a change by the stored record itself, a relation with id 0
  kSyncNotOffered = 17,        // a record copy on a page that cannot copy records
  kSyncServerError = 21,       // the reply held an error line
};

int SyncGetLastError();
void SyncSetLastError(int code);

// Runs `operation` (returning 1 or 0); running out of memory inside it is
// error 1 and 0, so that it never leaves the library as an exception.
template <typename Operation>
int WithoutThrowing(Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    SyncSetLastError(kSyncNoMemory);
    return 0;
  }
}

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_ERRORS_H_
