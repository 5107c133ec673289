// The error codes of the message boards, thrown as plain int.
#ifndef MODULES_FOLDERS_MESSAGES_MESSAGE_ERRORS_H_
#define MODULES_FOLDERS_MESSAGES_MESSAGE_ERRORS_H_

// A right is missing: the board's access list, the writer of a message or
// follow-up, or the administrator.
constexpr int kErrorMessageDenied = 10103;
// A private message sent to nobody who exists.
constexpr int kErrorNoReceiver = 14801;
// A follow-up without text (and, on a board, without a file).
constexpr int kErrorEmptyFollow = 14804;
// A board command without "GID".
constexpr int kErrorNoBoard = 14805;
// A link address that is not http, https, ftp or mailto.
constexpr int kErrorBadMessageUrl = 10201;
// A date that is no valid date.
constexpr int kErrorBadMessageDate = 10401;

#endif  // MODULES_FOLDERS_MESSAGES_MESSAGE_ERRORS_H_
