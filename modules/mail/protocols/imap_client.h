// CImapClient: the IMAP4 receiver. It reads the INBOX only: LOGIN, the
// count of unseen messages (SELECT, STATUS), the UIDs of the messages on
// offer (UID SEARCH), their sizes, headers and bodies (UID FETCH), flags
// (UID STORE \Seen, \Deleted), removal (EXPUNGE) and LOGOUT. The ids it
// answers are the messages' UIDs, which stay theirs while the mailbox's
// UIDVALIDITY (read by SELECT) stays: without a floor the unseen messages
// are on offer, with one (SetUidFloor, the last UID a receive run took
// under that UIDVALIDITY) every message above it. Message number i of the
// other operations is the i-th of the kept UIDs, valid until the next
// GetUidList. Bodies are fetched with BODY.PEEK[], one message or a batch
// of them in one command (Prefetch, and the next batch sent ahead without
// waiting, PrefetchAhead), so a message stays unseen until its taker marks
// it (MarkSeen) once it is stored.
//
// Every command carries the next tag of one counter shared by all clients
// of the process ("1-Tag ", "2-Tag " ...). A reply ends at the line that
// begins with the command's tag, never inside a literal ({n} and n bytes,
// read by count); a command succeeds when that line says OK and an
// untagged line came before it (STORE .SILENT and EXPUNGE need none).
// LOGIN sends user and password as quoted strings and is tried once: a
// refusal closes the connection (26). Texts with CR, LF or NUL, and a
// LOGIN line over 255 bytes, are error 3 before anything is sent. The
// client never touches CMailError.
#ifndef MODULES_MAIL_PROTOCOLS_IMAP_CLIENT_H_
#define MODULES_MAIL_PROTOCOLS_IMAP_CLIENT_H_

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "modules/mail/protocols/mail_receiver.h"

class CImapClient : public CMailReceiver {
 public:
  // The port as given (0 fails with 24). Errors: 3 (argument), 24 (no
  // connection), 25 (the greeting is not untagged), 26 (LOGIN refused);
  // 25 and 26 close the connection. `apop` is not used.
  bool Login(const std::string& host, const std::string& user, const std::string& password,
             bool apop, int port) override;
  // LOGOUT; true when the server said BYE. Closes the connection.
  bool Logout() override;
  // UID SEARCH UNSEEN, or UID SEARCH UID floor+1:* with a floor: keeps the
  // UIDs (ascending, those at or below the floor left out) and answers them
  // as texts; true when the search was answered, messages or none.
  bool GetUidList(std::vector<std::string>& ids) override;
  // UID FETCH RFC822.SIZE of the kept UIDs (as ranges), in the kept order;
  // a UID the answer does not name gets 0. False with no kept UIDs.
  bool GetSizeList(std::vector<int32_t>& sizes) override;
  // SELECT INBOX, then STATUS INBOX (UNSEEN); false, with 0, when either
  // fails (its refusal kept in CMailError). The UIDVALIDITY of the SELECT
  // is kept.
  bool GetCount(int32_t& count) override;
  // UID FETCH BODY.PEEK[HEADER] or BODY.PEEK[] of the kept UID at `number`
  // (a body Prefetch brought is handed out and forgotten): the literal's
  // text with LF line ends, less its last line end. False, sending nothing,
  // for a position outside the kept list.
  bool Retrieve(int number, std::ostream& message, bool header_only) override;
  // UID STORE +FLAGS.SILENT (\Deleted) of the kept UID at `number`.
  bool Delete(int number) override;
  bool DeleteMessages(const std::vector<int>& numbers) override;
  // EXPUNGE.
  bool Commit() override;

  // The UIDVALIDITY of the last SELECT, 0 when it named none.
  uint32_t GetUidValidity() const { return uid_validity_; }
  // From now on GetUidList offers the messages above `last_uid`.
  void SetUidFloor(uint32_t last_uid);
  // One UID FETCH BODY.PEEK[] of the messages at `numbers`, whose bodies
  // Retrieve then hands out without asking again; the number of their
  // bodies kept (none fetched when the command failed). Bodies that
  // PrefetchAhead asked for are taken from its reply and only the rest is
  // fetched; bodies kept of messages not in `numbers` are dropped. The
  // caller bounds the batch, since it is held in memory.
  size_t Prefetch(const std::vector<int>& numbers);
  // Sends the UID FETCH BODY.PEEK[] of the messages at `numbers` without
  // waiting for its reply, so that the server reads them while the caller
  // stores the batch in hand. The reply is read by the next command of any
  // kind (Prefetch hands its bodies on, every other command keeps them for
  // Retrieve); one fetch is ahead at a time.
  void PrefetchAhead(const std::vector<int>& numbers);
  // UID STORE +FLAGS.SILENT (\Seen) of the messages at `numbers`.
  bool MarkSeen(const std::vector<int>& numbers);
  // A UID set of the UIDs given ("1:5,9"), ascending, runs as ranges.
  static std::string UidSet(const std::vector<std::string>& uids);
  // A UID (1 to 2^32-1) at the start of `text`.
  static bool ParseUid(std::string_view text, uint64_t& uid);
  // The UID item of a FETCH answer line.
  static bool FetchItemUid(std::string_view line, uint64_t& uid);
  // The UIDVALIDITY response code of a SELECT answer, 0 without one.
  static uint32_t ParseUidValidity(std::string_view output);
  // 0 when the greeting's first line is untagged, else 25, 6 or 7. Takes
  // no tag.
  int32_t TestConnection(const std::string& host, int port) override;

