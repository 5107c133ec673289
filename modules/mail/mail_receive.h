// Checking and receiving mail: the count of new messages on the user's
// receive server (POP3 or IMAP4 by the server entry's "ServerType"), the
// receive run that takes new messages into the personal folders, the
// deletion of chosen over-size messages on the server, and the script of
// the automatic mail check.
//
// What it keeps, in the personal mail object (GetPersonalMailObject):
//   "NewMails", "MailCheckedTime"  the last count and when it was taken
//   "Login"                        set by a login, cleared by the next check
//   "UIDs" ("Items")               with "Leave": the server ids of the
//                                  messages taken, so a later run takes
//                                  them not again (over IMAP4 those above
//                                  "LastUID")
//   "UIDValidity", "LastUID"       IMAP4: the mailbox's UIDVALIDITY and the
//                                  UID up to which every message listed
//                                  was taken (texts)
//   "ErrMails" ("List")            "Mail" stubs of the messages too large
//                                  to take ("UID", "Size", "TimeStamp",
//                                  "From", "Subject")
// A taken message is a "Mail" record (mail_records.h) in the cabinet's
// element map under its date, filed by the user's filters, its source the
// stored file "Personal", user id, record id.
//
// What it guarantees:
// - A run closes "Office" before it talks to the server (the request then
//   has no current user and reaches only the user's personal database), so
//   a slow server never holds the office's lock.
// - Messages are deleted on the server only after the records that hold
//   them are committed (outside the sync mode): the run commits the
//   personal database early (103 below 10 MB free, 403 when it cannot) and
//   marks it so that the request's own commit leaves it alone; from there
//   on a stop request (SIGTERM) is ignored.
// - A run lists the mailbox once and takes it in batches of at most 100
//   messages within the byte cap: a batch that ends on its count is
//   followed by the next (not in the sync mode, and for at most 20 s), so
//   a full mailbox costs one login. What the batches took is committed
//   once, then deleted on the server.
// - With IMAP4 the ids are UIDs: above a stored "LastUID" of the same
//   UIDVALIDITY every message is new, without one (or after the UIDs were
//   renumbered) the unseen ones; bodies are fetched in batches without
//   \Seen, which the messages taken and kept on the server get once their
//   records exist.
// - The temporary file "tmp" of a fetch is removed whenever it does not
//   become a record's source.
//
// Errors are thrown as plain ints (mail_errors.h, store_errors.h) and end
// the request.
#ifndef MODULES_MAIL_MAIL_RECEIVE_H_
#define MODULES_MAIL_MAIL_RECEIVE_H_

#include <cstdint>
#include <string>
#include <vector>

class CMailReceiver;
class CScriptObject;

class CMailReceiver;

namespace mail {

// Throws the code of a receiving server's failed login: 1101 when the
// server could not be reached or did not greet (refused, timed out, closed,
// a host name that does not resolve), else 1102; the connection's cause is
// kept for the error log first.
[[noreturn]] void ThrowLoginFailure(CMailReceiver& receiver);

// Messages on the server that are not taken yet, -1 when the server cannot
// be asked; 0 once "Office" was closed for the request. With
// `use_stored_count`, a count taken within 60000 s is answered as stored;
// `at_login` answers the stored count after a login when the office denies
// the check at login. Stores "NewMails" and "MailCheckedTime". 10102
// without a user.
int32_t CheckNewMail(int32_t use_stored_count, int32_t at_login);

// One receive run (see above). `sync_mode` deletes taken messages without
// the early commit (the sync service commits itself).
void ReceiveMail(bool sync_mode);

// Fetches message `number` into a new "Mail" record of `folder_map`:
// 1 stored (`record`, its `date` and source `file_size` set), 2 a message
// with the Message-ID of a record filed under the same date (nothing
// made), 0 the fetch or the file failed (nothing made; the message stays
// on the server). 502 for a map that is no stored object, 101 when the
// files cannot be made.
int32_t StoreFetchedMail(CMailReceiver& receiver, CScriptObject* folder_map, int32_t number,
                         const char* area_name, const std::string& owner_key, int32_t& date,
                         int32_t& file_size, CScriptObject*& record);

// The same with the directory of the user's stored files given: a run
// resolves it once (SourceDirectory: its directories made; 101 when it
// cannot be built) rather than for every message. The source is stored
// there, named by the record's id.
int32_t StoreFetchedMailIn(CMailReceiver& receiver, CScriptObject* folder_map, int32_t number,
                           const std::string& directory, int32_t& date, int32_t& file_size,
                           CScriptObject*& record);
std::string SourceDirectory(const char* area_name, const std::string& owner_key);

// Deletes on the server the over-size messages whose "ErrMails" stubs have
// the given ids (each must be there, else 501 before anything is deleted);
// false when the user has no usable account.
bool DeleteErrMailsOnServer(const std::vector<int32_t>& ids);

// Writes the pop-up script of the automatic check into the page when a
// check is due; -1 in a flag reads the stored setting. Nothing is written
// unless the program and page names are plain names ([A-Za-z0-9_.-]+),
// since they stand inside a quoted script string.
void WriteMailCheckPopup(const char* program_name, int32_t deny_mail_check, int32_t mail_check,
                         const char* current_page, bool force);

}  // namespace mail

#endif  // MODULES_MAIL_MAIL_RECEIVE_H_
