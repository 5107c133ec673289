// CPop3Client: the POP3 receiver (RFC 1939), logging in with APOP or with
// USER and PASS. It keeps nothing between operations but the connection:
// the message numbers it uses are the server's own.
//
// Login resets CMailError; a refused greeting, USER, PASS or APOP and a
// refused status of any later command put the server's line there. User
// and password texts are checked before anything is sent: one holding CR,
// LF or NUL, or a command line that would pass 255 bytes with its CR LF,
// is error 3. A listing (UIDL, LIST) whose status line is a refusal ends at
// that line instead of waiting for an end line that never comes.
#ifndef MODULES_MAIL_PROTOCOLS_POP3_CLIENT_H_
#define MODULES_MAIL_PROTOCOLS_POP3_CLIENT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "modules/mail/protocols/mail_receiver.h"
#include "modules/mail/protocols/reply_stream.h"

class CPop3Client : public CMailReceiver {
 public:
  // Port 0 is 110. Errors: 3 (argument), 16 (greeting not "+OK"), 17 (USER
  // refused), 18 (PASS or APOP refused, or APOP asked and the greeting has
  // no time stamp); a failed connect leaves 0 and the connection's 6 or 7.
  // Every failure after the connect closes the connection.
  bool Login(const std::string& host, const std::string& user, const std::string& password,
             bool apop, int port) override;
  // QUIT, then closes the connection in every case; the server removes the
  // messages marked by Delete now.
  bool Logout() override;
  // UIDL.
  bool GetUidList(std::vector<std::string>& ids) override;
  // LIST.
  bool GetSizeList(std::vector<int32_t>& sizes) override;
  // STAT.
  bool GetCount(int32_t& count) override;
  // "TOP n 0" or "RETR n", un-dot-stuffed, with LF line ends and without
  // the end line, copied through a 1024-byte buffer. What was written
  // before a failure stays written.
  bool Retrieve(int number, std::ostream& message, bool header_only) override;
  // DELE.
  bool Delete(int number) override;
  // Nothing to do: POP3 removes at QUIT.
  bool Commit() override;
  // The port as given (0 fails with 7). 0 when the greeting's first word
  // holds "+OK", else 16 (the word kept in CMailError), 6 or 7.
  int32_t TestConnection(const std::string& host, int port) override;

  // Reads the next line of `reply` (at most 255 bytes are looked at): true
  // when it begins with "+OK" in any case; otherwise the line goes to
  // CMailError with its detail flag set.
  static bool ReadReply(CReplyStream& reply);
  // Sends `command` and writes its multi-line reply to `output`: the status
  // line, the listing lines (un-dot-stuffed) and ".", each ended by LF.
  // False when a send or receive fails, and at once, with the line in
  // CMailError, when the status line is a refusal.
  bool ReadListReply(const std::string& command, std::ostream& output);

 private:
  // Sends a one-line command and reads its status line.
  bool SimpleCommand(const std::string& line, CReplyStream& reply);
  bool FailLogin(int32_t code);
};

// The MD5 digest of `input` as 32 lowercase hexadecimal digits. A negative
// `length` means the text up to its terminating zero.
void MD5HexDigest(std::string& output, const char* input, int length);

#endif  // MODULES_MAIL_PROTOCOLS_POP3_CLIENT_H_
