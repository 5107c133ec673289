// The integer errors that web mail throws (beside the store's 501 and 502
// and the blank-text 10204 of store/base/store_errors.h).
#ifndef MODULES_MAIL_MAIL_ERRORS_H_
#define MODULES_MAIL_MAIL_ERRORS_H_

// No memory for the run's per-message flags.
constexpr int kMailErrorNoMemory = 2;
// The user's file directory cannot be made.
constexpr int kMailErrorDirectory = 3;
constexpr int kMailErrorUnexpected = 101;
// Less than 10 MB free on the data disk before the early commit of a
// receive run.
constexpr int kMailErrorDiskLow = 103;
// A change of "Office" that the request will not commit.
constexpr int kMailErrorCommitRefused = 403;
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
constexpr int kMailErrorNotLoggedIn = 10102;
// Office-wide mail settings are the administrator's.
constexpr int kMailErrorNotAdministrator = 10104;
// A header or the body of a message being composed could not be written.
constexpr int kMailErrorWriteFailed = 10201;
// The temporary source's path, an attachment or its file failed.
constexpr int kMailErrorAttachment = 10302;
// No usable receive server while one is required.
constexpr int kMailErrorNoReceiveServer = 11101;
// The receive server refused the account's name or password.
constexpr int kMailErrorLoginRefused = 11102;
// No server entry or no SMTP host for the user.
constexpr int kMailErrorNoSmtpServer = 11111;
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
// A schedule event to be written as a vCalendar has no members.
constexpr int kMailErrorNoMembers = 14309;

#endif  // MODULES_MAIL_MAIL_ERRORS_H_
