// The integer errors of administration, thrown as plain ints like every
// error of the system.
#ifndef MODULES_ADMIN_ADMIN_ERRORS_H_
#define MODULES_ADMIN_ADMIN_ERRORS_H_

namespace admin {

constexpr int kErrorFileNotWritten = 3;
constexpr int kErrorCommitRefused = 403;
constexpr int kErrorNotFound = 501;
constexpr int kErrorNotStored = 502;
constexpr int kErrorNotLoggedIn = 10102;
constexpr int kErrorPasswordTooLong = 10201;
constexpr int kErrorRetypeDiffers = 10203;
constexpr int kErrorBlank = 10204;
constexpr int kErrorUploadMissing = 10302;
constexpr int kErrorEndTime = 10404;
constexpr int kErrorStartTime = 10405;
constexpr int kErrorTimeOrder = 10414;
constexpr int kErrorNoZone = 10416;
constexpr int kErrorNotAnImage = 14002;
constexpr int kErrorLockOut = 14103;
// Another office group has that name (compared without regard to case).
constexpr int kErrorGroupNameTaken = 14105;
// Another user has that mail address (compared without regard to case).
constexpr int kErrorMailTaken = 14106;
// An import's line gives a mail address another user or an earlier line
// has.
constexpr int kErrorMailRepeated = 14107;

}  // namespace admin

#endif  // MODULES_ADMIN_ADMIN_ERRORS_H_
