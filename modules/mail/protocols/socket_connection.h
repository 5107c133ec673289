// CSocketConnection: the TCP client of the mail protocol clients (SMTP,
// POP3, IMAP4) and of the mail settings' server test. It connects by host
// name or dotted address, sends with a bounded wait, and receives what the
// server says in reads of at most 1024 bytes, appended to a reply stream
// that the protocol layer then parses.
//
// Nothing here throws: every operation answers true or false and leaves 0,
// kMailErrorHost (6) or kMailErrorConnection (7) as the last error. Every
// wait (connecting to one address, each wait for the socket to become
// readable or writable) is bounded by the wait time, 60 s unless SetTimeout
// changed it. The connection owns its socket: a server that closes the
// connection has it closed here too, and the object closes what is still
// open when it goes away. Failed sends and receives leave the socket open;
// the client that owns the connection decides.
#ifndef MODULES_MAIL_PROTOCOLS_SOCKET_CONNECTION_H_
#define MODULES_MAIL_PROTOCOLS_SOCKET_CONNECTION_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "modules/mail/protocols/reply_stream.h"
#include "platform/process/unique_fd.h"

class CSocketConnection {
 public:
  // Last error 0, wait 60 s and 0 µs, not connected.
  CSocketConnection() = default;
  virtual ~CSocketConnection() = default;
  CSocketConnection(const CSocketConnection&) = delete;
  CSocketConnection& operator=(const CSocketConnection&) = delete;

  // Connects and reads the server's first reply into `reply` with
  // ReceiveLine. A greeting that does not come leaves the stream as it was
  // and the last error 7, and the answer is still true: each protocol
  // checks the greeting it finds. An empty or unknown host gives 6; a
  // socket that cannot be made or connected gives 7.
  virtual bool Connect(const std::string& host, int port, CReplyStream& reply);
  // Closes the socket; 7 when there is none open (also when the server
  // closed it) or the system reports an error.
  virtual bool Close();
  // The wait for every later connect, send and receive; always true.
  virtual bool SetTimeout(int milliseconds);
  // Sends the stream line by line, each line (read up to a line feed, which
  // is dropped) ended by CR LF. The end is noticed only when a read meets
  // it, so a stream whose last byte is a line feed ends with one more,
  // empty line. No dot-stuffing: the message writer has done it.
  virtual bool SendLines(std::istream& message);
  // Sends all `length` bytes (at once true for none).
  virtual bool Send(const char* data, size_t length);
  // Appends what arrives until one read ends with a line feed. When the
  // server closes the connection the socket is closed and the answer is
  // true, with what arrived before kept in the stream.
  virtual bool ReceiveLine(CReplyStream& reply);
  // SendReceive of the text.
  virtual bool SendText(const std::string& text, CReplyStream& reply);
  // Send, then, when that succeeded, ReceiveLine.
  virtual bool SendReceive(const char* data, size_t length, CReplyStream& reply);

  int32_t GetLastError() const { return last_error_; }
  // Why the last operation failed at the connection, as an operator reads
  // it: "connect 127.0.0.1:110: ECONNREFUSED (Connection refused)", "no
  // reply from mail.example:110 within 60 s", "the host name mx.example
  // does not resolve", "mail.example:110 closed the connection"; empty
  // after an operation that met none of these.
  const std::string& GetLastCause() const { return last_cause_; }
  int32_t GetWaitSeconds() const { return wait_seconds_; }
  int32_t GetWaitMicroseconds() const { return wait_microseconds_; }
  // Whether a socket is open: connected and not closed by either side.
  bool IsOpen() const { return socket_.valid(); }

 private:
  int64_t WaitMilliseconds() const;
  std::string WaitText() const;  // "60 s"
  bool Fail(int32_t code);
  bool FailWithCause(int32_t code, std::string cause);
  // The start of every operation: no error, no cause.
  void Begin() {
    last_error_ = 0;
    last_cause_.clear();
  }

  int32_t last_error_ = 0;
  std::string last_cause_;
  std::string peer_;  // "host:port" of the last Connect
  platform::UniqueFd socket_;
  int32_t wait_seconds_ = 60;
  int32_t wait_microseconds_ = 0;
};

#endif  // MODULES_MAIL_PROTOCOLS_SOCKET_CONNECTION_H_
