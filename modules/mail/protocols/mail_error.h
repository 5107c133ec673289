// The error codes that every mail protocol client keeps as its last error,
// and CMailError, the one record per process of what a mail server said
// when it refused a step (the framework's CErrorDetail, which the root
// object shows as "ErrorDetailIsAvailable", "ErrorDetailCode" and
// "ErrorDetailMessage").
//
// The clients never throw: a step answers false and leaves one of these
// codes; web mail turns that into a request error. Each SMTP step and each
// POP3 login resets the record first, so it tells about the last step only.
#ifndef MODULES_MAIL_PROTOCOLS_MAIL_ERROR_H_
#define MODULES_MAIL_PROTOCOLS_MAIL_ERROR_H_

#include <cstdint>
#include <string>

#include "framework/files/error_detail.h"

// No error.
constexpr int32_t kMailErrorNone = 0;
// A required argument is missing (host, user or password), or a mail
// address or command argument was refused before anything was sent.
constexpr int32_t kMailErrorArgument = 3;
// No host given, or the host name does not resolve.
constexpr int32_t kMailErrorHost = 6;
// The connection cannot be made, a send or receive fails or times out, or
// closing fails (also closing a connection the server had already closed).
constexpr int32_t kMailErrorConnection = 7;
// SMTP replies: a code none of the rows below covers (also a positive reply
// in the wrong place, such as 251, and no reply at all).
constexpr int32_t kMailErrorSmtpOther = 8;
// 500, 501, 502, 504: syntax error, command not implemented.
constexpr int32_t kMailErrorSmtpSyntax = 9;
// 421: service not available.
constexpr int32_t kMailErrorSmtpUnavailable = 10;
// 552: storage exceeded.
constexpr int32_t kMailErrorSmtpStorageExceeded = 11;
// 451, 452: local error, insufficient storage.
constexpr int32_t kMailErrorSmtpLocalError = 12;
// 450, 550, 553: mailbox unavailable or name not allowed.
constexpr int32_t kMailErrorSmtpMailbox = 13;
// 551: user not local.
constexpr int32_t kMailErrorSmtpNotLocal = 14;
// 554: transaction failed.
constexpr int32_t kMailErrorSmtpFailed = 15;
// POP3: the greeting did not begin with "+OK".
constexpr int32_t kMailErrorPop3Greeting = 16;
// POP3: USER was refused.
constexpr int32_t kMailErrorPop3User = 17;
// POP3: PASS or APOP was refused, or APOP was asked for and the greeting
// carries no time stamp.
constexpr int32_t kMailErrorPop3Password = 18;
// IMAP4: the connection cannot be made.
constexpr int32_t kMailErrorImap4Connect = 24;
// IMAP4: the greeting's first line is not an untagged reply.
constexpr int32_t kMailErrorImap4Greeting = 25;
// IMAP4: LOGIN was refused five times.
constexpr int32_t kMailErrorImap4Login = 26;

class CMailError {
 public:
  // The process's record, made on first use with no detail, code 0 and an
  // empty message.
  static CErrorDetail& Get();
  // No detail, code 0, message empty.
  static void Reset();
  // Keeps why a connection failed (CSocketConnection::GetLastCause) for
  // the error log's line; an empty cause keeps what is there.
  static void KeepConnectionCause(const std::string& cause);
};

#endif  // MODULES_MAIL_PROTOCOLS_MAIL_ERROR_H_
