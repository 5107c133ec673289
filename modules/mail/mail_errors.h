// The integer errors that web mail throws, each number under one name.
// Numbers the store and the framework name are used under those names,
// which this header brings along: kErrorOutOfMemory (no memory for a run's
// per-message flags), kErrorFile (the user's file directory cannot be
// made), kErrorUnexpected, kErrorDiskFull (less than 10 MB free on the data
// disk before the early commit of a receive run), kErrorCommitFailed (a
// change of "Office" that the request will not commit), kErrorObjectNotFound,
// kErrorObjectNotCreated, kErrorNotLoggedIn, kErrorAdminRefused (office-wide
// mail settings are the administrator's), kErrorBlankText,
// kErrorUploadMissing (the temporary source's path, an attachment or its
// file failed) and kErrorNoMailServer (no server entry or no SMTP host for
// the user); the schedule's kErrorNoMembers for an event to be written as
// a vCalendar without members.
#ifndef MODULES_MAIL_MAIL_ERRORS_H_
#define MODULES_MAIL_MAIL_ERRORS_H_

#include "framework/files/files_errors.h"
#include "framework/module_api/module_api_errors.h"
#include "framework/office/office_errors.h"
#include "framework/request/request_errors.h"
#include "modules/schedule/base/schedule_errors.h"
#include "store/base/store_errors.h"

// The receive server cannot be reached or does not greet (refused, timed
// out, closed, a host name that does not resolve).
constexpr int kMailErrorReceiveUnreachable = 1101;
// A login to the receive server failed for another reason than the
// account's name or password.
constexpr int kMailErrorLoginFailed = 1102;
// The id or size list failed during a receive run.
constexpr int kMailErrorListFailed = 1103;
// The SMTP server cannot be reached or does not greet with 220.
constexpr int kMailErrorSmtpUnreachable = 1111;
// The SMTP connection for sending failed.
constexpr int kMailErrorSmtpConnect = 1112;
// The login before SMTP failed, the message was not finished, or QUIT or
// DATA failed.
constexpr int kMailErrorSmtpSession = 1113;
// MAIL FROM or a RCPT TO was refused.
constexpr int kMailErrorSmtpRefused = 1115;
// Sockets cannot be started (kept for the table; never on this platform).
constexpr int kMailErrorSockets = 1121;
// The SMTP server's host name does not resolve.
constexpr int kMailErrorSmtpHost = 1122;
// A header or the body of a message being composed could not be written.
constexpr int kMailErrorWriteFailed = 10201;
// No usable receive server while one is required.
constexpr int kMailErrorNoReceiveServer = 11101;
// The receive server refused the account's name or password.
constexpr int kMailErrorLoginRefused = 11102;
// Another server entry has the same name.
constexpr int kMailErrorServerNameTaken = 14701;
// The user has no mail address, or the sender is not a valid address.
constexpr int kMailErrorBadSender = 14702;
// No To and no CC, or an address list that is not valid.
constexpr int kMailErrorBadRecipients = 14703;
// The message is larger than the send limit.
constexpr int kMailErrorTooLarge = 14704;
// The id or size list failed while over-size mail was deleted on the
// server.
constexpr int kMailErrorDeleteListFailed = 14705;
// The user's mail quota ("UserLimit") is used up.
constexpr int kMailErrorQuotaUsedUp = 14706;

#endif  // MODULES_MAIL_MAIL_ERRORS_H_