  // Takes the next tag of the process-wide counter as the current tag.
  std::string NextTag();
  std::string CurrentTag() const { return current_tag_; }
  // Sends `command` (which carries the current tag) and collects its
  // reply: `output` gets the untagged part with LF line ends, literals
  // included, and `literals`, when given, each literal's text. True when
  // the tagged line arrived; TaggedOk then says whether it was OK.
  // `announced`, when given, gets the line that announced each literal.
  bool ReadTaggedReply(const std::string& command, std::string& output,
                       std::vector<std::string>* literals = nullptr,
                       std::vector<std::string>* announced = nullptr);
  bool TaggedOk() const { return tagged_ok_; }
  // Whether the first line of `output` is untagged.
  static bool IsUntaggedReply(std::string_view output);
  // Keeps the login's arguments; false (error 3) for a missing one, one
  // with CR, LF or NUL, or a LOGIN line over 255 bytes.
  bool SetParams(const std::string& host, const std::string& user, const std::string& password,
                 int port);
  // LoginCommand with the kept user and password.
  int32_t SendLogin();
  // One LOGIN: 0 when the server answered it OK under its tag, else 26
  // with the connection closed.
  int32_t LoginCommand(const std::string& user, const std::string& password);
  bool SelectMailbox(const std::string& mailbox);
  // The UNSEEN count of `mailbox` after selecting it; -1 when a command
  // fails.
  int32_t CountUnseen(const std::string& mailbox);
  // Appends the message numbers of the SEARCH lines of `output` to `ids`.
  static void ParseSearchReply(std::string_view output, std::vector<std::string>& ids);
  void KeepMessageList(const std::vector<std::string>& ids) { message_numbers_ = ids; }
  const std::vector<std::string>& GetMessageNumbers() const { return message_numbers_; }
  // Appends the RFC822.SIZE of a FETCH line to `sizes`.
  static void ParseFetchSizes(std::string_view line, std::vector<int32_t>& sizes);
  bool FetchHeader(const std::string& number, std::string& text);
  // BODY.PEEK[] when `peek`, which leaves the message unseen.
  bool FetchBody(const std::string& number, std::string& text, bool peek);
  static std::string FormatNumber(int32_t number);

 private:
  // Takes a tag and runs `command` under it: true when the reply was OK and
  // held an untagged line.
  bool Command(const std::string& command, std::string& output,
               std::vector<std::string>* literals = nullptr);
  bool Fetch(const std::string& number, const char* item, std::string& text);
  // The loop of ReadTaggedReply over what `collected` holds and what
  // arrives after it, ended by the current tag.
  bool ReadReplyFrom(CReplyStream& collected, std::string& output,
                     std::vector<std::string>* literals, std::vector<std::string>* announced);
  // Reads the reply of the fetch sent ahead, if one is, keeping its bodies;
  // false when the connection failed on the way.
  bool CollectPending();
  // Keeps each literal under the UID its announcing FETCH line names.
  void KeepFetched(std::vector<std::string>& literals, const std::vector<std::string>& announced);
  // The kept UID at position `number` (from 1), or empty.
  std::string KeptNumber(int number) const;
  // The UID set of the kept UIDs at `numbers`; empty when none is kept.
  std::string KeptNumbers(const std::vector<int>& numbers) const;
  bool StoreFlag(const std::vector<int>& numbers, const char* flag);

  std::string current_tag_;
  // The tag of the fetch sent ahead whose reply is still unread, or empty.
  std::string pending_tag_;
  std::string user_;
  std::string password_;
  std::string host_;
  int32_t port_ = 0;
  std::vector<std::string> message_numbers_;
  std::map<std::string, std::string> prefetched_;
  uint32_t uid_validity_ = 0;
  uint32_t floor_ = 0;
  bool has_floor_ = false;
  bool tagged_ok_ = false;
};

// The text from the first decimal digit to the last; empty without one.
std::string ExtractDigitRun(std::string_view text);
// The message text of a FETCH reply that came without a literal: from after
// the output's first line end to the last line end before its last ")",
// that line end not included.
std::string ExtractLiteralText(std::string_view output);
// Whether a reply line is untagged ("*").
bool IsUntaggedLine(std::string_view line);
// An IMAP quoted string of `text`: in double quotes, with "\" and """
// escaped by a backslash.
std::string QuoteImapString(std::string_view text);

#endif  // MODULES_MAIL_PROTOCOLS_IMAP_CLIENT_H_
