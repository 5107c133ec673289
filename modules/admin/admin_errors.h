// The integer errors of administration, each number under one name, thrown
// as plain ints like every error of the system. Numbers the store and the
// framework name are used under those names, which this header brings
// along: kErrorFile (a file that could not be written), kErrorUnexpected (a
// relation the store refused), kErrorCommitFailed, kErrorObjectNotFound,
// kErrorObjectNotCreated, kErrorNotLoggedIn, kErrorBadPassword (a password
// too long), kErrorRetypeDiffers, kErrorBlankText, kErrorUploadMissing and
// kErrorNotImageFileName (a picture or logo that is no PNG, GIF or JPEG).
#ifndef MODULES_ADMIN_ADMIN_ERRORS_H_
#define MODULES_ADMIN_ADMIN_ERRORS_H_

#include "framework/credentials/credentials_errors.h"
#include "framework/files/files_errors.h"
#include "framework/office/office_errors.h"
#include "framework/request/request_errors.h"
#include "store/base/store_errors.h"

// A maintenance window's end time is not a valid time.
constexpr int kErrorEndTime = 10404;
// A maintenance window's start time is not a valid time.
constexpr int kErrorStartTime = 10405;
// A maintenance window whose start is not before its end.
constexpr int kErrorTimeOrder = 10414;
// A maintenance file without its zone line.
constexpr int kErrorNoZone = 10416;
// Another user has that account.
constexpr int kErrorAccountTaken = 14101;
// An import's line gives an account another user or an earlier line has.
constexpr int kErrorAccountRepeated = 14102;
// An access list that would shut the administrator out.
constexpr int kErrorLockOut = 14103;
// The signed-in user may not delete himself while the administration
// access list names him.
constexpr int kErrorSelfDelete = 14104;
// Another office group has that name (compared without regard to case).
constexpr int kErrorGroupNameTaken = 14105;
// Another user has that mail address (compared without regard to case).
constexpr int kErrorMailTaken = 14106;
// An import's line gives a mail address another user or an earlier line
// has.
constexpr int kErrorMailRepeated = 14107;
// A user data file that does not begin with its version and user lines.
constexpr int kErrorBadHeader = 14131;
// A user data file whose user line names somebody else.
constexpr int kErrorOtherUser = 14132;

#endif  // MODULES_ADMIN_ADMIN_ERRORS_H_
