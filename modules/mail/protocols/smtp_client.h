// CSmtpClient: hands one composed message to an SMTP server in the plain,
// oldest form of the protocol (HELO, no EHLO, authentication, encryption or
// pipelining), which is what the configured servers are spoken to with.
// Callers run the steps in this order: Connect, MailFrom, RcptToList for the
// To, Cc and Bcc lists that are not empty (stopping at the first refused
// list), Data only when all were accepted, and Quit after every successful
// Connect. Nothing checks the order.
//
// Every step but Quit starts with last error 0 and a reset CMailError. A
// step that the server refuses answers false with the error of
// SmtpReplyToError and the reply's code and text in CMailError; a send or receive that
// fails answers false with last error 0 and the connection's code (7). A
// reply is read up to its last line (RFC 5321: "NNN-" lines go on, a
// "NNN " line ends it) and its code is that of the last line. Addresses and
// the host name are checked before anything is sent: a text with CR, LF or
// NUL, an address the address check refuses and a command line over 255
// bytes are error 3.
#ifndef MODULES_MAIL_PROTOCOLS_SMTP_CLIENT_H_
#define MODULES_MAIL_PROTOCOLS_SMTP_CLIENT_H_

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "modules/mail/protocols/reply_stream.h"
#include "modules/mail/protocols/socket_connection.h"

class CSmtpClient {
 public:
  // Connects, expects the greeting 220, sends HELO with this machine's
  // host name and expects 250. A greeting that does not come reads as code 0
  // and is refused (error 8). A refused greeting or HELO closes the
  // connection.
  bool Connect(const std::string& host, int port);
  // MAIL FROM with the bare address of `sender` (any address form);
  // expects 250.
  bool MailFrom(const std::string& sender);
  // RCPT TO with the bare address; only 250 is accepted (251 is refused).
  bool RcptTo(const std::string& address);
  // One RcptTo per address of a comma-separated list, in its order, up to
  // the first refusal. A list that cannot be split is error 3.
  bool RcptToList(const std::string& addresses);
  // DATA expecting 354, the message's lines (LF-ended, dot-stuffed by the
  // message writer) each with CR LF, then "." expecting 250.
  bool Data(std::istream& message);
  // QUIT expecting 221, then closes the connection in every case; true only
  // when the code was 221 and closing succeeded. Leaves the last error and
  // CMailError as they were.
  bool Quit();

  int32_t GetLastError() const { return last_error_; }
  // The connection, for its wait and its own error code.
  CSocketConnection& GetConnection() { return connection_; }

 private:
  // Sends a command line and reads the whole reply to it.
  bool Command(const std::string& line, CReplyStream& reply);
  // Receives until the stream holds a reply's last line or the server
  // closed; false when a receive failed.
  bool ReceiveRest(CReplyStream& reply);
  // An address command ("MAIL FROM:<", "RCPT TO:<") with its reply.
  bool AddressStep(const char* command, const std::string& address);
  bool Refuse(int32_t reply_code, std::string_view text);

  int32_t last_error_ = 0;
  CSocketConnection connection_;
};

// The code of the reply at the front of the stream: the leading decimal
// digits (0 when none) of its last line, read up to the first blank. The
// reply's lines are taken as read. A reply without a last line (only
// "NNN-" lines, or nothing) is 0. `text`, when given, receives the text of
// its lines after their codes, a blank between lines.
int32_t ReadReplyCode(CReplyStream& reply, std::string* text = nullptr);
// Whether the unread part of the stream holds a reply's last line.
bool HoldsWholeReply(const CReplyStream& reply);
// The client error of a refusing reply code, and the code stored in
// CMailError with its detail flag set: 421 10; 450, 550, 553 13; 451, 452
// 12; 500, 501, 502, 504 9; 551 14; 552 11; 554 15; any other 8. The
// reply's text goes into CMailError's message.
int32_t SmtpReplyToError(int32_t reply_code, std::string_view text = {});
// Reduces an address in any accepted form ("Name" <a@b>, a@b) to the bare
// address, in place; false, leaving the text, when the address check
// refuses it.
bool NormalizeMailAddress(std::string& address);
// The text between the first "<" and the next ">" after it, or the whole
// text when it holds no "<"; false for a "<" without ">".
bool ExtractMailAddress(const std::string& address, std::string& bare);

#endif  // MODULES_MAIL_PROTOCOLS_SMTP_CLIENT_H_
