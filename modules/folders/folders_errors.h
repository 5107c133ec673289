// The integer errors of the folders (the file cabinet, the message boards,
// the personal folders and to-do lists), each number under one name. They
// are thrown as plain int and end the request with the error page, before
// anything is committed. Numbers the store and the framework name are used
// under those names, which this header brings along: kErrorObjectNotFound
// for an id that names nothing, kErrorObjectNotCreated for a folder that
// cannot be made or attached, kErrorCommitFailed for a change that would
// need the "Office" database written on a request that will not write it,
// kErrorNotLoggedIn, kErrorBlankText for a blank name, kErrorUploadMissing
// for a file with neither subject nor file name.
#ifndef MODULES_FOLDERS_FOLDERS_ERRORS_H_
#define MODULES_FOLDERS_FOLDERS_ERRORS_H_

#include "framework/files/files_errors.h"
#include "framework/office/office_errors.h"
#include "framework/request/request_errors.h"
#include "store/base/store_errors.h"

// A right is missing: full rights on the folder concerned, the board's
// access list, the writer of a message or follow-up, the administrator; or
// a shared folder would move into a private cabinet, or below itself.
constexpr int kErrorNoRight = 10103;
// A link address that is not http, https, ftp or mailto.
constexpr int kErrorBadMessageUrl = 10201;
// A date that is no valid date (a message's, a to-do's limit).
constexpr int kErrorBadDate = 10401;
// A private message sent to nobody who exists.
constexpr int kErrorNoReceiver = 14801;
// A follow-up without text (and, on a board, without a file).
constexpr int kErrorEmptyFollow = 14804;
// A board command without "GID".
constexpr int kErrorNoBoard = 14805;
// Another file of the folder has the same name.
constexpr int kErrorNameTaken = 14901;
// The file is locked (by anybody for a lock, by another user otherwise).
constexpr int kErrorLocked = 14902;
// An upload while locks are on and nobody holds the file's lock.
constexpr int kErrorNotLocked = 14903;
// A rollback to a generation whose backup is not kept.
constexpr int kErrorNoBackup = 14904;

#endif  // MODULES_FOLDERS_FOLDERS_ERRORS_H_
