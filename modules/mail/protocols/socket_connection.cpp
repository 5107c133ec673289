#include "modules/mail/protocols/socket_connection.h"

#include <cerrno>

#include "modules/mail/protocols/mail_error.h"
#include "platform/files/file_error.h"
#include "platform/net/socket.h"

namespace {

// Lines are gathered up to this size before they are sent, so a message
// costs a send per chunk rather than one per line; the bytes on the wire
// are the same.
constexpr size_t kSendChunk = 16384;
// A receive takes what has arrived up to this much: a reply of messages
// comes in a few large reads rather than one a kilobyte.
constexpr size_t kReceiveSize = 65536;

}  // namespace

int64_t CSocketConnection::WaitMilliseconds() const {
  return int64_t{wait_seconds_} * 1000 + wait_microseconds_ / 1000;
}

std::string CSocketConnection::WaitText() const {
  const int64_t ms = WaitMilliseconds();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

bool CSocketConnection::Fail(int32_t code) {
  last_error_ = code;
  return false;
}

bool CSocketConnection::FailWithCause(int32_t code, std::string cause) {
  last_cause_ = std::move(cause);
  return Fail(code);
}

bool CSocketConnection::Connect(const std::string& host, int port, CReplyStream& reply) {
  Begin();
  socket_.Reset();
  peer_ = host + ":" + std::to_string(port);
  platform::ConnectFailure failure;
  socket_ = platform::ConnectTcpClient(host, port, WaitMilliseconds(), &failure);
  const int error = errno;
  if (failure == platform::ConnectFailure::kNoAddress) {
    return FailWithCause(kMailErrorHost, host.empty() ? "no host name is given"
                                                      : "the host name " + host + " does not resolve");
  }
  if (!socket_.valid()) {
    if (port <= 0 || port > 65535) {
      return FailWithCause(kMailErrorConnection, "the port " + std::to_string(port) + " of " + host +
                                                     " is no TCP port (1 to 65535)");
    }
    return FailWithCause(kMailErrorConnection, "connect " + peer_ + ": " + platform::ErrnoName(error));
  }
  // A missing greeting leaves its code 7 behind for the protocol to see;
  // the connection itself was made.
  ReceiveLine(reply);
  return true;
}

bool CSocketConnection::Close() {
  Begin();
  if (!socket_.valid()) return Fail(kMailErrorConnection);
  if (!platform::CloseDescriptor(socket_)) return Fail(kMailErrorConnection);
  return true;
}

bool CSocketConnection::SetTimeout(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  wait_seconds_ = milliseconds / 1000;
  wait_microseconds_ = (milliseconds % 1000) * 1000;
  return true;
}

bool CSocketConnection::SendLines(std::istream& message) {
  Begin();
  std::string chunk;
  std::string line;
  for (;;) {
    std::getline(message, line);
    // A stream that cannot be read is no message; only its end stops the loop.
    if (message.bad() || (message.fail() && !message.eof())) return Fail(kMailErrorConnection);
    chunk += line;
    chunk += "\r\n";
    if (message.eof()) break;
    if (chunk.size() >= kSendChunk) {
      if (!Send(chunk.data(), chunk.size())) return false;
      chunk.clear();
    }
  }
  return Send(chunk.data(), chunk.size());
}

bool CSocketConnection::Send(const char* data, size_t length) {
  Begin();
  if (length == 0) return true;
  if (!socket_.valid()) return FailWithCause(kMailErrorConnection, peer_ + " closed the connection");
  if (!platform::SendWithin(socket_.get(), data, length, WaitMilliseconds())) {
    const int error = errno;
    return FailWithCause(kMailErrorConnection,
                         error == ETIMEDOUT
                             ? "no room to send to " + peer_ + " within " + WaitText()
                             : "send to " + peer_ + ": " + platform::ErrnoName(error));
  }
  return true;
}

bool CSocketConnection::ReceiveLine(CReplyStream& reply) {
  Begin();
  if (!socket_.valid()) return FailWithCause(kMailErrorConnection, peer_ + " closed the connection");
  char buffer[kReceiveSize];
  for (;;) {
    bool timed_out = false;
    ssize_t n = platform::ReceiveWithin(socket_.get(), buffer, sizeof buffer, WaitMilliseconds(),
                                        &timed_out);
    if (timed_out) {
      return FailWithCause(kMailErrorConnection, "no reply from " + peer_ + " within " + WaitText());
    }
    if (n < 0) {
      return FailWithCause(kMailErrorConnection,
                           "receive from " + peer_ + ": " + platform::ErrnoName(errno));
    }
    if (n == 0) {
      last_cause_ = peer_ + " closed the connection";
      // The server closed the connection. Closing here, and forgetting the
      // number, keeps a later Close from closing whatever file the process
      // has opened under that number since.
      platform::CloseDescriptor(socket_);
      return true;
    }
    reply.Append(buffer, static_cast<size_t>(n));
    if (buffer[n - 1] == '\n') return true;
  }
}

bool CSocketConnection::SendText(const std::string& text, CReplyStream& reply) {
  return SendReceive(text.data(), text.size(), reply);
}

bool CSocketConnection::SendReceive(const char* data, size_t length, CReplyStream& reply) {
  if (!Send(data, length)) return false;
  return ReceiveLine(reply);
}
